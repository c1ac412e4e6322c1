#pragma once
// The record of everything that governs a run of tsl5: the defaults, what
// the command line and a PCT profile row set, the tables in use and the
// task list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/conversion_options.h"

namespace tsl {

struct ConversionTask {
    std::string source_path;
    std::string output_path;
};

// The most tasks converted side by side (-j).
inline constexpr int32_t max_jobs = 256;

// The command line's record: the options of every conversion, and what
// the program itself reads (console, key wait, jobs, the table files and
// the tables read from them, the task list).
struct ConversionSettings : ConversionOptions {
    bool verbose = false;
    bool quiet = false;
    bool wait_key = false;
    int32_t jobs = 1;  // tasks converted side by side; 0: one a processor core
    // Whether -et and -el were given: method 7 brings its own error feedback otherwise.
    bool error_type_given = false;
    bool error_level_given = false;
    // Whether -dt and -dl were given: method 7 brings its own input dither otherwise.
    bool dither_type_given = false;
    bool dither_level_given = false;
    std::string pct_source;
    std::string dpt_source;
    // A built-in display mode (--timing): its name, which gives the picture
    // size, the palette layout and the PCT and DPT; empty for none.
    std::string timing;
    // Where --write-tables puts the timing's PCT and DPT as CSV files.
    std::string tables_dir;
    // Tables read from files, which layout.pct_table and layout.dpt_table
    // then name (they may also name the built-in constant tables, or none).
    std::unique_ptr<int8_t[]> pct_storage;
    std::unique_ptr<uint16_t[]> dpt_storage;
    std::vector<ConversionTask> tasks;
};

}  // namespace tsl
