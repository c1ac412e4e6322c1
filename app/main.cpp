#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/console.h"
#include "app/driver.h"
#include "base/interrupted_writes.h"
#include "base/memory_limit.h"

int main(int argc, char** argv) {
    tsl::clean_up_on_signals();
    tsl::limit_memory_to_physical();
    try {
        const int status = tsl::run(argc, argv);
        std::fflush(stdout);
#if !TSL5_SANITIZED
        // Every file is written and closed: leave without the destructors of
        // process-wide objects (the image library's tables, both builds'),
        // which would only free memory the system takes back anyway.
        std::fflush(stderr);
        std::_Exit(status);
#else
        return status;  // so that the leak check at exit runs
#endif
    } catch (const std::bad_alloc&) {
        // the buffers that are checked name themselves; this is everything else
        tsl::fail_allocation("conversion data");
    }
}
