#pragma once
// The conversion's large buffers. A buffer that cannot be had is not the
// end of the process: the request throws AllocationFailure, naming the
// buffer, and the conversion's entry turns it into an error result, so that
// one failed conversion in a server leaves every other one running.

#include <cstddef>
#include <new>
#include <string>

namespace tsl {

class AllocationFailure : public std::bad_alloc {
public:
    explicit AllocationFailure(std::string buffer) : buffer_(std::move(buffer)) {}
    const char* what() const noexcept override { return "could not allocate a conversion buffer"; }
    // The buffer's name as the message gives it ("framebuffer", "chunky buffer").
    const std::string& buffer() const { return buffer_; }

private:
    std::string buffer_;
};

// Lets a test refuse chosen requests, to see a failure handled where it
// happens: called with the buffer's name before each request, true refuses
// it. Nothing is installed in the programs.
using AllocationRefusal = bool (*)(const char* buffer);
void set_allocation_refusal(AllocationRefusal refusal);
bool allocation_refused(const char* buffer);

// Allocates `count` zeroed elements; throws AllocationFailure naming `buffer` when refused.
template <typename T>
T* allocate_buffer(size_t count, const char* buffer) {
    T* memory = allocation_refused(buffer) ? nullptr : new (std::nothrow) T[count]();
    if (memory == nullptr) throw AllocationFailure(buffer);
    return memory;
}

// The same without clearing, for storage that is written before it is read
// (its pages are only taken when first touched).
template <typename T>
T* allocate_uncleared_buffer(size_t count, const char* buffer) {
    T* memory = allocation_refused(buffer) ? nullptr : new (std::nothrow) T[count];
    if (memory == nullptr) throw AllocationFailure(buffer);
    return memory;
}

}  // namespace tsl
