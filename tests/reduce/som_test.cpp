/*
 * Trains the unit on a 16 x 2 picture with a ramp in red, and checks the neighbourhood table, the
 * untrained palette, the progress text and that runs repeat. Each call of train stores its two
 * settings before it builds a new image and unit, fills the caller's palette and returns the
 * console text, so one call serves tests of either result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/settings.h"
#include "reduce/reduceunit_som.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class SelfOrganisingMap : public test::QuietSettings {
protected:
    void SetUp() override {
        QuietSettings::SetUp();
        pct_.assign(16 * 16, 0);
    }

    std::string train(int depth, float breadth, std::vector<uint16_t>& palette) {
        settings().reduction.nn_depth = depth;
        settings().reduction.nn_breadth = breadth;
        auto image = std::make_unique<TSLImage_std_sgl>("x", 16, 2, 4, 1, 0);
        image->source_picture = std::move(
            test::make_screen(16, 2, 1, 4, [](int x, int) { return test::Rgb{static_cast<uint8_t>(x * 16), 90, 9}; })
                ->source_picture);
        ReduceUnit_5_SOM unit(*image, reduction_inputs(), 0);
        std::vector<uint8_t> chunky(32, 0);
        palette.assign(static_cast<size_t>(image->palettebuffer_words) + 4, 0);
        // The capture has to exist before reduce runs, or the progress text would be missed.
        test::ConsoleCapture console;
        unit.reduce(chunky.data(), palette.data(), pct_.data(), nullptr);
        return console.out();
    }

    std::vector<int8_t> pct_;
};

TEST_F(SelfOrganisingMap, NeighbourhoodAtTheFirstIteration) {
    float table[16];
    // The exponent grows evenly with distance, 0.4 a step here, so entry 15 is exp(-15 x 0.4) =
    // exp(-6).
    ReduceUnit_5_SOM::neighbourhood_for(10.0, table);
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[1], static_cast<float>(std::exp(-0.4)));
    EXPECT_EQ(table[15], static_cast<float>(std::exp(-6.0)));
}

TEST_F(SelfOrganisingMap, NoPresentationsLeaveTheGreyRamp) {
    std::vector<uint16_t> palette;
    train(2, 0.01f, palette);  // floor(32 x 0.01) = 0 pixels presented
    for (int s = 0; s < 16; ++s) {
        // The same level s goes into all three channels, which makes a grey: s = 15 gives 0xFBDE.
        EXPECT_EQ(palette[16 + s], 0x8000 | s << 11 | s << 6 | s << 1) << s;
    }
    EXPECT_EQ(palette[0], 0);  // line 0 is reached by no pixel
}

TEST_F(SelfOrganisingMap, ProgressLinesEveryHundredIterations) {
    std::vector<uint16_t> palette;
    const std::string deep = train(10, 0.5f, palette);
    size_t lines = 0;
    for (size_t at = deep.find("\riteration:"); at != std::string::npos; at = deep.find("\riteration:", at + 1)) ++lines;
    // Depth 10 means 1024 iterations, reported at 0, 100 and so on to 1000: eleven lines.
    EXPECT_EQ(lines, 11u);
    EXPECT_NE(deep.find("\riteration: 1000/ 1024, radius(0.076), alpha("), std::string::npos);
    EXPECT_EQ(deep.back(), '\n');

    const std::string shallow = train(1, 0.5f, palette);
    EXPECT_EQ(shallow.rfind("\riteration:    0/    2, radius(10.000), alpha(0.001250), sqerr:", 0), 0u);
    // The search starts at 1 to pass over the line at position 0; with two iterations no second
    // one may follow.
    EXPECT_EQ(shallow.find("\riteration:", 1), std::string::npos);
}

TEST_F(SelfOrganisingMap, TrainingIsRepeatable) {
    std::vector<uint16_t> first, second;
    train(4, 0.5f, first);
    train(4, 0.5f, second);
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace tsl
