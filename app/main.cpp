#include <cstdio>
#include <new>

#include "base/console.h"
#include "app/driver.h"
#include "base/memory_limit.h"

int main(int argc, char** argv) {
    tsl::limit_memory_to_physical();
    try {
        const int status = tsl::run(argc, argv);
        std::fflush(stdout);
        return status;
    } catch (const std::bad_alloc&) {
        // the buffers that are checked name themselves; this is everything else
        tsl::fail_allocation("conversion data");
    }
}
