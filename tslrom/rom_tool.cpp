#include "tslrom/rom_tool.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/arg_iterator.h"
#include "base/program_options.h"
#include "base/file_identity.h"
#include "base/file_names.h"
#include "base/file_replace.h"
#include "player/calibration_picture.h"
#include "player/rom_image.h"

namespace tsl {

namespace {

// Far more than any picture the display program shows takes (a raw two-field
// overscan picture is some 170 kB).
constexpr uint64_t largest_shown_file = uint64_t{1} << 20;

enum class OptionId { help, quiet, outfile, timing_trim, calibration };

const std::vector<ProgramOption>& rom_tool_options() {
    static const std::vector<ProgramOption> rows = {
        {{"-?", "-h", "--help"}, OptionId::help, false, " -?, -h, --help\t\t> show help/usage\n"},
        {{"-q", "--quiet"}, OptionId::quiet, false, " -q, --quiet\t\t> no progress line\n"},
        {{"-o"}, OptionId::outfile, true, " -o <image>\t\t> output name (default: the input's name with .img)\n"},
        {{"--trim"}, OptionId::timing_trim, true,
         " --trim <n>\t\t> move every colour change by n x 4 pixels (-8 to 8; default 0)\n", false, true},
        {{"--calibration"}, OptionId::calibration, true,
         " --calibration <file>\t> write the calibration screen as a picture file instead\n"
         "\t\t\t  (TSLSHOW shows it as CALIB.TSL; tslrom makes ROM images of it too)\n"},
    };
    return rows;
}

void print_usage() {
    std::puts("tslrom - make a 256 KiB ROM image that shows a picture file on an emulated ST/STE");
    std::puts("usage:");
    std::puts(" tslrom [opts] file.TSL [-o <image>]");
    std::puts("");
    write_option_usage(rom_tool_options(), stdout);
    std::puts("");
    std::puts("run it with: hatari --machine ste --tos <image> (--machine st for -cd 3 files)");
}

// The whole text as a trim from -8 to 8, or nothing.
std::optional<int> parse_trim(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    if (value < -max_timing_trim || value > max_timing_trim) return std::nullopt;
    return value;
}

int write_calibration(const std::string& output, bool quiet) {
    const std::vector<uint8_t> picture = calibration_picture();
    std::string reason;
    if (!replace_file(output, picture.data(), picture.size(), reason)) {
        std::fprintf(stderr, "tslrom: cannot write %s: %s\n", output.c_str(), reason.c_str());
        return 1;
    }
    if (!quiet) std::printf("calibration screen -> %s\n", output.c_str());
    return 0;
}

int usage_error(const std::string& text) {
    std::fprintf(stderr, "tslrom: %s (see tslrom -h)\n", text.c_str());
    return 2;
}

int refuse(const std::string& input, const std::string& reason) {
    std::fprintf(stderr, "tslrom: %s: %s\n", input.c_str(), reason.c_str());
    return 1;
}

}  // namespace

int run_rom_tool(int argc, const char* const* argv) {
    const std::vector<OptionSpec> names = option_names(rom_tool_options());
    ArgIterator args(argc, argv, names);
    bool quiet = false;
    std::string output, calibration;
    int trim = 0;
    while (args.next()) {
        if (args.error() != ArgError::none) return usage_error("invalid argument: " + args.reported_text());
        switch (args.option_id<OptionId>()) {
            case OptionId::help: print_usage(); return 0;
            case OptionId::quiet: quiet = true; break;
            case OptionId::outfile: output = args.value(); break;
            case OptionId::calibration: calibration = args.value(); break;
            case OptionId::timing_trim: {
                const auto value = parse_trim(args.value());
                if (!value) return usage_error("--trim takes a number from -8 to 8, not " + args.value());
                trim = *value;
                break;
            }
            default: break;
        }
    }
    if (!calibration.empty()) {
        if (!args.inputs().empty() || !output.empty()) return usage_error("--calibration takes no other file");
        return write_calibration(calibration, quiet);
    }
    if (args.inputs().empty()) return usage_error("no input file");
    if (args.inputs().size() > 1) return usage_error("one input file at a time");
    const std::string& input = args.inputs().front();
    if (output.empty()) output = with_extension(input, ".img");
    if (same_file(output, input)) {
        std::fprintf(stderr, "%s\n", output_is_input_message(output).c_str());
        return 1;
    }

    std::vector<uint8_t> file;
    std::string unread;
    if (!read_whole_file(input, file, unread, largest_shown_file)) return refuse(input, "cannot read the file: " + unread);
    if (const auto reason = rom_refusal(file)) return refuse(input, *reason);
    std::string error;
    const auto image = make_rom_image(file, trim, error);
    if (!image) return refuse(input, error);
    std::string reason;
    if (!replace_file(output, image->data(), image->size(), reason)) {
        return refuse(input, "cannot write " + output + ": " + reason);
    }
    if (!quiet) std::printf("%s -> %s\n", input.c_str(), output.c_str());
    return 0;
}

}  // namespace tsl
