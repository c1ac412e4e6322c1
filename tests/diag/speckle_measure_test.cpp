#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diag/speckle_measure.h"

namespace tsl {
namespace {

constexpr int width = 16;
constexpr int height = 10;

struct Rgb {
    uint8_t red, green, blue;
};

std::vector<uint8_t> filled(Rgb colour) {
    std::vector<uint8_t> picture;
    for (int i = 0; i < width * height; ++i) picture.insert(picture.end(), {colour.red, colour.green, colour.blue});
    return picture;
}

void set(std::vector<uint8_t>& picture, int x, int y, Rgb colour) {
    uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = colour.red;
    p[1] = colour.green;
    p[2] = colour.blue;
}

constexpr Rgb sky{70, 100, 170};
constexpr int scored_pixels = width * (height - 2);

// Specks are counted by their hue: a pixel of another lightness but the
// sky's hue is no speck, a pure red or green one is, and so is a grey one
// on a saturated sky; the count is a share of the flat pixels.
TEST(SpeckleMeasure, CountsFlatPixelsOfAFarHueAsAShareOfTheFlatOnes) {
    std::vector<uint8_t> shown = filled(sky);
    set(shown, 3, 2, Rgb{35, 50, 85});      // darker, same hue
    set(shown, 5, 4, Rgb{255, 0, 0});       // red
    set(shown, 9, 6, Rgb{0, 255, 0});       // green
    set(shown, 12, 8, Rgb{120, 120, 120});  // grey
    EXPECT_NEAR(speckle_percentage(shown, filled(sky), width, height, 1, height - 2), 100.0 * 3 / scored_pixels, 1e-9);
}

// Where the source itself varies, its pixels are not flat and are not
// counted, whatever is shown there; rows outside the scored ones never count.
TEST(SpeckleMeasure, OnlyFlatScoredPixelsCount) {
    std::vector<uint8_t> source = filled(sky);
    std::vector<uint8_t> shown = filled(sky);
    for (int y = 0; y < height; ++y) set(source, 0, y, Rgb{255, 255, 255});  // a bright edge down column 0
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) set(shown, x, y, Rgb{255, 0, 0});  // every pixel shown red
    }
    // columns 0-2 see the bright column in their 5 x 5 square: not flat
    const double flat = (width - 3) * (height - 2);
    EXPECT_NEAR(speckle_percentage(shown, source, width, height, 1, height - 2), 100.0, 1e-9);
    set(shown, 8, 0, sky);  // row 0 is not scored: no change
    EXPECT_NEAR(speckle_percentage(shown, source, width, height, 1, height - 2), 100.0, 1e-9);
    for (int y = 1; y < height - 1; ++y) set(shown, 8, y, sky);  // one flat column right
    EXPECT_NEAR(speckle_percentage(shown, source, width, height, 1, height - 2), 100.0 * (flat - 8) / flat, 1e-9);
}

// The flat test is a standard deviation of luminance below 3: a gentle
// gradient is flat, a fine two-level pattern of 8 apart is not; a picture
// with no flat pixel scores 0.
TEST(SpeckleMeasure, FlatMeansALuminanceDeviationBelowThree) {
    std::vector<uint8_t> gradient = filled(sky), pattern = filled(sky);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t step = static_cast<uint8_t>(x);
            set(gradient, x, y, Rgb{static_cast<uint8_t>(70 + step), static_cast<uint8_t>(100 + step), 170});
            const uint8_t level = (x + y) % 2 ? 100 : 108;
            set(pattern, x, y, Rgb{level, level, level});
        }
    }
    const std::vector<uint8_t> red = filled(Rgb{255, 0, 0});
    EXPECT_NEAR(speckle_percentage(red, gradient, width, height, 1, height - 2), 100.0, 1e-9);
    EXPECT_EQ(speckle_percentage(red, pattern, width, height, 1, height - 2), 0.0);
}

}  // namespace
}  // namespace tsl
