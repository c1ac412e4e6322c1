/*
 * Selects the part of a picture to use, adjusts its tone and resamples it to the screen size, as
 * three independent steps that the caller chains. A crop is a view into the source's pixels, so
 * the source must outlive it. Toning overwrites its picture, so a caller holding a read-only view
 * has to copy it first. Whatever the fit mode, resampling goes through scale_bilinear; the modes
 * differ in the part they pass and the size they ask for.
 */
#include "picture/framing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/conversion_options.h"
#include "picture/bilinear_scaling.h"

namespace tsl {

namespace {

// Rec. 709 weights of the grey a pixel's saturation spreads around.
constexpr double grey_red = 0.2126;
constexpr double grey_green = 0.7152;
constexpr double grey_blue = 0.0722;

// The tone steps are clamped here and not earlier, so a level that one step pushes outside 0 to 1
// can be brought back by a later one.
uint8_t to_byte(double value) {
    const double scaled = std::clamp(value, 0.0, 1.0) * 255.0;
    return static_cast<uint8_t>(std::floor(scaled + 0.5));
}

// The floor of 1 keeps very thin pictures legal for the scaler: 1000 x 1 at scale 0.32 would
// otherwise round to height 0.
int32_t scaled_length(int32_t length, double scale) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(length * scale)));
}

// The whole picture scaled to fit inside the screen, centred on black.
RgbPicture letterbox(const RgbView& source, int32_t width, int32_t height) {
    // The smaller ratio makes both sides fit. For 640 x 480 on 320 x 200 it is 0.4167, giving 267
    // x 200 with 26 black columns on the left and 27 on the right.
    const double scale =
        std::min(static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    // Rounding must not exceed the screen, or the row copies below would write outside it.
    const int32_t inner_width = std::min(width, scaled_length(source.width, scale));
    const int32_t inner_height = std::min(height, scaled_length(source.height, scale));
    const RgbPicture inner = scale_bilinear(source, inner_width, inner_height);
    RgbPicture screen(width, height);
    const int32_t left = (width - inner_width) / 2;
    const int32_t top = (height - inner_height) / 2;
    for (int32_t y = 0; y < inner_height; ++y) {
        std::memcpy(screen.at(left, top + y), inner.at(0, y), static_cast<size_t>(inner_width) * 3);
    }
    return screen;
}

// The largest centred part of the picture with the screen's shape, scaled
// to cover the screen.
RgbPicture fill(const RgbView& source, int32_t width, int32_t height) {
    // The larger ratio makes both sides cover. For 640 x 480 on 320 x 200 it is 0.5, so a 640 x
    // 400 part is used, starting 40 rows down.
    const double scale =
        std::max(static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    // The clamp keeps the part inside the source, as part_of requires, and at least one pixel
    // wide.
    const int32_t part_width = std::clamp<int32_t>(static_cast<int32_t>(std::lround(width / scale)), 1, source.width);
    const int32_t part_height =
        std::clamp<int32_t>(static_cast<int32_t>(std::lround(height / scale)), 1, source.height);
    const RgbView part = part_of(source, (source.width - part_width) / 2, (source.height - part_height) / 2,
                                 part_width, part_height);
    return scale_bilinear(part, width, height);
}

}  // namespace

std::optional<RgbView> crop_source(const RgbView& source, const Framing& framing, bool& fits) {
    fits = true;
    if (!framing.crop_given) return std::nullopt;
    // Summed in 64 bits, so a large offset plus a size cannot overflow and appear to fit.
    fits = int64_t{framing.crop_x} + framing.crop_width <= source.width &&
           int64_t{framing.crop_y} + framing.crop_height <= source.height;
    if (!fits) return std::nullopt;
    return part_of(source, framing.crop_x, framing.crop_y, framing.crop_width, framing.crop_height);
}

bool tone_is_neutral(const Framing& framing) {
    return framing.brightness == 0.0f && framing.contrast == 0.0f && framing.gamma == 1.0f &&
           framing.saturation == 1.0f;
}

bool adjust_tone(RgbPicture& source, const Framing& framing) {
    if (tone_is_neutral(framing)) return false;
    // gamma, then contrast around mid grey, then brightness: per channel
    double level[256];
    for (int v = 0; v < 256; ++v) {
        const double gamma_corrected = std::pow(v / 255.0, 1.0 / static_cast<double>(framing.gamma));
        // With contrast 0.5, gamma 1 and brightness 0, white gives 0.5 * 1.5 + 0.5 = 1.25 and
        // black gives -0.25; both stay unclamped in the table.
        level[v] = (gamma_corrected - 0.5) * (1.0 + static_cast<double>(framing.contrast)) + 0.5 +
                   static_cast<double>(framing.brightness);
    }
    const double saturation = framing.saturation;
    for (size_t at = 0; at + 2 < source.pixels.size(); at += 3) {
        uint8_t* pixel = &source.pixels[at];
        double red = level[pixel[0]];
        double green = level[pixel[1]];
        double blue = level[pixel[2]];
        if (saturation != 1.0) {
            // The weights sum to 1, so a pixel with equal channels stays as it is. Saturation 0
            // gives pure grey, and values above 1 push the channels further apart.
            const double grey = grey_red * red + grey_green * green + grey_blue * blue;
            red = grey + (red - grey) * saturation;
            green = grey + (green - grey) * saturation;
            blue = grey + (blue - grey) * saturation;
        }
        pixel[0] = to_byte(red);
        pixel[1] = to_byte(green);
        pixel[2] = to_byte(blue);
    }
    return true;
}

RgbPicture fit_to_screen(const RgbView& source, int32_t width, int32_t height, Fit mode) {
    if (mode == Fit::fit) return letterbox(source, width, height);
    if (mode == Fit::fill) return fill(source, width, height);
    return scale_bilinear(source, width, height);
}

}  // namespace tsl
