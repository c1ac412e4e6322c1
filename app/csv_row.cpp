#include "app/csv_row.h"

#include "app/text_numbers.h"

namespace tsl {

namespace {

std::string blank_foreign_characters(std::string cell) {
    for (char& c : cell) {
        const bool kept = (c >= '0' && c <= '9') || c == '-' || c == 'x';
        if (!kept) c = ' ';
    }
    return cell;
}

}  // namespace

bool read_csv_row(std::istream& in, CsvRow& row) {
    row.clear();
    std::string line;
    if (!std::getline(in, line)) return false;
    const bool ended_by_line_feed = !in.eof();
    if (ended_by_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return true;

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
    return true;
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
