/*
 * Checks a reduction that treats palette entries as bins, lists the bins each pixel could show and
 * takes references away step by step. The fixture owns the tables and output buffers and lends the
 * unit raw pointers, so sizes and masks have to be set before a unit is built. Some tests run
 * reduce() and read the result; one drives the steps by hand to compare running sums with a full
 * recomputation, and one runs an entire conversion.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "reduce/bin_balancer.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// One palette a line, every register on palette 0: pixel (x, y) can show the
// 16 entries of line y, bin y * 16 + slot, unless the DPT masks them.
class BinBalancer : public test::QuietSettings {
protected:
    // Sizes both tables from width_, so a test that changes width_ has to call SetUp() again
    // before it masks columns or builds a unit.
    void SetUp() override {
        QuietSettings::SetUp();
        pct_.assign(static_cast<size_t>(width_) * 16, 0);
        dpt_.assign(static_cast<size_t>(width_), 0);
    }

    std::unique_ptr<TSLImage> screen(const test::PixelSource& source) {
        auto image = std::make_unique<TSLImage_std_sgl>("x", width_, height_, 4, 1, 0);
        auto filled = test::make_screen(width_, height_, 1, 4, source);
        image->source_picture = std::move(filled->source_picture);
        return image;
    }

    // Builds a unit over `image` and runs the palette pass with the tables.
    std::unique_ptr<ReduceUnit_3_BIN_BALANCER> balanced(TSLImage& image, BalanceQuality quality) {
        // The buffers are refilled at each call: after two calls chunky_ and palette_ hold the
        // second run alone, while each returned unit still answers for its own bins and
        // candidates.
        auto unit = std::make_unique<ReduceUnit_3_BIN_BALANCER>(image, reduction_inputs(), 0, quality);
        chunky_.assign(static_cast<size_t>(width_) * height_, 0xEE);
        palette_.assign(static_cast<size_t>(image.palettebuffer_words) + 4, 0);
        unit->reduce(chunky_.data(), palette_.data(), pct_.data(), dpt_.data());
        return unit;
    }

    // Leaves only the given slots unmasked at column x.
    void allow_only(int x, std::initializer_list<int> slots) {
        // A set bit hides a slot, so the mask starts full and loses one bit per allowed slot: {9}
        // gives 0xFDFF, {5, 4} gives 0xFFCF.
        uint16_t mask = 0xFFFF;
        for (int s : slots) mask = static_cast<uint16_t>(mask & ~(1u << s));
        dpt_[static_cast<size_t>(x)] = mask;
    }

    void mask_all_but_column(int x, std::initializer_list<int> slots) {
        // Closes all columns before opening x; in the other order the loop would overwrite the
        // mask of x.
        for (int c = 0; c < width_; ++c) dpt_[static_cast<size_t>(c)] = 0xFFFF;
        allow_only(x, slots);
    }

    int width_ = 16;
    int height_ = 2;
    std::vector<int8_t> pct_;
    std::vector<uint16_t> dpt_;
    std::vector<uint8_t> chunky_;
    std::vector<uint16_t> palette_;
};

// The constructor alone prints the line, as reduce() is not called. The second number is the first
// times the height: 48 * 200 = 9600.
TEST_F(BinBalancer, AnnouncesItsSizeWhateverTheSettings) {
    auto image = std::make_unique<TSLImage_std_dual>("x", 320, 200, 4, 3, 2);
    test::ConsoleCapture console;
    ReduceUnit_3_BIN_BALANCER unit(*image, reduction_inputs(), 0, BalanceQuality::low);
    EXPECT_EQ(console.out(), "ps: 48, nb: 9600\n");
}

// One open slot leaves nothing to balance: the pixel at column 3 of row 1 has index 16 + 3 = 19,
// and its only bin is 1 * 16 + 9 = 25.
TEST_F(BinBalancer, SingleCandidateStaysAndFullMaskGetsSlotZero) {
    test::ConsoleCapture console;  // the unit announces its size
    auto image = screen([](int x, int) { return test::Rgb{static_cast<uint8_t>(x * 16), 0, 0}; });
    mask_all_but_column(3, {9});
    auto unit = balanced(*image, BalanceQuality::low);
    EXPECT_EQ(unit->candidate_count(16 + 3), 1);
    EXPECT_EQ(unit->candidate(16 + 3, 0), 16 + 9);
    EXPECT_EQ(chunky_[16 + 3], 9);
    EXPECT_EQ(chunky_[16 + 4], 0);     // every slot masked: best match gives slot 0
    EXPECT_EQ(chunky_[3], 0xEE);       // row 0 untouched
    // The shift binds tighter than the or, so the word is 0x8000 | 3 << 11 = 0x9800. Red begins at
    // bit 10; the shift is 11 because a depth 4 level fills the upper four bits of its 5-bit
    // field.
    EXPECT_EQ(palette_[16 + 9], 0x8000 | (3 * 17 * 15 / 255 + 0) << 11);  // red 48 is level 3 of 15
    EXPECT_EQ(palette_[16 + 8], 0);    // an empty bin leaves its word free
}

// All pixels share one colour, so both bins cost the same and the tie rule decides alone. Slot 4
// comes after slot 5 in the list and loses each pixel, which empties bin 16 + 4 = 20.
TEST_F(BinBalancer, EqualCostsTakeThePixelOutOfTheLaterCandidate) {
    test::ConsoleCapture console;
    auto image = screen([](int, int) { return test::Rgb{100, 100, 100}; });
    for (int c = 0; c < width_; ++c) allow_only(c, {5, 4});
    auto unit = balanced(*image, BalanceQuality::high);
    for (int x = 0; x < width_; ++x) {
        ASSERT_EQ(unit->candidate_count(16 + x), 1);
        EXPECT_EQ(unit->candidate(16 + x, 0), 16 + 5) << x;  // candidates run from slot 15 down
    }
    EXPECT_EQ(unit->bin(16 + 4).count, 0);
}

// Nothing is masked, so all 320 pixels of row 1 ask for a place in each of the line's 16 bins,
// which hold 200. Column 250 comes too late, has no candidate and falls to slot 0.
TEST_F(BinBalancer, FullBinDropsReferencesAndWarnsOncePerRun) {
    width_ = 320;
    SetUp();
    auto image = screen([](int x, int) { return test::Rgb{static_cast<uint8_t>(x), 0, 0}; });
    test::ConsoleCapture console;
    auto first = balanced(*image, BalanceQuality::low);
    auto second = balanced(*image, BalanceQuality::low);
    const std::string warning =
        "error - number of possible pixel references per colour has exceeded fixed limit of (200)\n"
        "\tthis will cause some pixel positions to remain unprocessed and will display incorrect colours\n"
        "\teither uses more colour changes per scan to reduce the pixel->colour refcount\n"
        "\tor rebuild from source with larger 'max_pixel_references',\n"
        "\tor use a reduction method which does not use pixel<->colour association (-m 0,1,2,4)\n";
    const std::string err = console.err();
    EXPECT_TRUE(err.empty() || err == warning) << err;  // printed by an earlier test or here, never twice
    EXPECT_EQ(first->candidate_count(320 + 250), 0);    // every bin of the line was full by then
    EXPECT_EQ(chunky_[320 + 250], 0);
}

// Guards the sums that are kept up to date while references leave the bins. Four open slots a
// column give a pixel four candidates, which three steps bring down to one; the costs are
// recomputed from the colours after each step.
TEST_F(BinBalancer, HeldSumsMatchCostsRecomputedFromScratch) {
    width_ = 16;
    height_ = 3;
    SetUp();
    std::mt19937 random(11);
    std::vector<test::Rgb> colours(static_cast<size_t>(width_ * height_));
    for (auto& c : colours) {
        // few distinct values, so that identical colours (cost exactly 0) occur
        c = test::Rgb{static_cast<uint8_t>(random() % 3 * 100), static_cast<uint8_t>(random() % 2 * 200), 50};
    }
    auto image = screen([&](int x, int y) { return colours[static_cast<size_t>(y * 16 + x)]; });
    for (int c = 0; c < width_; ++c) allow_only(c, {0, 1, 2, 3});
    for (BalanceQuality quality : {BalanceQuality::low, BalanceQuality::high}) {
        std::unique_ptr<ReduceUnit_3_BIN_BALANCER> made;
        {
            test::ConsoleCapture console;
            made = std::make_unique<ReduceUnit_3_BIN_BALANCER>(*image, reduction_inputs(), 0, quality);
        }
        ReduceUnit_3_BIN_BALANCER& unit = *made;
        palette_.assign(static_cast<size_t>(image->palettebuffer_words) + 4, 0);
        unit.palettebuffer = palette_.data();
        unit.pct_table = pct_.data();
        unit.dpt_table = dpt_.data();
        unit.prepare();
        unit.generate_bins();
        for (int step = 0; step < 3; ++step) {
            // The full sums are computed before the first step only, so later values come from
            // updating and would carry on any error made there.
            if (step == 0) {
                // the first cycle computes every sum; each step then removes one reference per pixel
                unit.compute_all_sums();
                for (int32_t b = 0; b < unit.bin_count; ++b) unit.update_bin_cost(b);
            }
            unit.balance_step();
            for (int32_t b = 0; b < unit.bin_count; ++b) {
                unit.update_bin_cost(b);
                const int n = unit.bin(b).count;
                // Bins with fewer than two references are passed over: there is no other pixel to
                // sum, and for one reference n - 1 would be zero.
                for (int i = 0; i < n && n >= 2; ++i) {
                    double sum = 0.0;
                    for (int j = 0; j < n; ++j) {
                        if (j == i) continue;
                        const float wi = unit.float_mask[unit.reference_pixel(b, i)], wj = unit.float_mask[unit.reference_pixel(b, j)];
                        // Joins two weights so that either one at 1 gives 1; 0.5 and 0.5 give 1 -
                        // 0.25 = 0.75.
                        const float f = 1.0f - (1.0f - wi) * (1.0f - wj);
                        const test::Rgb a = colours[unit.reference_pixel(b, i)], c = colours[unit.reference_pixel(b, j)];
                        const float dr = c.red / 255.0f - a.red / 255.0f, dg = c.green / 255.0f - a.green / 255.0f;
                        sum += (f * f) * ((dr * dr + dg * dg) + 0.0f);
                    }
                    const float expected = static_cast<float>(sum * (1.0 / (n - 1)));
                    // Among identical colours the held sum has to return to exactly zero after
                    // removals, with no rounding left over. Other costs may differ by one part in
                    // 100000.
                    if (expected == 0.0f) {
                        EXPECT_EQ(unit.reference_cost(b, i), 0.0f);
                    } else {
                        EXPECT_NEAR(unit.reference_cost(b, i), expected, expected * 1e-5f);
                    }
                }
            }
        }
    }
}

// Two fields with two iterations make four reductions: one remaps by best match, three by
// preassigned indices, and field 1 is announced twice. A single iteration brings no preassigned
// remap.
TEST_F(BinBalancer, RemapChoiceFollowsFieldFeedbackIterations) {
    set_verbose(true);
    settings().reduction.method = Method::bin_balancer;
    settings().reduction.error_type = ErrorFeedback::other_field;
    settings().reduction.error_iters = 2;
    settings().layout.pct_table = pct_.data();
    auto image = std::make_unique<TSLImage_std_dual>("x", 16, 3, 4, 1, 0);
    image->source_picture = std::move(test::make_screen(16, 3, 2, 4, [](int x, int) {
                                         return test::Rgb{static_cast<uint8_t>(x * 9), 30, 60};
                                     })->source_picture);
    std::string out;
    {
        test::ConsoleCapture console;
        ASSERT_TRUE(conversion_of(*image).generate());
        out = console.out();
    }
    auto count = [&out](const std::string& text) {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("remapping pixels using best match...\n"), 1u);
    EXPECT_EQ(count("remapping pixels using preassigned indices...\n"), 3u);
    EXPECT_EQ(count("reducing field 1 of 2 / method 3 (balancing solver / Q:LOW)...\n"), 2u);

    settings().reduction.error_iters = 1;
    test::ConsoleCapture console;
    ASSERT_TRUE(conversion_of(*image).generate());
    EXPECT_EQ(console.out().find("preassigned"), std::string::npos);
}

}  // namespace
}  // namespace tsl
