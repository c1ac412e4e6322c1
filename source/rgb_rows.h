#pragma once
// Reads a bitmap's pixels as top-down RGB bytes, as FreeImage_GetPixelColor
// gives them (black where it gives nothing), without a library call per
// pixel when the bitmap is plain 24- or 32-bit colour.

#include <FreeImage.h>

#include <cstdint>

namespace tsl {

// width * height * 3 bytes into `rgb`; row 0 is the top of the picture.
void copy_rgb_top_down(FIBITMAP* bitmap, int width, int height, uint8_t* rgb);

// A 24-bit bitmap of width * height top-down RGB bytes; nothing when the
// library cannot allocate it.
FIBITMAP* bitmap_from_rgb_top_down(const uint8_t* rgb, int width, int height);

}  // namespace tsl
