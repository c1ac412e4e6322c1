/*
 * Hands the command line to run_viewer and returns its status once stdout is flushed.
 */
#include <cstdio>

#include "app/viewer.h"

int main(int argc, char** argv) {
    const int status = tsl::run_viewer(argc, argv);
    std::fflush(stdout);
    return status;
}
