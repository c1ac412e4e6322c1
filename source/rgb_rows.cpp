#include "source/rgb_rows.h"

namespace tsl {

namespace {

bool plain_colour(FIBITMAP* bitmap, int width, int height) {
    if (bitmap == nullptr || !FreeImage_HasPixels(bitmap) || FreeImage_GetImageType(bitmap) != FIT_BITMAP) return false;
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    return (bpp == 24 || bpp == 32) && FreeImage_GetWidth(bitmap) == static_cast<unsigned>(width) &&
           FreeImage_GetHeight(bitmap) == static_cast<unsigned>(height);
}

void copy_pixel_by_pixel(FIBITMAP* bitmap, int width, int height, uint8_t* rgb) {
    for (int y = 0; y < height; ++y) {
        const unsigned row = static_cast<unsigned>(height - 1 - y);  // the library stores bitmaps bottom-up
        for (int x = 0; x < width; ++x, rgb += 3) {
            RGBQUAD colour{};
            FreeImage_GetPixelColor(bitmap, static_cast<unsigned>(x), row, &colour);
            rgb[0] = colour.rgbRed;
            rgb[1] = colour.rgbGreen;
            rgb[2] = colour.rgbBlue;
        }
    }
}

}  // namespace

void copy_rgb_top_down(FIBITMAP* bitmap, int width, int height, uint8_t* rgb) {
    if (!plain_colour(bitmap, width, height)) {
        copy_pixel_by_pixel(bitmap, width, height, rgb);
        return;
    }
    const unsigned bytes_per_pixel = FreeImage_GetBPP(bitmap) / 8;
    for (int y = 0; y < height; ++y) {
        const BYTE* pixel = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x, rgb += 3, pixel += bytes_per_pixel) {
            rgb[0] = pixel[FI_RGBA_RED];
            rgb[1] = pixel[FI_RGBA_GREEN];
            rgb[2] = pixel[FI_RGBA_BLUE];
        }
    }
}

FIBITMAP* bitmap_from_rgb_top_down(const uint8_t* rgb, int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24, 0, 0, 0);
    if (bitmap == nullptr) return nullptr;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
        const uint8_t* in = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, line += 3, in += 3) {
            line[FI_RGBA_RED] = in[0];
            line[FI_RGBA_GREEN] = in[1];
            line[FI_RGBA_BLUE] = in[2];
        }
    }
    return bitmap;
}

}  // namespace tsl
