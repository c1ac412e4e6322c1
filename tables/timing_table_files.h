#pragma once
// A built-in timing's PCT and DPT written as CSV files in the format -pct and
// -dpt read, so that other tools (and other builds) can use the same tables.

#include <string>
#include <vector>

#include "tables/line_timings.h"

namespace tsl {

struct TimingTableFiles {
    std::string pct_path;
    std::string dpt_path;
};

// The PCT file: a profile row (width, 16 colours, the palettes a line, the
// palettes not stored, first line 1), then a row of 16 selectors a column.
std::string pct_csv_text(const LineTiming& timing);

// The DPT file: the masks as "0x" and four digits, 16 to a row. Every mask
// of a built-in table is written with the digits 0-9 only, the only digits
// a DPT cell reads.
std::string dpt_csv_text(const LineTiming& timing);

// Writes "<name>-pct.csv" and "<name>-dpt.csv" into `dir`. On failure
// returns false with a one-line reason in `error`.
bool write_timing_tables(const LineTiming& timing, const std::string& dir, TimingTableFiles& written,
                         std::string& error);

}  // namespace tsl
