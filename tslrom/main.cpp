#include <cstdio>
#include <new>

#include "base/interrupted_writes.h"
#include "tslrom/rom_tool.h"

int main(int argc, char** argv) {
    tsl::clean_up_on_signals();
    try {
        const int status = tsl::run_rom_tool(argc, argv);
        std::fflush(stdout);
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("tslrom: out of memory\n", stderr);
        return 1;
    }
}
