#pragma once
// Console conventions shared by every subsystem: key waits and the fatal stops
// that end the process. All messages go through C stdio so that printf-style
// formats print exactly as written.

#include <cstdio>

namespace tsl {

// Reads one character from standard input (returns at once on a closed or empty input).
void wait_for_key();

// Ends the process with `status` after flushing both streams.
[[noreturn]] void exit_process(int status);

// The fatal stop for a buffer that could not be obtained: prints
// "error - could not allocate memory for <what>!", reads a key, exits with 1.
[[noreturn]] void fail_allocation(const char* what);

// Allocates `count` zeroed elements; a refused request is a fatal stop naming `what`.
template <typename T>
T* allocate_or_fail(size_t count, const char* what);

// The same without clearing, for storage that is written before it is read
// (its pages are only taken when first touched).
template <typename T>
T* allocate_uncleared_or_fail(size_t count, const char* what);

}  // namespace tsl

#include <new>

namespace tsl {

template <typename T>
T* allocate_or_fail(size_t count, const char* what) {
    T* memory = new (std::nothrow) T[count]();
    if (memory == nullptr) fail_allocation(what);
    return memory;
}

template <typename T>
T* allocate_uncleared_or_fail(size_t count, const char* what) {
    T* memory = new (std::nothrow) T[count];
    if (memory == nullptr) fail_allocation(what);
    return memory;
}

}  // namespace tsl
