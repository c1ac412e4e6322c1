#pragma once
// The programs' console conventions: key waits and the stops that end the
// process. Only the programs call these; the conversion reports through its
// log and its result. All messages go through C stdio so that printf-style
// formats print exactly as written.

#include <cstdio>

namespace tsl {

// Reads one character from standard input (returns at once on a closed or empty input).
void wait_for_key();

// Ends the process with `status` after flushing both streams.
[[noreturn]] void exit_process(int status);

// The message of a buffer that could not be obtained:
// "error - could not allocate memory for <what>!".
void report_allocation_failure(const char* what);

// The fatal stop for a buffer that could not be obtained: the message,
// a key read, exit status 1.
[[noreturn]] void fail_allocation(const char* what);

}  // namespace tsl
