#pragma once
// Shared set-up of the fuzz targets: quiet console, a scratch folder, and a
// reader of the input's bytes as small numbers.

#include <cstddef>
#include <cstdint>

namespace tsl::fuzz {

// Sends standard output to /dev/null and moves into an empty scratch folder,
// once per process.
void quiet_scratch_process();

// Takes numbers from the front of the input; zeros once it is used up.
class InputBytes {
public:
    InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    // A number from low to high (inclusive).
    int in_range(int low, int high) { return low + byte() % (high - low + 1); }
    const uint8_t* rest() const { return data_ + position_; }
    size_t remaining() const { return size_ - position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace tsl::fuzz
