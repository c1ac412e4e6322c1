#pragma once
// A picture's pixels where they already lie: a decoder's buffer, read in
// place whatever its row order, padding and channel order, so that a large
// picture is not copied before it is brought to the screen's size.

#include <cstddef>
#include <cstdint>

#include "picture/rgb_picture.h"

namespace tsl {

struct RgbView {
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* top_row = nullptr;  // the first byte of the picture's top row
    ptrdiff_t row_step = 0;            // bytes from a row to the one below it (negative when stored bottom up)
    int pixel_step = 3;                // bytes from a pixel to the next
    int red = 0, green = 1, blue = 2;  // each channel's byte within a pixel

    bool empty() const { return top_row == nullptr || width <= 0 || height <= 0; }
    const uint8_t* pixel(int x, int y) const { return top_row + y * row_step + static_cast<ptrdiff_t>(x) * pixel_step; }
};

// The whole of a picture.
RgbView view_of(const RgbPicture& picture);

// The rectangle (left, top) + width x height of a view, which must lie inside it.
RgbView part_of(const RgbView& view, int32_t left, int32_t top, int32_t width, int32_t height);

// The view's pixels as a picture of their own.
RgbPicture copy_of(const RgbView& view);

}  // namespace tsl
