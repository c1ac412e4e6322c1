#include "source/pixel_writer.h"

namespace tsl {

PixelWriter::PixelWriter(FIBITMAP* bitmap) : bitmap_(bitmap) {
    if (bitmap == nullptr || !FreeImage_HasPixels(bitmap)) return;
    const unsigned bpp = FreeImage_GetBPP(bitmap);
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP || (bpp != 24 && bpp != 32)) return;
    bits_ = FreeImage_GetBits(bitmap);
    pitch_ = FreeImage_GetPitch(bitmap);
    bytes_per_pixel_ = bpp / 8;
    width_ = FreeImage_GetWidth(bitmap);
    height_ = FreeImage_GetHeight(bitmap);
}

void PixelWriter::set(int x, int y_from_top, uint8_t red, uint8_t green, uint8_t blue) const {
    const unsigned row = height_ - 1 - static_cast<unsigned>(y_from_top);
    if (bits_ == nullptr) {
        RGBQUAD colour{};
        colour.rgbRed = red;
        colour.rgbGreen = green;
        colour.rgbBlue = blue;
        FreeImage_SetPixelColor(bitmap_, static_cast<unsigned>(x), row, &colour);
        return;
    }
    if (static_cast<unsigned>(x) >= width_ || row >= height_) return;
    BYTE* pixel = bits_ + static_cast<size_t>(row) * pitch_ + static_cast<size_t>(x) * bytes_per_pixel_;
    pixel[FI_RGBA_RED] = red;
    pixel[FI_RGBA_GREEN] = green;
    pixel[FI_RGBA_BLUE] = blue;
}

}  // namespace tsl
