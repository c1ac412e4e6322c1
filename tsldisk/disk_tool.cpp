#include "tsldisk/disk_tool.h"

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
#include "player/tslshow_memory.h"
#include "tsldisk/floppy_image.h"
#include "tsldisk/short_names.h"
#include "tsldisk/slideshow_disk.h"

namespace tsl {

namespace {

// Far more than any picture the display program shows takes (a raw two-field
// overscan picture is some 170 kB).
constexpr uint64_t largest_shown_file = uint64_t{1} << 20;


constexpr int most_seconds = 3600;

enum class OptionId { help, quiet, outfile, disk_sides, disk_sectors, slide_seconds };

const std::vector<ProgramOption>& disk_tool_options() {
    static const std::vector<ProgramOption> rows = {
        {{"-?", "-h", "--help"}, OptionId::help, false, " -?, -h, --help\t\t> show help/usage\n"},
        {{"-q", "--quiet"}, OptionId::quiet, false, " -q, --quiet\t\t> no summary line\n"},
        {{"-o"}, OptionId::outfile, true, " -o <image.st>\t\t> output name (default: slides.st)\n"},
        {{"--sides"}, OptionId::disk_sides, true, " --sides <1|2>\t\t> sides of the disk (default 2)\n", true},
        {{"--sectors"}, OptionId::disk_sectors, true, " --sectors <9|10>\t> sectors a track (default 9); 80 tracks\n",
         true},
        {{"--seconds"}, OptionId::slide_seconds, true,
         " --seconds <n>\t\t> show each picture n seconds (1 to 3600), then the next;\n"
         "\t\t\t  without it a key moves on\n",
         true},
    };
    return rows;
}

void print_usage() {
    std::puts("tsldisk - write a floppy disk image (.ST) that boots a TOS machine into a slideshow");
    std::puts("usage:");
    std::puts(" tsldisk [opts] [-o <image.st>] file.TSL...");
    std::puts("");
    write_option_usage(disk_tool_options(), stdout);
    std::puts("");
    std::puts("The disk holds AUTO\\TSLSHOW.PRG, the pictures under 8.3 names and SLIDES.INF");
    std::puts("(their order); TOS starts the show from the AUTO folder when it boots from it.");
}

int usage_error(const std::string& text) {
    std::fprintf(stderr, "tsldisk: %s (see tsldisk -h)\n", text.c_str());
    return 2;
}

int refuse(const std::string& text) {
    std::fprintf(stderr, "tsldisk: %s\n", text.c_str());
    return 1;
}

// The whole text as a whole number within the bounds, or nothing.
std::optional<int> parse_whole_number(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

struct DiskSettings {
    bool quiet = false;
    std::string output = "slides.st";
    FloppyGeometry geometry;
    int seconds = 0;  // 0: a key moves on
    std::vector<std::string> inputs;
};

// Returns -1 to go on, or the exit status.
int parse_disk_options(int argc, const char* const* argv, DiskSettings& settings) {
    const std::vector<OptionSpec> names = option_names(disk_tool_options());
    ArgIterator args(argc, argv, names);
    while (args.next()) {
        if (args.error() != ArgError::none) return usage_error("invalid argument: " + args.reported_text());
        const std::string& value = args.value();
        switch (args.option_id<OptionId>()) {
            case OptionId::help: print_usage(); return 0;
            case OptionId::quiet: settings.quiet = true; break;
            case OptionId::outfile: settings.output = value; break;
            case OptionId::disk_sides: {
                const auto sides = parse_whole_number(value, 1, 2);
                if (!sides) return usage_error("--sides takes 1 or 2, not " + value);
                settings.geometry.sides = *sides;
                break;
            }
            case OptionId::disk_sectors: {
                const auto sectors = parse_whole_number(value, 9, 10);
                if (!sectors) return usage_error("--sectors takes 9 or 10, not " + value);
                settings.geometry.sectors_per_track = *sectors;
                break;
            }
            case OptionId::slide_seconds: {
                const auto seconds = parse_whole_number(value, 1, most_seconds);
                if (!seconds) return usage_error("--seconds takes a number from 1 to 3600, not " + value);
                settings.seconds = *seconds;
                break;
            }
            default: break;
        }
    }
    settings.inputs = args.inputs();
    if (settings.inputs.empty()) return usage_error("no picture files");
    return -1;
}

// What the disk's longest picture file needs free on the machine, said in
// advance: a warning when a 512 KB machine has less (TSLSHOW skips it
// there), else a line of the summary.
void tell_memory_needed(const std::vector<DiskName>& names, const FloppyContents& contents,
                        const DiskSettings& settings) {
    size_t longest = 0;
    for (size_t i = 1; i < names.size(); ++i) {  // the pictures come first, in the same order
        if (contents.root[i].bytes.size() > contents.root[longest].bytes.size()) longest = i;
    }
    const size_t needed = tslshow_memory_needed(contents.root[longest].bytes.size());
    const size_t needed_kb = (needed + 1023) / 1024;
    if (needed > free_memory_of_512k_machine) {
        std::fprintf(stderr, "tsldisk: warning - %s needs %zu KB free: more than a 512 KB machine has, where the show "
                     "skips it\n",
                     names[longest].path.c_str(), needed_kb);
    } else if (!settings.quiet) {
        std::printf("%s: the largest picture needs %zu KB free\n", settings.output.c_str(), needed_kb);
    }
}

}  // namespace

int run_disk_tool(int argc, const char* const* argv) {
    DiskSettings settings;
    if (const int status = parse_disk_options(argc, argv, settings); status >= 0) return status;

    for (const std::string& input : settings.inputs) {
        if (same_file(settings.output, input)) {
            std::fprintf(stderr, "%s\n", output_is_input_message(settings.output).c_str());
            return 1;
        }
    }
    // The names first, then each file read and checked in turn.
    std::vector<DiskName> names;
    for (const std::string& input : settings.inputs) names.push_back({input, "", false});
    std::string error;
    if (!assign_short_names(names, error)) return refuse(error);
    std::vector<DiskPicture> pictures;
    for (const std::string& input : settings.inputs) {
        DiskPicture picture{input, {}};
        std::string reason;
        if (!read_whole_file(input, picture.bytes, reason, largest_shown_file)) {
            return refuse(input + ": cannot read the file: " + reason);
        }
        if (const auto refusal = disk_picture_refusal(picture)) return refuse(*refusal);
        pictures.push_back(std::move(picture));
    }
    FloppyContents contents;
    const auto image = slideshow_disk(pictures, settings.seconds, settings.geometry, names, contents, error);
    if (!image) return refuse(error);
    std::string reason;
    if (!replace_file(settings.output, image->data(), image->size(), reason)) {
        return refuse("cannot write " + settings.output + ": " + reason);
    }
    if (!settings.quiet) {
        for (const DiskName& name : names) {
            if (name.renamed) std::printf("%s is %s on the disk (its own name was taken)\n", name.path.c_str(), name.short_name.c_str());
        }
        std::printf("%s: %zu picture%s, %lld of %lld bytes used\n", settings.output.c_str(), names.size(),
                    names.size() == 1 ? "" : "s", static_cast<long long>(floppy_bytes_needed(contents)),
                    static_cast<long long>(floppy_file_capacity(settings.geometry)));
    }
    tell_memory_needed(names, contents, settings);
    return 0;
}

}  // namespace tsl
