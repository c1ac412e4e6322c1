#pragma once
// The assembled ROM boot code, decoder and display routine: the start of
// every ROM image, before the picture file is appended.

#include <cstddef>

namespace tsl {

extern const unsigned char rom_template_bytes[];
extern const std::size_t rom_template_size;

}  // namespace tsl
