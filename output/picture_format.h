#pragma once
// The picture file: a six-byte header (absent in storage format 3), then the
// bitmap and palette sections of the first field and, for two-field screens,
// of the second field, each in full or as an XOR delta against the first.
// Multi-byte values are big-endian.

#include <cstdint>

#include "base/conversion_kinds.h"

namespace tsl {

inline constexpr int header_bytes = 6;
inline constexpr uint8_t header_magic = 0xC1;

inline constexpr uint8_t flag_two_fields = 0x80;
inline constexpr uint8_t flag_full_second_palette = 0x02;
inline constexpr uint8_t flag_full_second_bitmap = 0x01;
inline constexpr int flag_storage_shift = 2;
inline constexpr uint8_t flag_storage_mask = 0x1C;


}  // namespace tsl
