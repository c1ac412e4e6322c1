#pragma once
// The source around a pixel, as the measures of flat parts read it: the
// 5 x 5 square's mean colour, rounded to bytes, and the standard deviation
// of its luminance (0.2126 R + 0.7152 G + 0.0722 B, on 0-255). The square
// repeats the picture's edge pixels.

#include <cstddef>
#include <cstdint>

namespace tsl {

struct Surroundings {
    uint8_t mean[3];
    double luminance_deviation;
};

// `rgb` holds `height` rows of `width` pixels, 3 bytes each, a row starting
// `stride` pixels after the one before.
Surroundings surroundings(const uint8_t* rgb, int width, int height, size_t stride, int x, int y);

}  // namespace tsl
