/*
 * Checks the mask that gives each pixel one byte, lower where the pixel differs from its
 * neighbours, and the weight formula that such a byte feeds. The screen tests build a small
 * picture from a colour function, change settings first where needed, run
 * create_perception_filter() and read pfm_mask at y * width + x. The other two call the mask and
 * weight functions directly. A mask file named in the settings replaces the internal mask. If it
 * cannot be used, a flat picture's 253 shows that the internal mask was taken instead.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "image/perception_mask.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class PerceptionMask : public test::QuietSettings {
protected:

    // The preview's grey at (x, y).
    static uint8_t preview(const TSLImage& image, int x, int y) { return image.work_picture.at(x, y)[1]; }
};

TEST_F(PerceptionMask, UniformPictureGives253EverywhereWithItsPreview) {
    settings().reduction.pfm_influence = 1.0f;
    auto image = test::make_screen(5, 4, 1, 4, [](int, int) { return test::Rgb{90, 20, 200}; });
    // The preview is read from work_picture, so it gets the screen's 5 by 4 size before the filter
    // runs.
    image->work_picture = RgbPicture(5, 4);
    conversion_of(*image).create_perception_filter();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(image->pfm_mask[i], 253) << i;
    EXPECT_EQ(preview(*image, 0, 0), 253);
    EXPECT_EQ(preview(*image, 4, 3), 253);
}

TEST_F(PerceptionMask, BusyPixelsWeighLessThanFlatOnes) {
    // One bright column at x = 3 on black. In row 2, pixel 3 differs on both sides, pixel 2 only
    // on its right, and pixel 0 has no differing neighbour, so the three bytes must rise in that
    // order.
    auto image = test::make_screen(6, 6, 1, 4, [](int x, int) { return test::Rgb{x == 3 ? uint8_t{255} : uint8_t{0}, 0, 0}; });
    conversion_of(*image).create_perception_filter();
    EXPECT_EQ(image->pfm_mask[2 * 6 + 0], 253);
    EXPECT_LT(image->pfm_mask[2 * 6 + 3], 200);  // differs from both side neighbours
    EXPECT_LT(image->pfm_mask[2 * 6 + 2], 253);
    EXPECT_LT(image->pfm_mask[2 * 6 + 3], image->pfm_mask[2 * 6 + 2]);
}

// The whole-picture mask shares each pair's weight between its two pixels;
// every byte must still be what the pixel-by-pixel rule gives, borders and
// pictures too small to have inner pixels included.
TEST_F(PerceptionMask, WholePictureMaskEqualsThePixelRuleEverywhere) {
    std::mt19937 random(7);
    // The first three sizes have no inner pixel and 3 by 3 has exactly one, so the border handling
    // is tested apart from the inner loop.
    const int sizes[][2] = {{1, 1}, {2, 5}, {5, 2}, {3, 3}, {4, 7}, {17, 9}, {64, 40}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        for (int spread : {4, 256}) {  // near-flat and busy pictures
            std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
            // Samples run from 0 to spread - 1, and the fixed seed makes a failing picture come
            // back on the next run.
            for (uint8_t& sample : rgb) sample = static_cast<uint8_t>(random() % spread);
            std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
            internal_mask(rgb.data(), width, height, mask.data());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(mask[static_cast<size_t>(y) * width + x], internal_mask_byte(rgb.data(), width, height, x, y))
                        << width << "x" << height << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PerceptionMask, WeightFormula) {
    EXPECT_EQ(perception_weight(255, 1.0f, 1.0f), 1.0f);
    // A mask byte of 0 would give weight 0 at full strength; the third argument of 0.5 lets it
    // pull the weight only halfway down from 1.
    EXPECT_EQ(perception_weight(0, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(perception_weight(0, 0.0f, 1.0f), 1.0f);  // gamma 0: no effect
    EXPECT_FLOAT_EQ(perception_weight(253, 1.0f, 1.0f), 253 / 255.0f);
}

TEST_F(PerceptionMask, UserMaskOfAnotherSizeIsRescaledAndItsRedChannelUsed) {
    test::TempDir folder;
    const std::string path = (folder / "mask.png").string();
    Bitmap picture(FreeImage_Allocate(2, 2, 24, 0, 0, 0));
    RGBQUAD colour{};
    // Red 77, green 200 and blue 0 all differ, so reading the wrong channel cannot pass. All four
    // pixels are alike, which keeps the expected value independent of how the rescaling blends
    // them.
    colour.rgbRed = 77;
    colour.rgbGreen = 200;
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x) FreeImage_SetPixelColor(picture.get(), x, y, &colour);
    ASSERT_TRUE(image_io().save_png(picture.get(), path));
    settings().reduction.pfm_source = path;
    auto image = test::make_screen(8, 4, 1, 4, [](int, int) { return test::Rgb{0, 0, 0}; });
    conversion_of(*image).create_perception_filter();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(image->pfm_mask[i], 77) << i;
}

TEST_F(PerceptionMask, UnreadableUserMaskWarnsAndFallsBackToTheInternalMask) {
    settings().reduction.pfm_source = "no-such-mask.png";
    auto image = test::make_screen(4, 4, 1, 4, [](int, int) { return test::Rgb{9, 9, 9}; });
    test::ConsoleCapture console;
    conversion_of(*image).create_perception_filter();
    EXPECT_NE(console.out().find("warning - could not read perception filter mask [no-such-mask.png] - using the "
                                 "internal mask\n"),
              std::string::npos);
    // Index 5 is pixel (1, 1) of the 4 by 4 picture, an inner one.
    EXPECT_EQ(image->pfm_mask[5], 253);
}

TEST_F(PerceptionMask, PalettisedUserMaskFallsBackToo) {
    test::TempDir folder;
    const std::string path = (folder / "palette.png").string();
    // Eight bits per pixel makes this a palettised PNG. The file exists and is saved properly, yet
    // it gets the same warning as a missing one.
    Bitmap picture(FreeImage_Allocate(4, 4, 8, 0, 0, 0));
    ASSERT_TRUE(image_io().save_png(picture.get(), path));
    settings().reduction.pfm_source = path;
    auto image = test::make_screen(4, 4, 1, 4, [](int, int) { return test::Rgb{9, 9, 9}; });
    test::ConsoleCapture console;
    conversion_of(*image).create_perception_filter();
    EXPECT_NE(console.out().find("warning - could not read perception filter mask"), std::string::npos);
    EXPECT_EQ(image->pfm_mask[0], 253);
}

}  // namespace
}  // namespace tsl
