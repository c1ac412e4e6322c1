#pragma once
// Walks a command line against a fixed option table: exact and unique-prefix
// matching of option texts, inline "=" values, and the input names that are
// mixed with the options.

#include <string>
#include <vector>

namespace tsl {

enum class OptionId {
    help, verbose, quiet, wait_key, diagnostics, storage, fields, fieldmode, colour_depth,
    method, lace_type, dither_type, dither_level, error_type, error_level, error_iters,
    spatialerr_type, nn_depth, nn_breadth, nn_rate, pfm_gamma, pfm_influence, pfm_source,
    pct_source, dpt_source, xsize, ysize, outfile, jobs, samples_per_degree,
    fit, crop, brightness, contrast, saturation, gamma, timing, write_tables,
    field_images, info, compare,  // the viewer's own options
    timing_trim, calibration,     // the ROM tool's own
    disk_sides, disk_sectors, slide_seconds  // the disk tool's own
};

struct OptionSpec {
    const char* text;  // with its leading hyphens
    OptionId id;
    bool takes_value;
    // Matched only when written in full: an option added later must not
    // make an abbreviation that worked before ambiguous.
    bool whole_name_only = false;
    // The value may be a negative number ("-3"), not taken for an option.
    bool takes_negative_number = false;
};

// The option table, in the order options are matched and listed.
const std::vector<OptionSpec>& option_table();

enum class ArgError { none, unrecognised, ambiguous, unexpected_value, missing_value, dash_value };

class ArgIterator {
public:
    ArgIterator(int argc, const char* const* argv, const std::vector<OptionSpec>& table);

    // Takes the next option (or error); false when no option remains.
    bool next();

    const OptionSpec* option() const { return found_; }
    const std::string& reported_text() const { return reported_; }
    const std::string& value() const { return value_; }
    ArgError error() const { return error_; }

    // The input names met so far, in command-line order; complete once next() returned false.
    const std::vector<std::string>& inputs() const { return inputs_; }

private:
    const OptionSpec* look_up(const std::string& name, ArgError& error) const;

    std::vector<std::string> args_;
    const std::vector<OptionSpec>& table_;
    size_t next_index_ = 1;  // the command name is skipped
    const OptionSpec* found_ = nullptr;
    std::string reported_;
    std::string value_;
    ArgError error_ = ArgError::none;
    std::vector<std::string> inputs_;
};

}  // namespace tsl
