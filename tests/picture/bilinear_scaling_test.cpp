#include "picture/bilinear_scaling.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "source/image_io.h"
#include "source/rgb_rows.h"

namespace tsl {
namespace {

struct Scaling {
    int width, height, new_width, new_height;
};

// Shrinking and growing on either side, to the screen's size and from it,
// sizes that do not divide, one-pixel sides, and the same size.
const Scaling scalings[] = {
    {640, 400, 320, 200}, {600, 400, 320, 200}, {451, 300, 320, 200}, {512, 512, 320, 200},
    {4000, 30, 320, 200}, {160, 100, 320, 200}, {167, 345, 327, 144}, {309, 64, 320, 200},
    {320, 200, 320, 200}, {1, 1, 320, 200},     {320, 200, 1, 1},     {7, 300, 320, 3},
    {320, 200, 640, 401}, {333, 211, 290, 211}, {320, 150, 320, 200}, {320, 417, 320, 200},
};

// The picture scales to the same bytes as the image library's bilinear
// rescale of the same pixels, whichever pass runs first.
TEST(BilinearScaling, GivesTheImageLibrarysBytes) {
    std::mt19937 random(5);
    for (const Scaling& s : scalings) {
        Bitmap bitmap(FreeImage_Allocate(s.width, s.height, 24));
        ASSERT_TRUE(bitmap);
        std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
        for (size_t i = 0; i < rgb.size(); ++i) {
            // smooth ramps with sharp noise among them, so that the rounding shows
            rgb[i] = random() % 4 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(i / 3 % 251);
        }
        for (int y = 0; y < s.height; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap.get(), s.height - 1 - y);
            for (int x = 0; x < s.width; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * s.width + x) * 3];
                line[x * 3 + FI_RGBA_RED] = p[0];
                line[x * 3 + FI_RGBA_GREEN] = p[1];
                line[x * 3 + FI_RGBA_BLUE] = p[2];
            }
        }
        Bitmap scaled(FreeImage_Rescale(bitmap.get(), s.new_width, s.new_height, FILTER_BILINEAR));
        ASSERT_TRUE(scaled);
        std::vector<uint8_t> expected(static_cast<size_t>(s.new_width) * s.new_height * 3);
        copy_rgb_top_down(scaled.get(), s.new_width, s.new_height, expected.data());
        EXPECT_EQ(scale_bilinear(rgb, s.width, s.height, s.new_width, s.new_height), expected)
            << s.width << " x " << s.height << " -> " << s.new_width << " x " << s.new_height;
    }
}

}  // namespace
}  // namespace tsl
