/*
 * Gives a fuzzing process a silent standard output and a scratch working directory, named after
 * its process id so that targets running side by side don't share one.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tsl::fuzz {

void quiet_scratch_process() {
    static bool done = false;
    if (done) return;
    done = true;
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    const auto folder = std::filesystem::temp_directory_path() / ("tsl5-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

}  // namespace tsl::fuzz
