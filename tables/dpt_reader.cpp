/*
 * Chooses the table of colour masks, one 16-bit mask per display column, and leaves a pointer to
 * it in the layout. A known line timing wins and brings its own table; otherwise a user's CSV is
 * read into storage the settings own, and without one the built-in masks serve only the built-in
 * PCT. The layout's width and PCT pointer must therefore be set before. An empty outcome means the
 * conversion may go on.
 */
#include <cstdio>
#include <fstream>

#include "base/log.h"
#include "tables/csv_row.h"
#include "tables/line_tables.h"
#include "tables/line_timings.h"

namespace tsl {

namespace {

// Row breaks carry no meaning, as `entries` runs on across rows: at width 4, rows "1,2" and "3,4"
// fill columns 0 to 3.
ParseOutcome read_dpt_cells(ConversionSettings& s, std::istream& in, int32_t& entries) {
    CsvRow row;
    for (CsvRead read = read_csv_row(in, row); read != CsvRead::end; read = read_csv_row(in, row)) {
        if (read == CsvRead::line_too_long) return fatal_input_error("error - line too long in DPT file!\n");
        if (read == CsvRead::unreadable) break;  // like a file that cannot be opened: the entries so far
        if (row.empty()) continue;
        if (row.size() > max_dpt_cells) return fatal_input_error("error - invalid number of columns in DPT file!\n");
        for (const std::string& cell : row) {
            // Checked before each write, since the storage holds exactly `xsize` masks.
            if (entries >= s.layout.xsize) return fatal_input_error("error - invalid number of entries in DPT file!\n");
            // Cells are hexadecimal: "10" gives 0x0010, which is bit 4.
            s.dpt_storage[static_cast<size_t>(entries++)] = mask_cell_value(cell);
        }
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome read_dpt(ConversionSettings& s, Log& log) {
    if (const LineTiming* timing = find_line_timing(s.timing)) {
        s.layout.dpt_table = timing->dpt;
        return std::nullopt;
    }
    if (s.dpt_source.empty()) {
        // Compares addresses, not contents: an equal table held elsewhere gets the warning.
        if (s.layout.pct_table == builtin_pct) {
            s.layout.dpt_table = builtin_dpt;
        } else {
            log.say(
                "warning - no DPT specified - if image displays vertical bands you may need to mask colours under "
                "changing pixels\n");
        }
        return std::nullopt;
    }
    std::ifstream in(s.dpt_source, std::ios::binary);
    if (!s.quiet) log.say("reading user-defined DPT (dynamic point table / colour masks)...\n");
    // a file that cannot be opened is read as one without rows: too few entries
    return read_dpt_rows(s, in, log);
}

ParseOutcome read_dpt_rows(ConversionSettings& s, std::istream& in, Log& log) {
    // Replacing the storage frees the former table, so the layout's pointer must be renewed with
    // it.
    s.dpt_storage.reset(new uint16_t[static_cast<size_t>(s.layout.xsize)]());
    s.layout.dpt_table = s.dpt_storage.get();
    int32_t entries = 0;
    if (in) {
        if (ParseOutcome stop = read_dpt_cells(s, in, entries)) return stop;
    }
    if (entries != s.layout.xsize) {
        return fatal_input_error("error - too few entries (%d) in DPT file! should correspond to display width (%d).\n",
                                 entries, s.layout.xsize);
    }
    if (s.verbose) log.say("%d entries read from CSV\n", entries);
    return std::nullopt;
}

}  // namespace tsl
