/*
 * Turns pictures with 16-bit or floating-point samples into new 24-bit bitmaps. The sample type is
 * checked first, then each row is walked pixel by pixel: the type selects how a pixel is read,
 * each sample is rounded to a byte, and the three bytes are stored in the library's channel order.
 * The source bitmap is only read, and the caller owns the result.
 */
#include "source/deep_pixels.h"

#include <cmath>
#include <cstdint>

namespace tsl {

namespace {

// Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, and 129 gives 65662 /
// 65535 = 1. The largest sum, 16744192, fits easily in 32 bits.
uint8_t from_16_bits(uint16_t value) { return static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535); }

uint8_t from_float(float value) {
    // Written as a negation because comparisons with NaN are false; `value <= 0` would let NaN
    // reach the cast below.
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::floor(static_cast<double>(value) * 255.0 + 0.5));
}

// Reads pixel x of a scan line as three 8-bit channels.
bool read_pixel(FREE_IMAGE_TYPE type, const BYTE* line, unsigned x, uint8_t rgb[3]) {
    switch (type) {
        case FIT_UINT16: rgb[0] = rgb[1] = rgb[2] = from_16_bits(reinterpret_cast<const uint16_t*>(line)[x]); return true;
        case FIT_FLOAT: rgb[0] = rgb[1] = rgb[2] = from_float(reinterpret_cast<const float*>(line)[x]); return true;
        case FIT_RGB16: {
            const FIRGB16& p = reinterpret_cast<const FIRGB16*>(line)[x];
            rgb[0] = from_16_bits(p.red), rgb[1] = from_16_bits(p.green), rgb[2] = from_16_bits(p.blue);
            return true;
        }
        case FIT_RGBA16: {
            const FIRGBA16& p = reinterpret_cast<const FIRGBA16*>(line)[x];
            rgb[0] = from_16_bits(p.red), rgb[1] = from_16_bits(p.green), rgb[2] = from_16_bits(p.blue);
            return true;
        }
        case FIT_RGBF: {
            const FIRGBF& p = reinterpret_cast<const FIRGBF*>(line)[x];
            rgb[0] = from_float(p.red), rgb[1] = from_float(p.green), rgb[2] = from_float(p.blue);
            return true;
        }
        case FIT_RGBAF: {
            const FIRGBAF& p = reinterpret_cast<const FIRGBAF*>(line)[x];
            rgb[0] = from_float(p.red), rgb[1] = from_float(p.green), rgb[2] = from_float(p.blue);
            return true;
        }
        default: return false;
    }
}

// Must list the same types as read_pixel: its result is ignored in the loop below, so a type
// accepted only here would come out black.
bool is_reducible(FREE_IMAGE_TYPE type) {
    switch (type) {
        case FIT_UINT16: case FIT_FLOAT: case FIT_RGB16: case FIT_RGBA16: case FIT_RGBF: case FIT_RGBAF: return true;
        default: return false;
    }
}

}  // namespace

bool has_deep_pixels(FIBITMAP* bitmap) { return FreeImage_GetImageType(bitmap) != FIT_BITMAP; }

Bitmap reduce_to_24_bits(FIBITMAP* bitmap) {
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    if (!is_reducible(type)) return nullptr;
    Bitmap reduced(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
    if (!reduced) return nullptr;
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* in = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        BYTE* out = FreeImage_GetScanLine(reduced.get(), static_cast<int>(y));
        // Rows are padded to four bytes, so `out` is fetched anew for each row and not carried
        // over.
        for (unsigned x = 0; x < width; ++x, out += 3) {
            uint8_t rgb[3] = {0, 0, 0};
            read_pixel(type, in, x, rgb);
            out[FI_RGBA_RED] = rgb[0];
            out[FI_RGBA_GREEN] = rgb[1];
            out[FI_RGBA_BLUE] = rgb[2];
        }
    }
    return reduced;
}

}  // namespace tsl
