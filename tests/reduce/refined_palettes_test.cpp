/*
 * Reduces a noisy synthetic picture with the refining unit and judges the palettes by the error
 * that assign_pixels returns for whatever the palette buffer holds at that moment. The fixture
 * prepares the selector and mask tables; reduced() then builds a unit, runs it and hands it back,
 * so a test can change the palette or move the entries and measure again. The buffers belong to
 * the test.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "reduce/refined_palettes.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// Three palettes a line; register r switches from palette 0 to 1 to 2 at
// columns that depend on r, so entries have territories of different sizes.
class RefinedPalettes : public test::QuietSettings {
protected:
    void SetUp() override {
        QuietSettings::SetUp();
        pct_.assign(static_cast<size_t>(width_) * 16, 0);
        for (int x = 0; x < width_; ++x) {
            // For r = 5 the selector is -1 in columns 0 to 4, 0 in 5 to 20, 1 in 21 to 36 and 2
            // from 37 on.
            for (int r = 0; r < 16; ++r) pct_[static_cast<size_t>(x) * 16 + r] = static_cast<int8_t>(x < r ? -1 : (x < 16 + r ? 0 : (x < 32 + r ? 1 : 2)));
        }
        dpt_.assign(static_cast<size_t>(width_), 0);
    }

    std::unique_ptr<TSLImage> noisy_gradient() {
        std::mt19937 random(7);
        // All noise is drawn before the screen is made, so the picture does not depend on the
        // order in which make_screen asks for pixels.
        std::vector<test::Rgb> pixels(static_cast<size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                auto noise = [&random] { return static_cast<int>(random() % 60); };
                // Red can reach 252 + 59 and needs the cap. Blue stays between 65 and 187, so its
                // cast cannot wrap below zero.
                pixels[static_cast<size_t>(y) * width_ + x] =
                    test::Rgb{static_cast<uint8_t>(std::min(255, x * 4 + noise())), static_cast<uint8_t>(std::min(255, y * 9 + noise())),
                              static_cast<uint8_t>(std::min(255, 128 + noise() - x))};
            }
        }
        auto image = std::make_unique<TSLImage_std_sgl>("x", width_, height_, 4, 3, 0);
        auto filled = test::make_screen(width_, height_, 1, 4, [&](int x, int y) { return pixels[static_cast<size_t>(y) * width_ + x]; });
        image->source_picture = std::move(filled->source_picture);
        return image;
    }

    // The returned unit goes on using the palette's storage, so that vector must outlive it and
    // must not be reallocated.
    template <typename Unit>
    std::unique_ptr<Unit> reduced(TSLImage& image, std::vector<uint16_t>& palette, std::vector<uint8_t>& chunky) {
        auto unit = std::make_unique<Unit>(image, reduction_inputs(), 0);
        chunky.assign(static_cast<size_t>(width_) * height_, 0xEE);
        palette.assign(static_cast<size_t>(image.palettebuffer_words) + 4, 0);
        unit->reduce(chunky.data(), palette.data(), pct_.data(), dpt_.data());
        return unit;
    }

    int width_ = 64;
    int height_ = 12;
    std::vector<int8_t> pct_;
    std::vector<uint16_t> dpt_;
};

TEST_F(RefinedPalettes, EndWithLessWeightedErrorThanTheirSeed) {
    auto image = noisy_gradient();
    std::vector<uint16_t> seed, refined;
    std::vector<uint8_t> chunky, chunky4;
    reduced<ReduceUnit_4_SCAN_SUBDIVISION2>(*image, seed, chunky4);
    auto unit = reduced<ReduceUnit_7_REFINED>(*image, refined, chunky);
    const double refined_error = unit->assign_pixels();
    // Both buffers were sized from the same image, so the copy fits and leaves refined's storage
    // where the unit expects it. One unit then scores both palettes by the same measure.
    std::copy(seed.begin(), seed.end(), refined.begin());  // the unit works on this buffer
    const double seed_error = unit->assign_pixels();
    EXPECT_LT(refined_error, seed_error * 0.9);
}

TEST_F(RefinedPalettes, RoundsKeepTheBestPalettesSeen) {
    auto image = noisy_gradient();
    std::vector<uint16_t> palette;
    std::vector<uint8_t> chunky;
    auto unit = reduced<ReduceUnit_7_REFINED>(*image, palette, chunky);
    const double kept_error = unit->assign_pixels();
    // refinement stopped because one more move made the field no better
    unit->move_entries();
    EXPECT_GE(unit->assign_pixels(), kept_error);
}

TEST_F(RefinedPalettes, EntriesHoldLevelsOfTheDepthAndPixelsAvoidMaskedRegisters) {
    // One register is masked in each column: column 17 sets bit 1, so its pixels may not use
    // register 1.
    for (int x = 0; x < width_; ++x) dpt_[static_cast<size_t>(x)] = static_cast<uint16_t>(1u << (x % 16));
    auto image = noisy_gradient();
    std::vector<uint16_t> palette;
    std::vector<uint8_t> chunky;
    reduced<ReduceUnit_7_REFINED>(*image, palette, chunky);
    // Any bit outside the defined flag and the three channels' level bits makes an entry fail.
    const uint16_t allowed = static_cast<uint16_t>(defined_flag | image->channel_mask << (image->red_shift - 4) |
                                                   image->channel_mask << (image->green_shift - 4) |
                                                   image->channel_mask << (image->blue_shift - 4));
    for (size_t i = 0; i < static_cast<size_t>(image->palettebuffer_words); ++i) {
        EXPECT_EQ(palette[i] & ~allowed, 0) << i;
    }
    for (int y = 1; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            EXPECT_NE(chunky[static_cast<size_t>(y) * width_ + x], x % 16) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace tsl
