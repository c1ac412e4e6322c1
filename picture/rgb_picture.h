#pragma once
// A picture as plain data: width x height pixels, three bytes each (red,
// green, blue), rows top down. Everything between a decoded picture file and
// the screen's source, and every picture a conversion draws, is one of these.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl {

struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    RgbPicture() = default;
    // Black, width x height.
    RgbPicture(int32_t width, int32_t height)
        : width(width), height(height), pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {}

    bool empty() const { return pixels.empty(); }
    uint8_t* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    }
    void set(int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
        uint8_t* pixel = at(x, y);
        pixel[0] = red;
        pixel[1] = green;
        pixel[2] = blue;
    }
};

}  // namespace tsl
