/*
 * Settles the palette selector table for a conversion from one of three sources: a named display
 * mode, a user CSV file, or the built-in table when the width matches it. read_pct picks the
 * source. Only the CSV path allocates: there read_pct_rows takes rows one at a time, treats a
 * five-cell first row as a profile that may change the width and palette layout, and stores the
 * others as selectors. A stop is returned at the first bad input, and settings changed up to then
 * stay changed.
 */
#include <cstdio>
#include <fstream>

#include "base/log.h"
#include "tables/csv_row.h"
#include "tables/line_tables.h"
#include "tables/line_timings.h"

namespace tsl {

namespace {

void allocate_pct(ConversionSettings& s) {
    // The trailing () zeroes the block, so a register or column the file gives no cell for shows
    // palette 0. pct_table is a plain pointer into pct_storage and must be set again after each
    // reset.
    s.pct_storage.reset(new int8_t[static_cast<size_t>(s.layout.xsize) * colour_registers]());
    s.layout.pct_table = s.pct_storage.get();
}

struct ProfileField {
    const char* name;
    int32_t ScreenLayout::*setting;
    int32_t low;
    int32_t high;
};

constexpr int profile_cells = 5;

// The profile row: width, ncolours, npalettes, nskips, firstline, each read,
// tested, stored and printed in turn. A new width replaces the table.
ParseOutcome apply_profile_row(ConversionSettings& s, const CsvRow& row, int32_t& row_limit, Log& log) {
    using L = ScreenLayout;
    static const ProfileField fields[profile_cells] = {
        {"width", &L::xsize, 16, 2048},      {"ncolours", &L::ncolours, 3, 256}, {"npalettes", &L::npalettes, 1, 8},
        {"nskips", &L::nskips, 0, 0},        {"firstline", &L::firstline, 0, 511},
    };
    log.say("reading custom profile: ");
    for (int i = 0; i < profile_cells; ++i) {
        const ProfileField& field = fields[i];
        // nskips is bounded by the palette count of this very row
        const int64_t high =
            field.setting == &L::nskips ? int64_t{s.layout.npalettes} * s.layout.ysize - 1 : field.high;
        const int32_t value = decimal_cell_value(row[static_cast<size_t>(i)]);
        // With 3 palettes and 200 lines, nskips may run from 0 to 599; the upper limit of 0 in its
        // table entry is not used.
        if (value < field.low || value > high) {
            return fatal_input_error("error - invalid <%s> field (%d) in profile row of PCT CSV file!\n", field.name,
                                     value);
        }
        s.layout.*field.setting = value;
        if (field.setting == &L::xsize) {
            // Data rows are placed by column in a table of this width, so the new block and row
            // limit must be in place before the next row is read.
            allocate_pct(s);
            row_limit = value;
        }
        log.say("%s=%d%s", field.name, value, i == profile_cells - 1 ? "\n" : ", ");
    }
    return std::nullopt;
}

ParseOutcome store_data_row(ConversionSettings& s, const CsvRow& row, int32_t column) {
    int8_t* table_row = s.pct_storage.get() + static_cast<size_t>(column) * colour_registers;
    for (size_t k = 0; k < row.size(); ++k) {
        const int32_t selector = decimal_cell_value(row[k]);
        // Negative selectors down to minus the palette count pass: with 3 palettes, -3 to 2. A
        // profile row allows at most 8 palettes, which keeps the values well within int8_t.
        if (selector >= s.layout.npalettes || selector < -s.layout.npalettes) {
            return fatal_input_error("error - invalid palette index (%d) in PCT table >= palettes per line (%d)!\n",
                                     selector, s.layout.npalettes);
        }
        table_row[k] = static_cast<int8_t>(selector);
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome read_pct_rows(ConversionSettings& s, std::istream& in, Log& log) {
    allocate_pct(s);
    int32_t row_limit = s.layout.xsize;
    int32_t data_rows = 0;
    bool first_row = true;
    CsvRow row;
    for (CsvRead read = read_csv_row(in, row); read != CsvRead::end; read = read_csv_row(in, row)) {
        if (read == CsvRead::line_too_long) return fatal_input_error("error - line too long in PCT file!\n");
        if (read == CsvRead::unreadable) {
            return fatal_input_error("error - could not read PCT file [%s]!\n", s.pct_source.c_str());
        }
        // Skipping an empty row leaves first_row set, so a profile row may follow blank lines.
        if (row.empty()) continue;
        // At most 16 cells keeps store_data_row inside its register row.
        if (row.size() < 2 || row.size() > max_pct_cells) {
            return fatal_input_error("error - invalid number of columns in PCT file!\n");
        }
        if (data_rows >= row_limit) return fatal_input_error("error - invalid number of rows in PCT file!\n");
        // Five cells mean a profile only in the first row; the same count later is five selectors.
        // A profile does not advance data_rows, so the next row is still column 0.
        if (first_row && row.size() == profile_cells) {
            if (ParseOutcome stop = apply_profile_row(s, row, row_limit, log)) return stop;
        } else {
            if (ParseOutcome stop = store_data_row(s, row, data_rows)) return stop;
            ++data_rows;
        }
        first_row = false;
    }
    if (s.verbose) log.say("%d rows read from CSV\n", data_rows);
    return std::nullopt;
}

// A built-in display mode gives the size, the palette layout and the table.
ParseOutcome apply_line_timing(ConversionSettings& s) {
    const LineTiming* timing = find_line_timing(s.timing);
    if (timing == nullptr) return fatal_input_error("error - invalid timing: %s\n", s.timing.c_str());
    if (!s.pct_source.empty() || !s.dpt_source.empty()) {
        return fatal_input_error("error - --timing gives the PCT and DPT; it cannot be used with -pct or -dpt\n");
    }
    s.layout.xsize = timing->width;
    s.layout.ysize = timing->height;
    s.layout.npalettes = timing->npalettes;
    s.layout.nskips = timing->nskips;
    // The built-in table is used in place; pct_storage is left alone.
    s.layout.pct_table = timing->pct;
    return std::nullopt;
}

ParseOutcome read_pct(ConversionSettings& s, Log& log) {
    if (!s.timing.empty()) return apply_line_timing(s);
    if (s.pct_source.empty()) {
        if (s.layout.xsize == builtin_table_width) {
            s.layout.pct_table = builtin_pct;
        } else {
            log.say(
                "warning - specified xsize independently of PCT - image processing will continue but multipalette "
                "reduction steps will be skipped...\n");
        }
        return std::nullopt;
    }
    std::ifstream in(s.pct_source, std::ios::binary);
    if (!s.quiet) log.say("reading user-defined PCT (pixel conversion / timing table)...\n");
    if (!in) return fatal_input_error("error - could not open PCT file [%s]!\n", s.pct_source.c_str());
    return read_pct_rows(s, in, log);
}

}  // namespace tsl
