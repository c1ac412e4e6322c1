#pragma once
// ROM images that boot an emulated ST or STE straight into the display of
// one picture file: the assembled boot code with the file appended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/picture_reader.h"

namespace tsl {

inline constexpr size_t rom_image_bytes = 256 * 1024;

// The display's timing trim: every colour change moves by 4 pixels a step.
inline constexpr int max_timing_trim = 8;

// What the display takes the file for, from its bytes alone: a compressed
// Spectrum 512 picture (.SPC) when it begins "SP" (and is not too short to
// be anything); an uncompressed one (.SPU) when it has that size and its
// sixth byte is not our files' mark (a Spectrum picture's line 0 is blank
// there); else one of our own files.
PictureContainer shown_container(const std::vector<uint8_t>& picture_file);

// The file read as the display routines show it: a 320 x 200 screen or a
// 416 x 274 overscan picture, each in its own palette layout, or a Spectrum
// 512 picture; nothing when none reads.
std::optional<StoredPicture> read_shown_picture(const std::vector<uint8_t>& picture_file);

// Why the display routine cannot show this file (another size or palette
// layout, storage format 3 or 4, a damaged file), or nothing when it can.
std::optional<std::string> rom_refusal(const std::vector<uint8_t>& picture_file);

// The image holding the file as it is, without looking inside it (the boot
// code checks it again by itself), shown with `trim` (-8 to 8); nothing,
// with `error` set, when the file does not fit.
std::optional<std::vector<uint8_t>> make_rom_image(const std::vector<uint8_t>& picture_file, int trim,
                                                   std::string& error);

}  // namespace tsl
