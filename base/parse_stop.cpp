#include "base/parse_stop.h"

#include <cstdarg>
#include <cstdio>

namespace tsl {

ParseStop fatal_input_error(const char* format, ...) {
    std::fflush(stdout);  // a half-printed line stays ahead of the message
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    return ParseStop{1, true, true};
}

}  // namespace tsl
