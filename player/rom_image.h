#pragma once
// ROM images that boot an emulated ST or STE straight into the display of
// one picture file: the assembled boot code with the file appended.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

inline constexpr size_t rom_image_bytes = 256 * 1024;

// Why the display routine cannot show this file (another size or palette
// layout, storage format 3 or 4, a damaged file), or nothing when it can.
std::optional<std::string> rom_refusal(const std::vector<uint8_t>& picture_file);

// The image holding the file as it is, without looking inside it (the boot
// code checks it again by itself); nothing, with `error` set, when the file
// does not fit.
std::optional<std::vector<uint8_t>> make_rom_image(const std::vector<uint8_t>& picture_file, std::string& error);

}  // namespace tsl
