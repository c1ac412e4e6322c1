#pragma once
// Pictures of more than 8 bits a channel (16-bit greyscale and RGB(A),
// floating-point greyscale and RGB(A)) brought to 24-bit RGB.

#include "source/bitmap.h"

namespace tsl {

// True for the image types that reduce_to_24_bits takes: every type but the
// library's standard bitmaps.
bool has_deep_pixels(FIBITMAP* bitmap);

// Every channel rounded to the nearest of 256 levels (16-bit v becomes
// (255 v + 32767) / 65535; a float, clamped to 0..1, floor(255 f + 0.5));
// greyscale is spread to the three channels, alpha is dropped. Nothing for a
// type it does not know (complex numbers, 32-bit integers).
Bitmap reduce_to_24_bits(FIBITMAP* bitmap);

}  // namespace tsl
