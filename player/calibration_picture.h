#pragma once
// The calibration screen: a picture file that shows, band by band, where
// the display rewrites each colour register on a line, next to marks at the
// columns the line timing assumes. Shown on the machine (as CALIB.TSL, or
// in a ROM image), it tells whether that machine's timing needs a trim.

#include <cstdint>
#include <vector>

namespace tsl {

// Register r owns the band of lines 13 r to 13 r + 12 (r = 0 to 14); lines
// 195 to 199 show register 15. Every register but 15 is red in palette 0,
// green in palette 1 and blue in palette 2; register 15 is white in all.
// The first three lines of each band put a white mark (register 15) at each
// column where the band's register takes a new palette.
inline constexpr int calibration_band_lines = 13;
inline constexpr int calibration_mark_lines = 3;

// The picture file: 320 x 200, one field, raw storage.
std::vector<uint8_t> calibration_picture();

// The columns where the display rewrites register `reg` on a line: with
// palettes 0, 1 and 2 at the columns of the built-in line timing (registers
// 14 and 15 take palette 2 after the last column, for the next line), and
// register 0 also with black for the borders.
std::vector<int> calibration_change_columns(int reg);

}  // namespace tsl
