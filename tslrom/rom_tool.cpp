#include "tslrom/rom_tool.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/arg_iterator.h"
#include "base/file_names.h"
#include "output/file_replace.h"
#include "player/rom_image.h"

namespace tsl {

namespace {

const std::vector<OptionSpec>& rom_tool_options() {
    static const std::vector<OptionSpec> table = {
        {"-?", OptionId::help, false},   {"-h", OptionId::help, false},       {"--help", OptionId::help, false},
        {"-q", OptionId::quiet, false},  {"--quiet", OptionId::quiet, false}, {"-o", OptionId::outfile, true},
    };
    return table;
}

void print_usage() {
    std::puts("tslrom - make a 256 KiB ROM image that shows a picture file on an emulated ST/STE");
    std::puts("usage:");
    std::puts(" tslrom [opts] file.TSL [-o <image>]");
    std::puts("");
    std::puts(" -?, -h, --help\t\t> show help/usage");
    std::puts(" -q, --quiet\t\t> no progress line");
    std::puts(" -o <image>\t\t> output name (default: the input's name with .img)");
    std::puts("");
    std::puts("run it with: hatari --machine ste --tos <image> (--machine st for -cd 3 files)");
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
    ArgIterator args(argc, argv, rom_tool_options());
    bool quiet = false;
    std::string output;
    while (args.next()) {
        if (args.error() != ArgError::none) return usage_error("invalid argument: " + args.reported_text());
        switch (args.option()->id) {
            case OptionId::help: print_usage(); return 0;
            case OptionId::quiet: quiet = true; break;
            case OptionId::outfile: output = args.value(); break;
            default: break;
        }
    }
    if (args.inputs().empty()) return usage_error("no input file");
    if (args.inputs().size() > 1) return usage_error("one input file at a time");
    const std::string& input = args.inputs().front();
    if (output.empty()) output = with_extension(input, ".img");

    std::vector<uint8_t> file;
    if (!read_whole_file(input, file)) return refuse(input, "cannot read the file");
    if (const auto reason = rom_refusal(file)) return refuse(input, *reason);
    std::string error;
    const auto image = make_rom_image(file, error);
    if (!image) return refuse(input, error);
    FileReplacement writer;
    if (!writer.open(output) || !writer.write_all_and_commit(image->data(), image->size())) {
        return refuse(input, "cannot write " + output);
    }
    if (!quiet) std::printf("%s -> %s\n", input.c_str(), output.c_str());
    return 0;
}

}  // namespace tsl
