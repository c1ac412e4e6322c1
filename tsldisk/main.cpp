#include <cstdio>
#include <new>

#include "base/interrupted_writes.h"
#include "tsldisk/disk_tool.h"

int main(int argc, char** argv) {
    tsl::clean_up_on_signals();
    try {
        const int status = tsl::run_disk_tool(argc, argv);
        std::fflush(stdout);
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("tsldisk: out of memory\n", stderr);
        return 1;
    }
}
