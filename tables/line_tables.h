#pragma once
// The PCT (which palette each colour register shows at each display column)
// and the DPT (which registers each column must not use): the built-in tables
// for a 320-pixel line of three palettes, and the readers of user CSV files.

#include <cstdint>
#include <istream>

#include "base/parse_stop.h"
#include "base/settings.h"

namespace tsl {

class Log;

inline constexpr int colour_registers = 16;
inline constexpr int builtin_table_width = 320;
inline constexpr int max_pct_cells = 16;
inline constexpr int max_dpt_cells = 768;

// 320 rows of 16 selectors; selector of register r at column x at x * 16 + r.
extern const int8_t* const builtin_pct;
// 320 masks; bit r set forbids register r at that column.
extern const uint16_t* const builtin_dpt;

// Settles pct_table (and, from a profile row, the width and palette layout).
ParseOutcome read_pct(ConversionSettings& s, Log& log);

// Settles dpt_table; runs after read_pct.
ParseOutcome read_dpt(ConversionSettings& s, Log& log);

// The rows of an opened PCT or DPT file (what read_pct and read_dpt do once
// the file is open), for reading from any stream.
ParseOutcome read_pct_rows(ConversionSettings& s, std::istream& in, Log& log);
ParseOutcome read_dpt_rows(ConversionSettings& s, std::istream& in, Log& log);

}  // namespace tsl
