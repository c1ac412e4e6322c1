#pragma once
// The comma-separated row reader shared by the PCT and DPT tables, and the
// clean-up that turns a cell into a number.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tsl {

using CsvRow = std::vector<std::string>;

// The longest line a table may hold; no valid table comes near it, and a
// longer one (a binary file, a device that never ends a line) is refused.
inline constexpr size_t max_csv_line = 1 << 20;

enum class CsvRead { row, end, line_too_long, unreadable };

// Reads the next line and splits it at commas. Returns end when the stream
// is exhausted, unreadable when reading fails (a folder, say). An empty line gives a row without cells; a comma right before
// the line end adds no empty cell; a carriage return right before the line
// feed is dropped.
CsvRead read_csv_row(std::istream& in, CsvRow& row);

// Every character other than 0-9, "-" and "x" becomes a blank, then the
// leading decimal integer is read (no digits give 0).
int32_t decimal_cell_value(const std::string& cell);

// The same clean-up, then the leading hexadecimal number; a cell without any
// number masks everything (0xFFFF). The lowest 16 bits are kept.
uint16_t mask_cell_value(const std::string& cell);

}  // namespace tsl
