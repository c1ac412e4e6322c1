#include "reduce/slot_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tsl {
namespace {

// The register search runs side by side over the sixteen slots; it must pick
// exactly what the stepwise scan picks, ties, masks and free slots included.
// Random palettes at every depth, drawn from few levels so that ties and
// exact matches are common.
TEST(SlotWordSearch, AgreesWithTheStepwiseScanOnRandomPalettes) {
    std::mt19937 random(2026);
    for (int depth = 3; depth <= 5; ++depth) {
        const int top = (1 << depth) - 1;
        // the channels packed below the defined flag, red highest
        const WordLayout layout{2 * depth, depth, 0, static_cast<unsigned>(top)};
        for (int trial = 0; trial < 20000; ++trial) {
            std::vector<uint16_t> line(48);
            const int spread = 1 + static_cast<int>(random() % (top + 1));
            auto level = [&] { return static_cast<int>(random() % spread); };
            for (uint16_t& word : line) {
                word = random() % 4 == 0 ? 0
                                         : static_cast<uint16_t>(defined_flag | level() << layout.red_down |
                                                                 level() << layout.green_down |
                                                                 level() << layout.blue_down);
            }
            std::vector<int8_t> selectors(16);
            for (int8_t& selector : selectors) selector = static_cast<int8_t>(random() % 3);
            const unsigned masked = random() % 3 == 0 ? static_cast<unsigned>(random() & 0xFFFF) : 0u;
            const Levels wanted{level(), level(), random() % 8 == 0 ? top : level()};

            const SlotScan fast = scan_slot_words(line.data(), selectors.data(), masked, layout, wanted);
            const SlotScan stepwise = scan_slot_words_stepwise(line.data(), selectors.data(), masked, layout, wanted);
            ASSERT_EQ(fast.slot, stepwise.slot) << "depth " << depth << ", trial " << trial;
            ASSERT_EQ(fast.exact, stepwise.exact) << "depth " << depth << ", trial " << trial;
            ASSERT_EQ(fast.free_slot, stepwise.free_slot) << "depth " << depth << ", trial " << trial;
        }
    }
}

// The edges of the key range: the farthest colour of the deepest channels
// still counts as usable, and a line of nothing usable gives slot 0.
TEST(SlotWordSearch, FarthestColourAndNothingUsable) {
    const WordLayout layout{10, 5, 0, 31};  // five bits a channel, the deepest there is
    std::vector<uint16_t> line(16, 0);
    const std::vector<int8_t> selectors(16, 0);
    line[5] = defined_flag | 31 << 10 | 31 << 5 | 31;
    SlotScan scan = scan_slot_words(line.data(), selectors.data(), 0, layout, Levels{0, 0, 0});
    EXPECT_EQ(scan.slot, 5);
    EXPECT_FALSE(scan.exact);
    EXPECT_EQ(scan.free_slot, 0);

    scan = scan_slot_words(line.data(), selectors.data(), 1u << 5, layout, Levels{0, 0, 0});
    EXPECT_EQ(scan.slot, 0);
    EXPECT_FALSE(scan.exact);
    EXPECT_EQ(scan.free_slot, 0);

    scan = scan_slot_words(line.data(), selectors.data(), 0xFFFFu & ~(1u << 5), layout, Levels{0, 0, 0});
    EXPECT_EQ(scan.slot, 5);
    EXPECT_EQ(scan.free_slot, -1);
}

// The remap search reuses a column's decoded candidates for the columns after
// it that select the same entries under the same mask; visited in serpentine
// order over random palettes, a table with runs and a mask that changes in
// the middle of a run, it must answer as the plain search every time.
TEST(SlotWordSearch, FinalPaletteSearchAnswersAsThePlainSearch) {
    std::mt19937 random(11);
    const int width = 40, height = 6, colours_per_line = 48;
    const WordLayout layout{4, 2, 0, 3};  // two bits a channel: many ties
    std::vector<uint16_t> palettes(static_cast<size_t>(height) * colours_per_line);
    for (uint16_t& word : palettes) {
        word = random() % 5 == 0 ? 0 : static_cast<uint16_t>(defined_flag | (random() & 0x3F));
    }
    std::vector<int8_t> pct(static_cast<size_t>(width) * 16);
    for (int s = 0; s < 16; ++s) pct[s] = static_cast<int8_t>(random() % 3);
    for (int x = 1; x < width; ++x) {
        std::copy_n(&pct[(x - 1) * 16], 16, &pct[x * 16]);
        if (random() % 4 == 0) pct[x * 16 + random() % 16] = static_cast<int8_t>(random() % 3);
    }
    std::vector<uint16_t> dpt(width, 0);
    for (int x = 20; x < 30; ++x) dpt[x] = 0x0F0F;

    CachedSlotSearch search(palettes.data(), colours_per_line, pct.data(), dpt.data(), width, layout);
    for (int y = 0; y < height; ++y) {
        for (int n = 0; n < width; ++n) {
            const int x = y % 2 == 0 ? n : width - 1 - n;
            const Levels wanted{static_cast<int>(random() % 4), static_cast<int>(random() % 4),
                                static_cast<int>(random() % 4)};
            const SlotScan cached = search.nearest(x, y, wanted);
            const SlotScan plain = scan_slot_words_stepwise(&palettes[static_cast<size_t>(y) * colours_per_line],
                                                            &pct[x * 16], dpt[x], layout, wanted);
            ASSERT_EQ(cached.slot, plain.slot) << x << "," << y;
            ASSERT_EQ(cached.exact, plain.exact) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace tsl
