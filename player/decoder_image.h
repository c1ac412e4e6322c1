#pragma once
// The assembled picture decoder alone, decode_picture at its start, linked
// for address 0x10000: what the host runs in an emulated 68000.

#include <cstddef>

namespace tsl {

extern const unsigned char decoder_image_bytes[];
extern const std::size_t decoder_image_size;

inline constexpr unsigned decoder_image_base = 0x10000;

}  // namespace tsl
