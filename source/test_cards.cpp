#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "source/image_io.h"
#include "source/source_intake.h"
#include "base/lcg.h"

namespace tsl {

namespace {

constexpr int card_width = 320;
constexpr int card_height = 200;
constexpr uint32_t noise_seed = 12951;

// What the card is shown at: its native depth and field count.
struct CardScreen {
    int depth;
    int field_count;
};

using CardPixel = RGBQUAD (*)(const CardScreen& screen, int x, uint32_t& state);

RGBQUAD grey(unsigned value) {
    RGBQUAD colour{};
    colour.rgbRed = colour.rgbGreen = colour.rgbBlue = static_cast<BYTE>(value);
    return colour;
}

RGBQUAD plain_ramp(const CardScreen&, int x, uint32_t&) { return grey(static_cast<unsigned>(x) % 256); }

// The finest grey steps the fields together can show at the image's depth.
RGBQUAD quantised_ramp(const CardScreen& screen, int x, uint32_t&) {
    const int levels = combined_levels(screen.depth, screen.field_count);
    double q = std::floor(levels * (x / 320.0) + 0.5);
    if (q < 0) q = 0;
    if (q > levels) q = levels;
    const double f = q / levels;
    if (f <= 0.0) return grey(0);
    if (f >= 1.0) return grey(255);
    return grey(static_cast<unsigned>(std::floor(255 * f + 0.5)));
}

RGBQUAD noise(const CardScreen&, int, uint32_t& state) {
    RGBQUAD colour{};
    state = lcg_next(state);
    colour.rgbRed = static_cast<BYTE>(state >> 15);
    state = lcg_next(state);
    colour.rgbGreen = static_cast<BYTE>(state >> 15);
    state = lcg_next(state);
    colour.rgbBlue = static_cast<BYTE>(state >> 15);
    return colour;
}

CardPixel choose_card(int32_t card, Log& log) {
    switch (card) {
        case 0: return plain_ramp;
        case 1: return quantised_ramp;
        case 2: return noise;
        default:
            log.say("unknown testcard index (%d)\n", card);
            return plain_ramp;
    }
}

}  // namespace

Bitmap make_test_card(int32_t card, int depth, int field_count, Log& log) {
    image_io();
    Bitmap bitmap(FreeImage_Allocate(card_width, card_height, 24, 0, 0, 0));
    if (!bitmap) return bitmap;
    const CardPixel pixel = choose_card(card, log);
    const CardScreen screen{depth, field_count};
    uint32_t state = noise_seed;
    // Library row 199, the top row of the picture, is never written and stays black.
    for (int row = card_height - 2; row >= 0; --row) {
        for (int x = 0; x < card_width; ++x) {
            RGBQUAD colour = pixel(screen, x, state);
            FreeImage_SetPixelColor(bitmap.get(), static_cast<unsigned>(x), static_cast<unsigned>(row), &colour);
        }
    }
    return bitmap;
}

}  // namespace tsl
