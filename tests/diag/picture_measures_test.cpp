/*
 * Checks PSNR, blurred PSNR and SSIM of small RGB pictures against figures worked out from their
 * definitions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diag/picture_measures.h"

namespace tsl {
namespace {

constexpr int width = 20;
constexpr int height = 12;

std::vector<uint8_t> uniform(uint8_t value) { return std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, value); }

TEST(PictureMeasures, UniformShiftGivesItsKnownFigures) {
    const PictureMeasures m = measure_picture(uniform(105), uniform(100), width, height, 1, 10);
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / 25.0);  // MSE 25
    EXPECT_NEAR(m.psnr, psnr, 1e-9);
    EXPECT_NEAR(m.blurred_psnr, psnr, 1e-9);  // a blur leaves a uniform shift as it is
    const double c1 = 0.01 * 255 * 0.01 * 255;
    // Flat pictures have no variance, so only the brightness term of SSIM is left: 21006.5 /
    // 21031.5, about 0.9988.
    EXPECT_NEAR(m.ssim, (2.0 * 105 * 100 + c1) / (105.0 * 105 + 100.0 * 100 + c1), 1e-12);
}

TEST(PictureMeasures, OnlyTheScoredRowsCount) {
    std::vector<uint8_t> shown = uniform(50);
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            shown[static_cast<size_t>(x) * 3 + c] = 0;                                     // row 0
            shown[(static_cast<size_t>(height - 1) * width + x) * 3 + c] = 255;            // the last row
        }
    }
    shown[(static_cast<size_t>(5) * width + 7) * 3] = 56;  // one red sample off by 6 on row 5
    // Rows 0 and 11 are badly wrong but not scored. The exact blurred figure also needs the blur
    // of rows 1 and 10 not to draw on them.
    const PictureMeasures m = measure_picture(shown, uniform(50), width, height, 1, height - 2);
    const double samples = 3.0 * width * (height - 2);
    // A single squared error of 36 is spread over 3 * 20 * 10 = 600 samples, about 60.3 dB.
    EXPECT_NEAR(m.psnr, 10.0 * std::log10(255.0 * 255.0 * samples / 36.0), 1e-9);
    // the blur spreads the error over 3 x 3 pixels: 9 errors of 6/9
    EXPECT_NEAR(m.blurred_psnr, 10.0 * std::log10(255.0 * 255.0 * samples / (9 * (6.0 / 9) * (6.0 / 9))), 1e-9);
    EXPECT_LT(m.ssim, 1.0);
    EXPECT_GT(m.ssim, 0.9);
}

TEST(PictureMeasures, StructureWithoutErrorScoresOne) {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>((i * 37) % 251);
    const PictureMeasures m = measure_picture(picture, picture, width, height, 1, height - 2);
    // Equal pictures have a mean squared error of zero, which makes the PSNR infinite.
    EXPECT_TRUE(std::isinf(m.psnr));
    EXPECT_NEAR(m.ssim, 1.0, 1e-12);
}

}  // namespace
}  // namespace tsl
