#include "base/parse_stop.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tsl {

ParseStop fatal_input_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list measuring;
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string message(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, args);
    va_end(args);
    message.pop_back();  // the terminating zero
    return ParseStop{.status = 1, .wait_for_key = true, .prompt = true, .message = message};
}

}  // namespace tsl
