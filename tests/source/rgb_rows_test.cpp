#include "source/rgb_rows.h"

#include <gtest/gtest.h>

#include <vector>

#include "source/image_io.h"

namespace tsl {
namespace {

// Whatever the bitmap, the rows must read as FreeImage_GetPixelColor reads
// them pixel by pixel, top row first.
std::vector<uint8_t> by_the_library(FIBITMAP* bitmap, int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RGBQUAD colour{};
            FreeImage_GetPixelColor(bitmap, static_cast<unsigned>(x), static_cast<unsigned>(height - 1 - y), &colour);
            rgb.insert(rgb.end(), {colour.rgbRed, colour.rgbGreen, colour.rgbBlue});
        }
    }
    return rgb;
}

Bitmap numbered_bitmap(int width, int height, int bpp) {
    Bitmap bitmap(FreeImage_Allocate(width, height, bpp, 0, 0, 0));
    const unsigned pitch = FreeImage_GetPitch(bitmap.get());
    BYTE* bits = FreeImage_GetBits(bitmap.get());
    for (unsigned i = 0; i < pitch * static_cast<unsigned>(height); ++i) bits[i] = static_cast<BYTE>(i * 7 + 3);
    return bitmap;
}

TEST(RgbRows, ReadAsTheLibraryReadsEachPixel) {
    image_io();
    struct Case {
        int bitmap_width, bitmap_height, bpp, width, height;
    };
    // 24 and 32 bits read directly (odd widths pad their rows); 8 and 16 bits,
    // and a bitmap of another size, go through the library
    const Case cases[] = {{5, 3, 24, 5, 3}, {4, 2, 32, 4, 2}, {3, 3, 8, 3, 3}, {3, 2, 16, 3, 2}, {6, 4, 24, 5, 3}};
    for (const Case& c : cases) {
        const Bitmap bitmap = numbered_bitmap(c.bitmap_width, c.bitmap_height, c.bpp);
        std::vector<uint8_t> rgb(static_cast<size_t>(c.width) * c.height * 3, 0xEE);
        copy_rgb_top_down(bitmap.get(), c.width, c.height, rgb.data());
        EXPECT_EQ(rgb, by_the_library(bitmap.get(), c.width, c.height)) << c.bpp << " bits, " << c.bitmap_width;
    }
    close_image_io();
}

}  // namespace
}  // namespace tsl
