/*
 * Crops a 24-bit picture, adjusts its tone and brings it to the screen size. Cropping and fitting
 * return new bitmaps that the caller owns, while the tone change rewrites the pixels it is given.
 * None of them frees its source. Fitting either stretches the picture, shrinks or enlarges it
 * whole onto a black screen, or cuts out a centred part and scales that.
 */
#include "source/framing.h"

#include <algorithm>
#include <cmath>

#include "base/conversion_options.h"

namespace tsl {

namespace {

// Rec. 709 weights of the grey a pixel's saturation spreads around.
constexpr double grey_red = 0.2126;
// The three weights sum to 1, so a pixel with equal channels is its own grey and saturation leaves
// it as it is.
constexpr double grey_green = 0.7152;
constexpr double grey_blue = 0.0722;

// Tone changes can push a channel outside 0..1, so it is clamped before the cast; 0.5 becomes
// floor(128.0) = 128.
uint8_t to_byte(double value) {
    const double scaled = std::clamp(value, 0.0, 1.0) * 255.0;
    return static_cast<uint8_t>(std::floor(scaled + 0.5));
}

// A copy of the rectangle (left, top) + width x height, counted from the
// top left corner.
Bitmap copy_rectangle(FIBITMAP* source, int32_t left, int32_t top, int32_t width, int32_t height) {
    // The library takes the right and bottom edges as exclusive coordinates, not a width and
    // height.
    return Bitmap(FreeImage_Copy(source, left, top, left + width, top + height));
}

// Never less than one pixel: a 4000 x 1 picture scaled by 0.2 would otherwise round to a height of
// 0.
int32_t scaled_length(int32_t length, double scale) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(length * scale)));
}

// The whole picture scaled to fit inside the screen, centred on black.
Bitmap letterbox(FIBITMAP* source, int32_t width, int32_t height) {
    const auto source_width = static_cast<int32_t>(FreeImage_GetWidth(source));
    const auto source_height = static_cast<int32_t>(FreeImage_GetHeight(source));
    // The smaller ratio lets both sides fit: 400 x 300 on an 800 x 480 screen gives min(2, 1.6) =
    // 1.6, so 640 x 480 with bars of 80 pixels left and right.
    const double scale = std::min(static_cast<double>(width) / source_width, static_cast<double>(height) / source_height);
    const int32_t inner_width = std::min(width, scaled_length(source_width, scale));
    const int32_t inner_height = std::min(height, scaled_length(source_height, scale));
    Bitmap inner(FreeImage_Rescale(source, inner_width, inner_height, FILTER_BILINEAR));
    Bitmap screen(FreeImage_Allocate(width, height, 24));
    if (!inner || !screen) return nullptr;
    for (unsigned y = 0; y < FreeImage_GetHeight(screen.get()); ++y) {
        std::fill_n(FreeImage_GetScanLine(screen.get(), static_cast<int>(y)), FreeImage_GetLine(screen.get()), 0);
    }
    // An odd leftover pixel goes to the right or bottom bar. An alpha above 255 makes the library
    // paste without blending.
    if (!FreeImage_Paste(screen.get(), inner.get(), (width - inner_width) / 2, (height - inner_height) / 2, 256)) {
        return nullptr;
    }
    return screen;
}

// The largest centred part of the picture with the screen's shape, scaled
// to cover the screen.
Bitmap fill(FIBITMAP* source, int32_t width, int32_t height) {
    const auto source_width = static_cast<int32_t>(FreeImage_GetWidth(source));
    const auto source_height = static_cast<int32_t>(FreeImage_GetHeight(source));
    // The larger ratio covers the screen: 400 x 300 for 800 x 480 gives max(2, 1.6) = 2, so the
    // part is 400 x 240, taken 30 rows from the top.
    const double scale = std::max(static_cast<double>(width) / source_width, static_cast<double>(height) / source_height);
    // Dividing by the scale turns screen lengths back into source pixels. The clamp keeps the part
    // inside the picture and at least one pixel wide when rounding would give 0.
    const int32_t part_width = std::clamp<int32_t>(static_cast<int32_t>(std::lround(width / scale)), 1, source_width);
    const int32_t part_height = std::clamp<int32_t>(static_cast<int32_t>(std::lround(height / scale)), 1, source_height);
    Bitmap part = copy_rectangle(source, (source_width - part_width) / 2, (source_height - part_height) / 2, part_width,
                                 part_height);
    if (!part) return nullptr;
    return Bitmap(FreeImage_Rescale(part.get(), width, height, FILTER_BILINEAR));
}

}  // namespace

