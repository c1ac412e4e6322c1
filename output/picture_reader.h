#pragma once
// Reads a picture file back into the screen it stores: header and flags, raw
// or run-length sections, XOR deltas. Every size is checked against what the
// file holds before memory is taken, so a damaged or hostile file is refused
// with a message instead of being trusted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/conversion_kinds.h"

namespace tsl {

// What the file does not record: the palette layout of the PCT the
// conversion used, and, for a file without header (storage format 3), the
// width (the height and field count are found from the file's length).
struct PictureLayout {
    int32_t npalettes = 3;
    int32_t nskips = 2;
    int32_t headerless_width = 320;
    // The field count of a headerless file, when known (1 or 2); 0 finds it
    // from the length, which without skipped palettes can fit both.
    int32_t headerless_fields = 0;
};

struct StoredPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t storage = 0;
    int32_t field_count = 1;
    // Our own picture file, or a Spectrum 512 file (which has no storage format).
    PictureContainer container = PictureContainer::tsl;
    uint8_t flags = 0;
    bool bitmap_delta = false;   // the second bitmap was stored as a delta
    bool palette_delta = false;  // the second palette was stored as a delta
    std::vector<size_t> section_bytes;
    // Per field: framebuffer words, and the whole palette buffer (the palettes
    // the file leaves out are 0, black).
    std::vector<uint16_t> bitmaps[2];
    std::vector<uint16_t> palettes[2];

    int32_t framebuffer_words() const { return height * (width / 16) * 4; }
};

// The largest width and height the converter writes.
inline constexpr int32_t max_picture_side = 32767;

// Reads the file's bytes; on failure returns nothing and sets `error` to a
// one-line reason.
std::optional<StoredPicture> read_picture(const std::vector<uint8_t>& file, const PictureLayout& layout,
                                          std::string& error);

}  // namespace tsl
