// The studio's reader of a request's head, on any bytes a client may send:
// it never fails hard, and what it reads is part of the head it was given.

#include <string>

#include "studio/waiting_room.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string head(reinterpret_cast<const char*>(data), size);
    tsl::studio::RequestHead read;
    if (!tsl::studio::read_request_head(head, read)) return 0;
    if (read.method.empty() || head.find(read.method) != 0) __builtin_trap();
    if (head.find(read.target) == std::string::npos) __builtin_trap();
    if (read.content_length && head.find(std::to_string(*read.content_length)) == std::string::npos &&
        !read.length_unreadable) {
        __builtin_trap();
    }
    return 0;
}
