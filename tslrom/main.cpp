#include <cstdio>
#include <new>

#include "tslrom/rom_tool.h"

int main(int argc, char** argv) {
    try {
        const int status = tsl::run_rom_tool(argc, argv);
        std::fflush(stdout);
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("tslrom: out of memory\n", stderr);
        return 1;
    }
}
