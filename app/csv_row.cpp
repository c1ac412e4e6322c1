/*
 * Cuts one line of a CSV stream into text cells and turns a cell into a number when asked.
 * read_csv_row takes a line through read_line, splits it at the commas and tells a row from the
 * end of the stream or an over-long line. The cells stay raw text, so the caller picks
 * decimal_cell_value or mask_cell_value for each of them.
 */
#include "app/csv_row.h"

#include "app/text_numbers.h"

namespace tsl {

namespace {

// Blanks instead of removing, so that digits on either side stay apart: "12;34" becomes "12 34",
// not 1234.
std::string blank_foreign_characters(std::string cell) {
    for (char& c : cell) {
        const bool kept = (c >= '0' && c <= '9') || c == '-' || c == 'x';
        if (!kept) c = ' ';
    }
    return cell;
}

// Reads up to the next line feed (not kept); false at the end of the stream
// or when the line grows past the limit.
bool read_line(std::istream& in, std::string& line, bool& ended_by_line_feed, bool& too_long) {
    line.clear();
    ended_by_line_feed = false;
    too_long = false;
    // Reading from the buffer leaves the stream's own state flags alone, so callers must go by the
    // returned CsvRead.
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
        any = true;
        if (c == '\n') {
            ended_by_line_feed = true;
            return true;
        }
        if (line.size() >= max_csv_line) {
            too_long = true;
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without a line feed still counts as a line.
    return any;
}

}  // namespace

CsvRead read_csv_row(std::istream& in, CsvRow& row) {
    row.clear();
    std::string line;
    bool ended_by_line_feed = false, too_long = false;
    if (!read_line(in, line, ended_by_line_feed, too_long)) return too_long ? CsvRead::line_too_long : CsvRead::end;
    if (ended_by_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
    // A blank line is a row without cells, not the end.
    if (line.empty()) return CsvRead::row;

    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            row.push_back(line.substr(start));
            break;
        }
        row.push_back(line.substr(start, comma - start));
        start = comma + 1;
        // "1,2," gives two cells, while "1,,2" gives three with an empty one between.
        if (start == line.size()) break;  // a trailing comma adds no empty cell
    }
    return CsvRead::row;
}

int32_t decimal_cell_value(const std::string& cell) {
    return saturate_to_int32(read_leading_integer(blank_foreign_characters(cell)));
}

uint16_t mask_cell_value(const std::string& cell) {
    const auto number = read_leading_hex(blank_foreign_characters(cell));
    if (!number) return 0xFFFF;
    // Keeps the low 16 bits: 0x12345 becomes 0x2345.
    return static_cast<uint16_t>(static_cast<uint64_t>(*number) & 0xFFFF);
}

}  // namespace tsl
