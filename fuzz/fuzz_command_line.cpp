// The option parser and task builder on arbitrary argument vectors: every
// vector either parses or stops with status 0 or 1, never a crash.

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/log.h"
#include "base/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::fuzz::quiet_scratch_process();
    // Arguments are separated by NUL bytes.
    std::vector<std::string> args = {"tsl5"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    // Stay inside the scratch folder: no walks over the whole file system,
    // no reads of devices that never end.
    for (const std::string& arg : args) {
        if (arg.find('/') != std::string::npos) return 0;
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    tsl::ConversionSettings s;
    tsl::ConsoleLog log;
    const tsl::ParseOutcome stop = tsl::parse_arguments(static_cast<int>(argv.size()), argv.data(), s, log);
    if (!stop) {
        if (s.tasks.empty()) __builtin_trap();
        if (s.layout.fields == 1 && s.reduction.lace_type != tsl::InterlaceType::no_unit) __builtin_trap();
        if (s.reduction.error_type != tsl::ErrorFeedback::other_field && s.reduction.error_iters != 1) __builtin_trap();
    } else if (stop->status != 0 && stop->status != 1) {
        // 0: an option that does its work and ends the run (--options-json,
        // --write-tables); 1: a refused command line or the usage text.
        __builtin_trap();
    }
    return 0;
}
