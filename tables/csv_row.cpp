#include "tables/csv_row.h"

#include "base/text_numbers.h"

namespace tsl {

namespace {

std::string blank_foreign_characters(std::string cell) {
    for (char& c : cell) {
        const bool kept = (c >= '0' && c <= '9') || c == '-' || c == 'x';
        if (!kept) c = ' ';
    }
    return cell;
}

enum class LineRead { line, end, too_long, failed };

// Reads up to the next line feed (not kept). Reading through the stream, not
// its buffer, turns a failing read into a state instead of an exception.
LineRead read_line(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') return LineRead::line;
        if (line.size() >= max_csv_line) return LineRead::too_long;
        line.push_back(static_cast<char>(c));
    }
    if (in.bad()) return LineRead::failed;
    return any ? LineRead::line : LineRead::end;
}

}  // namespace

CsvRead read_csv_row(std::istream& in, CsvRow& row) {
    row.clear();
    std::string line;
    switch (read_line(in, line)) {
        case LineRead::end: return CsvRead::end;
        case LineRead::too_long: return CsvRead::line_too_long;
        case LineRead::failed: return CsvRead::unreadable;
        case LineRead::line: break;
    }
    // One carriage return before the line end goes, also on a last line
    // without a line feed, so a trailing comma before it adds no cell.
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
    return static_cast<uint16_t>(static_cast<uint64_t>(*number) & 0xFFFF);
}

}  // namespace tsl
