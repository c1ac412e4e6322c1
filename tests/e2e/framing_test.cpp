// Framing and tone from the command line, as a user runs them: neutral
// values give the default bytes, a fitted picture gets its black bars, and
// a crop outside the picture fails that task with its message.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_tsl5;
using test::run_tslview;

TEST(Framing, NeutralValuesGiveTheDefaultBytes) {
    test::TempDir dir;
    const std::string source = test::data_file("coffee.jpg");
    ASSERT_EQ(run_tsl5({"-q", source, "-o", "plain.TSL"}, dir.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "--fit", "stretch", "--brightness", "0", "--contrast", "0", "--saturation", "1",
                        "--gamma", "1", source, "-o", "neutral.TSL"},
                       dir.path())
                  .status,
              0);
    EXPECT_EQ(test::read_bytes(dir / "plain.TSL"), test::read_bytes(dir / "neutral.TSL"));
}

TEST(Framing, AFittedPictureHasBlackBarsAtItsSides) {
    test::TempDir dir;
    // 600 x 400 into 320 x 200: 300 x 200 and a bar of 10 columns each side
    ASSERT_EQ(run_tsl5({"-q", "-f", "1", "--fit", "fit", test::data_file("coffee.jpg"), "-o", "fit.TSL"}, dir.path())
                  .status,
              0);
    ASSERT_EQ(run_tslview({"-q", "fit.TSL"}, dir.path()).status, 0);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = test::read_rgb_png(dir / "fit.png", width, height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 200);
    size_t coloured_in_bars = 0, coloured_inside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const bool coloured = pixel[0] + pixel[1] + pixel[2] > 0;
            if (x < 8 || x >= width - 8) coloured_in_bars += coloured;
            else coloured_inside += coloured;
        }
    }
    EXPECT_EQ(coloured_in_bars, 0u);
    EXPECT_GT(coloured_inside, 50000u);
}

TEST(Framing, ACropOutsideThePictureFailsThatTask) {
    test::TempDir dir;
    const auto run = run_tsl5({"-q", "--crop", "601x10+0+0", test::data_file("coffee.jpg"), "-o", "crop.TSL"},
                              dir.path());
    EXPECT_EQ(run.out,
              "error - crop 601x10+0+0 lies outside the 600 x 400 picture\n"
              "error reading source image!\n"
              "error - press any key...\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "crop.TSL"));
    const auto inside = run_tsl5({"-q", "--crop", "600x10+0+390", test::data_file("coffee.jpg"), "-o", "crop.TSL"},
                                 dir.path());
    EXPECT_EQ(inside.status, 0) << inside.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "crop.TSL"));
}

}  // namespace
}  // namespace tsl
