#pragma once
// An independent reader of the picture file for the tests: header, raw and
// run-length sections, XOR deltas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsl::test {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    uint8_t flags = 0;
    std::vector<std::vector<uint16_t>> bitmaps;   // framebuffer words per field
    std::vector<std::vector<uint16_t>> palettes;  // stored palette words per field
};

// Decodes one run-length section of byte (1) or word (2) units; advances `pos`.
std::optional<std::vector<uint8_t>> decode_section(const std::vector<uint8_t>& file, size_t& pos, int unit_size);

// Reads a file of storage format 0 to 2 (with header). `palette_words` is the
// stored palette word count, which the file does not record.
std::optional<DecodedPicture> decode_picture(const std::vector<uint8_t>& file, size_t palette_words);

}  // namespace tsl::test
