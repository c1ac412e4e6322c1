#pragma once
// The line timing of Spectrum 512 pictures: 320 x 200, three palettes a
// line, every register changing palette at its own two columns. Line 0 is
// black and holds no palettes; no register shows the line above.

#include <cstdint>

namespace tsl {

inline constexpr int spectrum_width = 320;
inline constexpr int spectrum_height = 200;
inline constexpr int spectrum_palettes = 3;

// The column from which register r shows palette 1 (it shows palette 0 left
// of it, and palette 2 from 160 columns further on).
constexpr int spectrum_second_palette_column(int r) { return r % 2 == 0 ? 10 * r + 1 : 10 * r - 5; }

// 320 rows of 16 selectors, as builtin_pct.
extern const int8_t* const spectrum_pct;
// 320 masks, all 0: the format defines the column where a register changes
// exactly, so no column needs a register kept out of it.
extern const uint16_t* const spectrum_dpt;
// 320 masks, each keeping register 15 out: the compressed file (.SPC)
// stores 15 colours a palette, and register 15 shows black.
extern const uint16_t* const spectrum_spc_dpt;

}  // namespace tsl
