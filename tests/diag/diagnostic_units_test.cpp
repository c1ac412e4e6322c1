/*
 * Feeds known pairs of shown and source colours to the diagnostic units and checks both the
 * figures they print and the picture they draw. Each measurement clears the unit, accumulates four
 * pixels, then reports while the console is captured. All units of a test draw into the same
 * picture, so its pixels have to be checked before the next measurement draws over them. Reports
 * may write files under relative names, which is why the fixture works inside a temporary folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "diag/diagnostic_unit.h"
#include "source/image_library_files.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

struct Pair {
    double shown[3];
    double source[3];
};

class DiagnosticMeasures : public test::QuietSettings {
protected:
    void SetUp() override {
        // The base is set up first and torn down last. The folder is a member and so outlives
        // TearDown, which has left it by the time it is destroyed.
        QuietSettings::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        picture_ = RgbPicture(2, 2);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        QuietSettings::TearDown();
    }

    // Feeds the pair to all four pixels and returns what the report printed.
    std::string measure(DiagnosticUnit& unit, const std::function<Pair(int, int)>& pair) {
        // Clearing first lets one unit be measured repeatedly without adding to earlier pixels.
        // Its totals stay in place after the report, and another unit may still use them.
        unit.clear();
        for (int16_t y = 0; y < 2; ++y) {
            for (int16_t x = 0; x < 2; ++x) {
                const Pair p = pair(x, y);
                unit.accumulate(&picture_, x, y, p.shown[0], p.shown[1], p.shown[2], p.source[0], p.source[1],
                                p.source[2]);
            }
        }
        test::ConsoleCapture console;
        unit.report(&picture_, image_library_files(), log());
        return console.out();
    }

    test::Rgb drawn(int x, int y) const {
        const uint8_t* at = picture_.at(x, y);
        return test::Rgb{at[0], at[1], at[2]};
    }

    test::TempDir folder_;
    std::filesystem::path previous_;
    RgbPicture picture_;
};

TEST_F(DiagnosticMeasures, IdenticalScreenGivesZerosAndAWhiteBiasImage) {
    const auto same = [](int, int) { return Pair{{0.2, 0.6, 0.9}, {0.2, 0.6, 0.9}}; };
    DiagnosticUnit_Bias bias(2, 2, 4, 2, grid_8bit, "bias.png");
    EXPECT_EQ(measure(bias, same), "Bias   = 0.000000 / 255 (0.0000%)\n");
    EXPECT_EQ(drawn(1, 1).blue, 255);
    EXPECT_EQ(drawn(1, 1).green, 255);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "bias.png"));
    DiagnosticUnit_Range range(2, 2, 4, 2, grid_8bit, "none");
    EXPECT_EQ(measure(range, same), "uRange = 0.000000 / 255 (0.0000%)\nlRange = 0.000000 / 255 (0.0000%)\n");
    DiagnosticUnit_LinERR lin(2, 2, 4, 2, grid_virtual, "linerrnv.png");
    EXPECT_EQ(measure(lin, same), "LinERR(virt) = 0.000000%\n");
    DiagnosticUnit_VecERR vec(2, 2, 4, 2, grid_8bit, "vecerr8b.png");
    EXPECT_EQ(measure(vec, same), "VecERR(8bit) = 0.000000%\n");
    DiagnosticUnit_SquERR square(2, 2, 4, 2, grid_8bit, "none");
    EXPECT_EQ(measure(square, same), "SquERR(8bit) = 0.00000000\n");
}

TEST_F(DiagnosticMeasures, UniformlyBrighterScreenShowsItsBiasInGreen) {
    // Two steps of 255 on every channel give a bias of exactly 2, and 2 / 255 is the 0.7843% in
    // the report.
    const double step = 2 / 255.0;
    const auto brighter = [step](int x, int) {
        const double v = x == 0 ? 0.1 : 0.8;  // a dark and a bright column
        return Pair{{v + step, v + step, v + step}, {v, v, v}};
    };
    DiagnosticUnit_Bias bias(2, 2, 4, 2, grid_8bit, "bias.png");
    EXPECT_EQ(measure(bias, brighter), "Bias   = 2.000000 / 255 (0.7843%)\n");
    EXPECT_EQ(drawn(0, 0).green, 255);
    EXPECT_EQ(drawn(0, 0).red, 0);
    DiagnosticUnit_Range range(2, 2, 4, 2, grid_8bit, "none");
    // With the bias of 2 taken off, every pixel's deviation of 2 leaves nothing. The range unit
    // keeps a plain pointer, so the bias unit has to live until the report is done.
    range.bias = &bias;  // the range is taken around the bias just reported
    const std::string out = measure(range, brighter);
    EXPECT_EQ(out.substr(0, 9), "uRange = ");
    // Subtracting the bias can leave a tiny rounding remainder, so the number is parsed and
    // compared with a tolerance instead of as text. It starts after the nine characters of the
    // label.
    EXPECT_NEAR(std::stod(out.substr(9)), 0.0, 1e-6);
    EXPECT_EQ(out.find("nRange"), std::string::npos);
}

TEST_F(DiagnosticMeasures, CancellingErrorsAreYellowAndOffsetsBlue) {
    DiagnosticUnit_Bias bias(2, 2, 4, 2, grid_8bit, "bias.png");
    measure(bias, [](int x, int) {
        // Red is two steps up and blue two steps down, so the pixel's errors sum to zero although
        // no pixel is right: yellow. The other column has only red too low, an offset that nothing
        // cancels: blue.
        if (x == 0) return Pair{{0.5 + 2 / 255.0, 0.5, 0.5 - 2 / 255.0}, {0.5, 0.5, 0.5}};
        return Pair{{0.4, 0.5, 0.5}, {0.5, 0.5, 0.5}};
    });
    EXPECT_EQ(drawn(0, 0).red, 255);
    EXPECT_EQ(drawn(0, 0).green, 255);
    EXPECT_EQ(drawn(0, 0).blue, 0);
    EXPECT_EQ(drawn(1, 0).blue, 255);
    EXPECT_EQ(drawn(1, 0).green, 0);
}

TEST_F(DiagnosticMeasures, ErrorImagesAndTheSquareRootOfTheTotal) {
    const auto tenth = [](int, int) { return Pair{{0.1, 0.5, 0.5}, {0.0, 0.5, 0.5}}; };
    DiagnosticUnit_LinERR lin(2, 2, 4, 2, grid_8bit, "linerr8b.png");
    measure(lin, tenth);
    // An error of 0.1 is 25.5 on the byte scale and is rounded up to 26. The same error drives red
    // to 255 in the VecERR image below.
    EXPECT_EQ(drawn(0, 1).red, 26);
    EXPECT_EQ(drawn(0, 1).green, 0);
    DiagnosticUnit_VecERR vec(2, 2, 4, 2, grid_8bit, "vecerr8b.png");
    measure(vec, tenth);
    EXPECT_EQ(drawn(0, 1).red, 255);
    DiagnosticUnit_SquERR square(2, 2, 4, 2, grid_virtual, "none");
    // Each pixel has a squared error of 1, so the total is 4; its root, 2, divided by the four
    // pixels gives 0.5.
    EXPECT_EQ(measure(square, [](int, int) { return Pair{{1, 0, 0}, {0, 0, 0}}; }), "SquERR(virt) = 0.50000000\n");
}

TEST_F(DiagnosticMeasures, RangeSeparatesBrightAndDarkAroundTheBias) {
    DiagnosticUnit_Range range(2, 2, 4, 2, grid_8bit, "none");
    const std::string out = measure(range, [](int x, int) {
        if (x == 0) return Pair{{0.2 - 1 / 255.0, 0.2, 0.2}, {0.2, 0.2, 0.2}};  // dark, darker by one step
        return Pair{{0.9 + 3 / 255.0, 0.9, 0.9}, {0.9, 0.9, 0.9}};              // bright, brighter by three
    });
    // No bias unit is attached, so deviations count from zero and are averaged over three
    // channels: 3 / 3 = 1 for the bright column and 1 / 3 for the dark one. The last figure is
    // their quotient, 1 / 0.333333 = 3.
    EXPECT_EQ(out,
              "uRange = 1.000000 / 255 (0.3922%)\n"
              "lRange = 0.333333 / 255 (0.1307%)\n"
              "nRange = 3.000000\n");
}

}  // namespace
}  // namespace tsl
