/*
 * Tests the reductions that give pixels their slots directly, from the smallest part up. First the
 * slot search runs on a palette line filled by hand, then come the two visiting orders, for
 * columns and for pixel numbers. After that a whole field is reduced with each of the methods 0,
 * 1, 2 and 4, and finally the choice of unit by method number is checked.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tables/line_tables.h"
#include "base/settings.h"
#include "reduce/direct_sampling.h"
#include "reduce/refined_palettes.h"
#include "source/image_io.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "units/error_unit.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class SlotSearch : public test::QuietSettings {
protected:
    void SetUp() override {
        image_ = test::make_screen(4, 3, 1, 4, [](int, int) { return test::Rgb{0, 0, 0}; });
        unit_ = std::make_unique<ReduceUnit_DIRECT_SAMPLING_probe>(*image_, reduction_inputs());
        palette_.assign(3 * 48 + 4, 0);
        pct_.assign(4 * 16, 0);
        for (int x = 0; x < 4; ++x)
            for (int r = 0; r < 16; ++r) pct_[x * 16 + r] = static_cast<int8_t>(r % 3);
        unit_->palettebuffer = palette_.data();
        unit_->pct_table = pct_.data();
    }

    // A unit of the direct family that the tests can drive slot by slot.
    struct ReduceUnit_DIRECT_SAMPLING_probe : ReduceUnit_DIRECT_SAMPLING {
        ReduceUnit_DIRECT_SAMPLING_probe(TSLImage& image, const ReductionInputs& inputs)
            : ReduceUnit_DIRECT_SAMPLING(image, inputs, 0) {}
        // Does nothing, so the palette holds just what a test defined or claimed.
        void build_palettes() override {}
    };

    // Puts a colour into the entry that slot s shows on line 1.
    void define(int slot, Levels levels) { palette_[48 + (slot % 3) * 16 + slot] = unit_->compose_word(levels); }

    // Declared before unit_, so it is destroyed after the unit that was built over it.
    std::unique_ptr<TSLImage> image_;
    std::unique_ptr<ReduceUnit_DIRECT_SAMPLING_probe> unit_;
    std::vector<uint16_t> palette_;
    std::vector<int8_t> pct_;
};

// Slots 0 to 8 are still free, yet the claim has to find the match in slot 9 first; taking slot 0
// would store the same colour twice.
TEST_F(SlotSearch, ExactMatchWinsEvenOverALowerFreeSlot) {
    define(9, {3, 4, 5});
    define(12, {3, 4, 6});
    EXPECT_EQ(unit_->claim_slot(0, 1, {3, 4, 5}), 9);
    EXPECT_EQ(unit_->nearest_slot(0, 1, {3, 4, 5}), 9);
}

// Slots 4 and 11 both lie one red level from the target, so the tie goes to 11. Slot 13 is two
// blue levels off, and distances are squared, which makes 4.
TEST_F(SlotSearch, TiesKeepTheHigherSlot) {
    define(4, {2, 2, 2});
    define(11, {4, 2, 2});
    EXPECT_EQ(unit_->nearest_slot(0, 1, {3, 2, 2}), 11);
    define(13, {3, 2, 0});
    EXPECT_EQ(unit_->nearest_slot(0, 1, {3, 2, 2}), 11);  // distance 4 is farther than 1
}

// Slot 1 reads palette 1, so the claim lands in word 48 + 16 + 1 with the value 0xF80E. The second
// claim finds that colour and returns slot 1 again instead of using up slot 2.
TEST_F(SlotSearch, ClaimTakesTheLowestFreeSlotAndWritesTheLevels) {
    define(0, {1, 1, 1});
    EXPECT_EQ(unit_->claim_slot(2, 1, {15, 0, 7}), 1);
    EXPECT_EQ(palette_[48 + 16 + 1], 0x8000 | 15 << 11 | 0 << 6 | 7 << 1);
    EXPECT_EQ(unit_->claim_slot(2, 1, {15, 0, 7}), 1);
}

// With nothing defined, the nearest search falls back to slot 0. Once red runs from 0 to 15 over
// the slots, none is free, and a claim for {7, 1, 0} settles for slot 7 at distance 1.
TEST_F(SlotSearch, AllDefinedGivesTheNearestAndFreeEntriesAreNeverChosenByNearest) {
    EXPECT_EQ(unit_->nearest_slot(0, 1, {3, 3, 3}), 0);
    for (int s = 0; s < 16; ++s) define(s, {s % 16, 0, 0});
    EXPECT_EQ(unit_->claim_slot(0, 1, {7, 1, 0}), 7);
    EXPECT_EQ(palette_[48 + 0 * 16 + 7], 0);  // slot 7 reads palette 1 (7 % 3), nothing overwritten
}

TEST_F(SlotSearch, MaskedSlotsAreSkippedAndAFullMaskGivesSlotZero) {
    // Column 0 hides all slots; 0x0003 hides slots 0 and 1 of column 1, which makes slot 2 the
    // lowest free one.
    std::vector<uint16_t> dpt = {0xFFFF, 0x0003, 0, 0};
    unit_->dpt_table = dpt.data();
    EXPECT_EQ(unit_->claim_slot(0, 1, {5, 5, 5}), 0);
    EXPECT_EQ(palette_[48], 0);  // nothing claimed under a full mask
    EXPECT_EQ(unit_->claim_slot(1, 1, {5, 5, 5}), 2);
}

TEST(SubdivisionOrder, StartsNearTheMiddleAndCoversEveryColumnOnce) {
    const std::vector<int> order = subdivision_order(320);
    // These ten are the multiples of 32 below 320: first the odd ones, 32 to 288, then the
    // multiples of 64, each group in a scattered order.
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 10),
              (std::vector<int>{160, 32, 288, 224, 96, 192, 64, 0, 256, 128}));
    // Only the two sizes together prove the rule: the set shows 320 different columns, the vector
    // that none is repeated.
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 320u);
    EXPECT_EQ(order.size(), 320u);
    const std::vector<int> w255 = subdivision_order(255);
    EXPECT_EQ(std::vector<int>(w255.begin(), w255.begin() + 4), (std::vector<int>{0, 128, 64, 192}));
    EXPECT_EQ(subdivision_order(2), (std::vector<int>{1, 0}));
}

TEST(LcgOrder, VisitsEveryPixelNumberOnce) {
    uint64_t modulus = lcg_order_modulus(4);
    uint64_t q = lcg_order_start(4);
    std::vector<uint64_t> visited;
    for (uint64_t n = 0; n < modulus; ++n, q = lcg_order_next(q, modulus)) visited.push_back(q);
    // With modulus 8 each number is the one before plus 3, modulo 8: 3, 6, 9 - 8 = 1, and so on
    // until 0 completes the round.
    EXPECT_EQ(visited, (std::vector<uint64_t>{3, 6, 1, 4, 7, 2, 5, 0}));

    modulus = lcg_order_modulus(64000);
    EXPECT_EQ(modulus, 65536u);
    q = lcg_order_start(64000);
    EXPECT_EQ(q, 32001u);
    std::vector<std::pair<int, int>> first;
    for (int n = 0; first.size() < 6; ++n, q = lcg_order_next(q, modulus)) {
        const int y = static_cast<int>(q / 320);
        // The modulus exceeds the 64000 pixels, so numbers from 64000 up fall on rows past 199 and
        // are skipped, as is row 0.
        if (y != 0 && y < 200) first.emplace_back(static_cast<int>(q % 320), y);
    }
    EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{1, 100}, {300, 120}, {151, 7}, {66, 169}, {173, 196}, {152, 89}}));
    EXPECT_EQ(lcg_order_modulus(int64_t{1} << 30), uint64_t{1} << 31);
}

// A whole field reduced by each direct method on a small noisy picture.
class DirectMethod : public test::QuietSettings, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        QuietSettings::SetUp();
        settings().reduction.method = static_cast<Method>(GetParam());
    }

    static test::Rgb noise(int x, int y) {
        return {static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * y * 5), static_cast<uint8_t>(y * 23)};
    }

    struct Result {
        std::vector<uint8_t> chunky;
        std::vector<uint16_t> palette;
    };

    // Goes through the conversion's own steps for field 0: the error unit has to exist and have
    // begun the field before the field is reduced. The result owns its buffers and outlives the
    // image.
    Result reduce_once() {
        auto image = test::make_screen(32, 6, 2, 4, noise);
        Conversion conversion = conversion_of(*image);
        conversion.create_error_unit();
        conversion.error_unit->begin_field(0);
        Result result{std::vector<uint8_t>(32 * 6, 0xEE), std::vector<uint16_t>(image->palettebuffer_words, 0)};
        conversion.reduce_field(result.chunky.data(), result.palette.data(), 0);
        return result;
    }
};

TEST_P(DirectMethod, EveryPixelGetsASlotAndRowZeroIsUntouched) {
    std::vector<int8_t> pct(32 * 16);
    // Register r shows the line above left of column r, then moves on a palette when x + r reaches
    // 16 and 32; at x = 31, r = 15 that is 46 / 16 = 2.
    for (int x = 0; x < 32; ++x)
        for (int r = 0; r < 16; ++r) pct[x * 16 + r] = static_cast<int8_t>(x < r ? -1 : (x + r) / 16);
    settings().layout.pct_table = pct.data();
    const Result first = reduce_once();
    for (int x = 0; x < 32; ++x) EXPECT_EQ(first.chunky[x], 0xEE);
    for (size_t i = 32; i < first.chunky.size(); ++i) EXPECT_LT(first.chunky[i], 16) << i;
    int defined = 0;
    for (uint16_t word : first.palette) {
        if (word == 0) continue;
        EXPECT_TRUE(word & 0x8000);
        EXPECT_EQ(word & 0x0421, 0);  // the low bit of every 5-bit field is clear at depth 4
        ++defined;
    }
    EXPECT_GT(defined, 16);
    // A second run on a fresh image has to give the same bytes, so no state may leak from one run
    // to the next.
    const Result second = reduce_once();
    EXPECT_EQ(first.chunky, second.chunky);
    EXPECT_EQ(first.palette, second.palette);
}

INSTANTIATE_TEST_SUITE_P(Methods, DirectMethod, testing::Values(0, 1, 2, 4),
                         [](const testing::TestParamInfo<DirectMethod::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, "method " + std::to_string(p));
                         });

using ReduceUnitFactory = test::QuietSettings;

TEST_F(ReduceUnitFactory, MethodsOutsideTheTableMakeTheSimpleUnit) {
    auto image = test::make_screen(16, 2, 1, 4, [](int, int) { return test::Rgb{1, 2, 3}; });
    Conversion conversion = conversion_of(*image);
    // Neither number has a unit of its own, and both have to end in the simple one rather than in
    // a null pointer.
    for (int method : {8, -1}) {
        settings().reduction.method = static_cast<Method>(method);
        conversion.create_reduce_unit(0);
        EXPECT_NE(dynamic_cast<ReduceUnit_0_SIMPLE*>(conversion.reduce_unit.get()), nullptr) << method;
    }
    settings().reduction.method = Method::scan_subdivision_refined;
    conversion.create_reduce_unit(0);
    EXPECT_NE(dynamic_cast<ReduceUnit_4_SCAN_SUBDIVISION2*>(conversion.reduce_unit.get()), nullptr);
    settings().reduction.method = Method::for_the_eye;
    conversion.create_reduce_unit(0);
    EXPECT_NE(dynamic_cast<ReduceUnit_7_REFINED*>(conversion.reduce_unit.get()), nullptr);
}

}  // namespace
}  // namespace tsl