Bitmap crop_source(FIBITMAP* source, const Framing& framing, bool& fits) {
    // Set before the early return, so that having no crop counts as fitting; the caller needs
    // `fits` to tell the two empty results apart.
    fits = true;
    if (!framing.crop_given) return nullptr;
    const auto width = static_cast<int64_t>(FreeImage_GetWidth(source));
    const auto height = static_cast<int64_t>(FreeImage_GetHeight(source));
    // Summed in 64 bits so that a large offset plus a large size cannot wrap round and pass. A
    // crop ending exactly at the edge fits.
    fits = int64_t{framing.crop_x} + framing.crop_width <= width &&
           int64_t{framing.crop_y} + framing.crop_height <= height;
    if (!fits) return nullptr;
    return copy_rectangle(source, framing.crop_x, framing.crop_y, framing.crop_width, framing.crop_height);
}

bool adjust_tone(FIBITMAP* source, const Framing& framing) {
    const bool neutral_levels = framing.brightness == 0.0f && framing.contrast == 0.0f && framing.gamma == 1.0f;
    if (neutral_levels && framing.saturation == 1.0f) return false;
    // gamma, then contrast around mid grey, then brightness: per channel
    double level[256];
    // These three steps depend only on a channel's own value, so 256 entries replace a pow per
    // sample. Entries stay unclamped and unrounded, so saturation works on the full values and
    // rounding happens once, in to_byte.
    for (int v = 0; v < 256; ++v) {
        // The exponent is the inverse, so a gamma above 1 brightens: 64 at gamma 2 becomes
        // sqrt(0.251) = 0.501, or byte 128.
        const double gamma_corrected = std::pow(v / 255.0, 1.0 / static_cast<double>(framing.gamma));
        level[v] = (gamma_corrected - 0.5) * (1.0 + static_cast<double>(framing.contrast)) + 0.5 +
                   static_cast<double>(framing.brightness);
    }
    const double saturation = framing.saturation;
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    for (unsigned y = 0; y < height; ++y) {
        BYTE* pixel = FreeImage_GetScanLine(source, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x, pixel += 3) {
            double red = level[pixel[FI_RGBA_RED]];
            double green = level[pixel[FI_RGBA_GREEN]];
            double blue = level[pixel[FI_RGBA_BLUE]];
            // Saturation mixes channels, so it cannot be in the table. At 0 each channel becomes
            // the grey; at 0.5 pure red (1, 0, 0) becomes about (0.606, 0.106, 0.106).
            if (saturation != 1.0) {
                const double grey = grey_red * red + grey_green * green + grey_blue * blue;
                red = grey + (red - grey) * saturation;
                green = grey + (green - grey) * saturation;
                blue = grey + (blue - grey) * saturation;
            }
            pixel[FI_RGBA_RED] = to_byte(red);
            pixel[FI_RGBA_GREEN] = to_byte(green);
            pixel[FI_RGBA_BLUE] = to_byte(blue);
        }
    }
    return true;
}

Bitmap fit_to_screen(FIBITMAP* source, int32_t width, int32_t height, Fit mode) {
    if (mode == Fit::fit) return letterbox(source, width, height);
    if (mode == Fit::fill) return fill(source, width, height);
    // Any other mode stretches, scaling each side by its own ratio, so the picture's shape may
    // change.
    return Bitmap(FreeImage_Rescale(source, width, height, FILTER_BILINEAR));
}

}  // namespace tsl
