// A view reads a decoder's buffer in place: rows bottom up with padding,
// channels in another order, read as the same picture a plain copy is.

#include <gtest/gtest.h>

#include <vector>

#include "picture/bilinear_scaling.h"
#include "picture/rgb_view.h"

namespace tsl {
namespace {

// A 5 x 3 picture of distinct bytes, and the same pixels stored bottom up
// in blue-green-red order, four bytes a pixel, each row padded by 3 bytes.
struct TwoLayouts {
    RgbPicture plain{5, 3};
    std::vector<uint8_t> stored = std::vector<uint8_t>(3 * (5 * 4 + 3), 0xEE);
    RgbView view;

    TwoLayouts() {
        const ptrdiff_t pitch = 5 * 4 + 3;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const auto red = static_cast<uint8_t>(10 * y + x), green = static_cast<uint8_t>(100 + red),
                           blue = static_cast<uint8_t>(200 - red);
                plain.set(x, y, red, green, blue);
                uint8_t* at = &stored[static_cast<size_t>((2 - y) * pitch + x * 4)];
                at[0] = blue, at[1] = green, at[2] = red;
            }
        }
        view.width = 5, view.height = 3;
        view.top_row = &stored[static_cast<size_t>(2 * pitch)];
        view.row_step = -pitch;
        view.pixel_step = 4;
        view.red = 2, view.green = 1, view.blue = 0;
    }
};

TEST(RgbView, ABottomUpPaddedBufferReadsAsThePlainPicture) {
    const TwoLayouts layouts;
    EXPECT_EQ(copy_of(layouts.view).pixels, layouts.plain.pixels);
    EXPECT_EQ(copy_of(part_of(layouts.view, 1, 1, 3, 2)).pixels,
              copy_of(part_of(view_of(layouts.plain), 1, 1, 3, 2)).pixels);
}

TEST(RgbView, ScalingReadsEitherLayoutAlike) {
    const TwoLayouts layouts;
    for (const auto& size : {std::pair{2, 2}, std::pair{9, 7}, std::pair{3, 5}}) {
        EXPECT_EQ(scale_bilinear(layouts.view, size.first, size.second).pixels,
                  scale_bilinear(view_of(layouts.plain), size.first, size.second).pixels)
            << size.first << " x " << size.second;
    }
}

}  // namespace
}  // namespace tsl
