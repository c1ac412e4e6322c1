/*
 * Flushes stdout and stderr before the program waits or exits, so pending messages are seen; the
 * fatal stop chains message, key wait and exit.
 */
#include "base/console.h"

#include <cstdlib>

namespace tsl {

void wait_for_key() {
    std::fflush(stdout);
    std::fflush(stderr);
    (void)std::getchar();
}

void exit_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void report_allocation_failure(const char* what) { std::printf("error - could not allocate memory for %s!\n", what); }

void fail_allocation(const char* what) {
    report_allocation_failure(what);
    wait_for_key();
    exit_process(1);
}

}  // namespace tsl
