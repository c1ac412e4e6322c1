/*
 * Runs the viewer once signal clean-up and the memory limit are in place, and turns an allocation
 * failure into a message and exit status 1.
 */
#include <cstdio>
#include <new>

#include "base/interrupted_writes.h"
#include "base/memory_limit.h"
#include "tslview/viewer.h"

int main(int argc, char** argv) {
    tsl::clean_up_on_signals();
    tsl::limit_memory_to_physical();
    try {
        const int status = tsl::run_viewer(argc, argv);
        std::fflush(stdout);
        return status;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("tslview: out of memory\n", stderr);
        return 1;
    }
}
