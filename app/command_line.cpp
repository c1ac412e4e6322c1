#include "app/command_line.h"

#include <cstdio>
#include <set>
#include <string>

#include "base/arg_iterator.h"
#include "base/log.h"
#include "app/input_expansion.h"
#include "app/output_format_rules.h"
#include "tables/line_tables.h"
#include "tables/line_timings.h"
#include "tables/spectrum_tables.h"
#include "tables/timing_table_files.h"
#include "app/option_values.h"
#include "app/tsl5_options.h"
#include "app/usage.h"

namespace tsl {

namespace {

ParseOutcome parse_options(ArgIterator& args, ConversionSettings& s, std::string& outfile, std::set<Tsl5Option>& given,
                           Log& log) {
    while (args.next()) {
        if (args.error() != ArgError::none) {
            log.say("error - invalid argument: %s\n", args.reported_text().c_str());
            return option_error();
        }
        if (args.option_id<Tsl5Option>() == Tsl5Option::help) {
            write_usage(stdout);
            return ParseStop{.status = 1, .wait_for_key = true};
        }
        if (args.option_id<Tsl5Option>() == Tsl5Option::options_json) {
            log.line(options_json().c_str());
            return ParseStop{.status = 0};
        }
        if (!apply_option(s, args.option_id<Tsl5Option>(), args.value(), outfile, log)) return option_error();
        given.insert(args.option_id<Tsl5Option>());
    }
    return std::nullopt;
}

// --write-tables: the timing's tables as CSV files, and nothing converted.
ParseStop write_tables(const ConversionSettings& s, Log& log) {
    const LineTiming* timing = find_line_timing(s.timing.empty() ? "st48" : s.timing);
    TimingTableFiles written;
    std::string error;
    if (!write_timing_tables(*timing, s.tables_dir, written, error)) {
        log.say("error - %s\n", error.c_str());
        return ParseStop{.status = 1};
    }
    if (!s.quiet) log.say("wrote %s and %s\n", written.pct_path.c_str(), written.dpt_path.c_str());
    return ParseStop{.status = 0};
}

}  // namespace

constexpr float refined_method_dither_level = 0.5f;

ParseOutcome apply_combination_rules(ConversionSettings& s, Log& log) {
    if (s.layout.fields == 1) s.reduction.lace_type = InterlaceType::no_unit;
    if (s.layout.fieldmode == FieldMode::shared_palette && s.layout.fields == 1) {
        return fatal_input_error("error - 'shared palette' field mode requires fields==2 for colour reduction\n");
    }
    if (s.layout.fieldmode == FieldMode::shared_bitmap) {
        if (s.layout.fields == 2) {
            return fatal_input_error("error - 'shared bitmap' field mode requires fields==1 for colour reduction\n");
        }
        s.layout.colour_depth += 1;
        if (s.verbose) log.line("extending bitdepth for shared bitmap / dual palette image");
    }
    // Method 7, left to itself, feeds each field's error into the other
    // field (its palettes and its remap) instead of diffusing it over the
    // neighbours: the blended fields come closer to the source and local
    // structure is kept. A one-field screen has no error feedback then.
    if (s.reduction.method == Method::for_the_eye && !s.error_type_given && !s.error_level_given) {
        s.reduction.error_type = s.layout.fields == 2 ? ErrorFeedback::other_field : ErrorFeedback::none;
    }
    // Its palettes are chosen from colours shaken by half a level of noise,
    // so that a line's palettes hold the neighbouring levels a smooth
    // gradient needs for its dither, not only the levels nearest the colours.
    if (s.reduction.method == Method::for_the_eye && !s.dither_type_given && !s.dither_level_given) {
        s.reduction.dither_type = DitherType::coloured_random;
        s.reduction.dither_level = refined_method_dither_level;
    }
    if (s.reduction.error_type != ErrorFeedback::other_field) s.reduction.error_iters = 1;
    return std::nullopt;
}

ParseOutcome parse_arguments(int argc, const char* const* argv, ConversionSettings& s, Log& log) {
    ArgIterator args(argc, argv, tsl5_option_names());
    std::string outfile;
    std::set<Tsl5Option> given;
    if (ParseOutcome stop = parse_options(args, s, outfile, given, log)) return stop;
    if (!s.tables_dir.empty()) return write_tables(s, log);
    if (ParseOutcome stop = apply_output_format(s, given, outfile, log)) return stop;
    const char* extension = container_extension(s.output.container);
    if (ParseOutcome stop = build_task_list(args.inputs(), outfile, extension, s.tasks, log)) return stop;
    if (ParseOutcome stop = read_pct(s, log)) return stop;
    if (ParseOutcome stop = read_dpt(s, log)) return stop;
    // A .SPC file cannot hold register 15: it is black on every line.
    if (s.output.container == PictureContainer::spc) s.layout.dpt_table = spectrum_spc_dpt;
    return apply_combination_rules(s, log);
}

}  // namespace tsl
