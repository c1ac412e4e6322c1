#pragma once
// The assembled TSLSHOW program (the same bytes as TSLSHOW.TOS), for tools
// that put it on a disk.

#include <cstddef>

namespace tsl {

extern const unsigned char tslshow_program_bytes[];
extern const std::size_t tslshow_program_size;

}  // namespace tsl
