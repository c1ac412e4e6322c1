/*
 * Draws a test picture by calling one chosen pixel function for each position, row by row and left
 * to right. A single generator state is passed through all these calls, so the noise card depends
 * on that order. The ramps ignore the state and use just the column, so their drawn rows are
 * identical.
 */
#include <cmath>
#include <cstdio>

#include "picture/test_cards.h"

#include "base/lcg.h"
#include "base/log.h"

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

struct Rgb {
    uint8_t red, green, blue;
};

using CardPixel = Rgb (*)(const CardScreen& screen, int x, uint32_t& state);

Rgb grey(unsigned value) {
    const auto level = static_cast<uint8_t>(value);
    return Rgb{level, level, level};
}

// Wraps after column 255, so columns 256 to 319 repeat greys 0 to 63.
Rgb plain_ramp(const CardScreen&, int x, uint32_t&) { return grey(static_cast<unsigned>(x) % 256); }

// The finest grey steps the fields together can show at the image's depth.
Rgb quantised_ramp(const CardScreen& screen, int x, uint32_t&) {
    const int levels = combined_levels(screen.depth, screen.field_count);
    // If there are 15 levels, column 160 gives floor(7.5 + 0.5) = 8, and 8/15 of 255 is grey 136.
    double q = std::floor(levels * (x / 320.0) + 0.5);
    if (q < 0) q = 0;
    if (q > levels) q = levels;
    const double f = q / levels;
    if (f <= 0.0) return grey(0);
    if (f >= 1.0) return grey(255);
    return grey(static_cast<unsigned>(std::floor(255 * f + 0.5)));
}

Rgb noise(const CardScreen&, int, uint32_t& state) {
    Rgb colour{};
    // Each channel takes its own generator step and keeps bits 15 to 22 of the state.
    state = lcg_next(state);
    colour.red = static_cast<uint8_t>(state >> 15);
    state = lcg_next(state);
    colour.green = static_cast<uint8_t>(state >> 15);
    state = lcg_next(state);
    colour.blue = static_cast<uint8_t>(state >> 15);
    return colour;
}

CardPixel choose_card(int32_t card, Log& log) {
    switch (card) {
        case 0: return plain_ramp;
        case 1: return quantised_ramp;
        case 2: return noise;
        default:
            // An unknown index is logged but still yields a picture.
            log.say("unknown testcard index (%d)\n", card);
            return plain_ramp;
    }
}

}  // namespace

RgbPicture make_test_card(int32_t card, int depth, int field_count, Log& log) {
    RgbPicture picture(card_width, card_height);
    const CardPixel pixel = choose_card(card, log);
    const CardScreen screen{depth, field_count};
    // Starting from the same seed on each call makes the noise repeatable.
    uint32_t state = noise_seed;
    // The top row is never written and stays black.
    for (int y = 1; y < card_height; ++y) {
        for (int x = 0; x < card_width; ++x) {
            const Rgb colour = pixel(screen, x, state);
            picture.set(x, y, colour.red, colour.green, colour.blue);
        }
    }
    return picture;
}

}  // namespace tsl
