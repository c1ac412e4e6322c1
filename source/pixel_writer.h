#pragma once
// Sets pixels of a 24- or 32-bit bitmap through its scan lines, as
// FreeImage_SetPixelColor would, without a library call per pixel.

#include <FreeImage.h>

#include <cstdint>

namespace tsl {

class PixelWriter {
public:
    explicit PixelWriter(FIBITMAP* bitmap);
    // Row counts from the top of the picture; the library stores it bottom-up.
    void set(int x, int y_from_top, uint8_t red, uint8_t green, uint8_t blue) const;

private:
    FIBITMAP* bitmap_;
    BYTE* bits_ = nullptr;
    unsigned pitch_ = 0;
    unsigned bytes_per_pixel_ = 0;
    unsigned width_ = 0;
    unsigned height_ = 0;
};

}  // namespace tsl
