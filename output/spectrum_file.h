#pragma once
// Spectrum 512 picture files, which the ST's viewers, slideshows and paint
// programs read: a 320 x 200 screen of one field and 48 ST colours a line.
// The uncompressed file (.SPU) is the 32,000-byte screen (line 0 blank), then
// the three palettes of 16 colour words of lines 1 to 199. The compressed
// file (.SPC) is a 12-byte header ("SP", a reserved word, the lengths of the
// bitmap and colour sections), the bitmap of lines 1 to 199 plane by plane in
// byte runs, and each palette as a mask of the colours it holds followed by
// those colours; colour 15 is not stored, and shows black.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/conversion_kinds.h"
#include "output/picture_reader.h"

namespace tsl {

inline constexpr int spectrum_screen_bytes = 32000;
inline constexpr int spectrum_palette_words = 199 * 48;
inline constexpr size_t spu_file_bytes = spectrum_screen_bytes + 2 * spectrum_palette_words;

// The file of a screen in Spectrum 512's layout: `bitmap` is 200 lines of
// 80 words (interleaved planes), `palettes` 200 lines of 48 colour words
// (line 0's bitmap and palettes are not stored: it is black).
std::vector<uint8_t> spectrum_file_bytes(PictureContainer kind, const uint16_t* bitmap, const uint16_t* palettes);

// Reads a .SPU or .SPC file (`kind`) into the screen it holds, one field of
// 320 x 200 with line 0 black; on failure nothing, and `error` says why.
std::optional<StoredPicture> read_spectrum_file(const std::vector<uint8_t>& file, PictureContainer kind,
                                                std::string& error);

// The Spectrum 512 file a name ends in (".SPU", ".SPC", in any case), or tsl.
PictureContainer container_of_file_name(const std::string& path);

// The byte runs of the compressed bitmap: a control byte n of 0 to 127 is
// followed by n + 1 bytes as they are; -1 to -128 by one byte repeated
// 2 - n times.
std::vector<uint8_t> spectrum_runs(const std::vector<uint8_t>& bytes);

}  // namespace tsl
