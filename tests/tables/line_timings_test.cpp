// The built-in display modes and their tables written as CSV files: what is
// written must read back, through the readers of -pct and -dpt, as the very
// tables the mode uses.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "base/log.h"
#include "base/parse_stop.h"
#include "tables/line_tables.h"
#include "tables/spectrum_tables.h"
#include "tables/line_timings.h"
#include "tables/timing_table_files.h"

namespace tsl {
namespace {

TEST(LineTimings, TheDefaultIsTheBuiltInLineFirstAndUnknownNamesAreNone) {
    ASSERT_FALSE(line_timings().empty());
    const LineTiming& first = line_timings().front();
    EXPECT_STREQ(first.name, "st48");
    EXPECT_EQ(first.pct, builtin_pct);
    EXPECT_EQ(first.dpt, builtin_dpt);
    EXPECT_EQ(find_line_timing("st48"), &first);
    for (const char* name : {"", "ST48", "st4", "st48 ", "Overscan"}) EXPECT_EQ(find_line_timing(name), nullptr) << name;
    EXPECT_EQ(line_timing_names(), "st48, overscan, spectrum");
}

TEST(LineTimings, OverscanChangesEachRegisterOnceAPaletteAndMasksOnlyThere) {
    const LineTiming* overscan = find_line_timing("overscan");
    ASSERT_NE(overscan, nullptr);
    EXPECT_EQ(overscan->width, 416);
    EXPECT_EQ(overscan->height, 274);
    EXPECT_EQ(overscan->npalettes, 3);
    EXPECT_EQ(overscan->nskips, 0);
    for (int r = 0; r < colour_registers; ++r) {
        std::vector<int> changes;  // columns where the register takes a palette of its own line
        int8_t before = -1;
        for (int x = 0; x < overscan->width; ++x) {
            const int8_t selector = overscan->pct[x * colour_registers + r];
            if (x > 0 && selector != before) changes.push_back(x);
            before = selector;
            const bool masked = (overscan->dpt[x] >> r) & 1u;
            EXPECT_EQ(masked, x == 4 * r - 3 || x == 149 + 4 * r || x == 277 + 4 * r) << "register " << r << " column " << x;
        }
        const std::vector<int> expected =
            r < 1 ? std::vector<int>{149, 277} : std::vector<int>{4 * r - 3, 149 + 4 * r, 277 + 4 * r};
        EXPECT_EQ(changes, expected) << "register " << r;
        EXPECT_EQ(overscan->pct[r], r < 1 ? 0 : -1) << "register " << r;
        EXPECT_EQ(overscan->pct[(overscan->width - 1) * colour_registers + r], 2);
    }
}

// Register c shows palette 0 left of x1, palette 1 from x1 to x1 + 159 and
// palette 2 from x1 + 160, with x1 = 10c + 1 for even c and 10c - 5 for odd
// c; nothing shows the line above, and no column is masked but register 15
// in every column of a compressed file.
TEST(LineTimings, SpectrumChangesEachRegisterAtItsTwoColumns) {
    const LineTiming* spectrum = find_line_timing("spectrum");
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(spectrum->width, 320);
    EXPECT_EQ(spectrum->height, 200);
    EXPECT_EQ(spectrum->npalettes, 3);
    EXPECT_EQ(spectrum->nskips, 3);  // line 0 holds no palettes
    const int first_columns[colour_registers] = {1,  5,  21, 25, 41, 45, 61, 65,
                                                 81, 85, 101, 105, 121, 125, 141, 145};
    for (int r = 0; r < colour_registers; ++r) {
        for (int x = 0; x < spectrum->width; ++x) {
            const int expected = x < first_columns[r] ? 0 : x < first_columns[r] + 160 ? 1 : 2;
            EXPECT_EQ(spectrum->pct[x * colour_registers + r], expected) << "register " << r << " column " << x;
        }
    }
    for (int x = 0; x < spectrum->width; ++x) {
        EXPECT_EQ(spectrum->dpt[x], 0) << x;
        EXPECT_EQ(spectrum_spc_dpt[x], 0x8000) << x;
    }
}

class TimingTablesReadBack : public testing::TestWithParam<const LineTiming*> {};

TEST_P(TimingTablesReadBack, AsTheModesOwnTables) {
    const LineTiming& timing = *GetParam();
    ConversionSettings s;
    s.quiet = true;
    s.layout.xsize = 16;  // the profile row must set the width
    s.layout.npalettes = 1;
    std::istringstream pct(pct_csv_text(timing));
    CollectingLog log;  // the profile row's echo
    const ParseOutcome pct_stop = read_pct_rows(s, pct, log);
    ASSERT_FALSE(pct_stop);
    EXPECT_EQ(s.layout.xsize, timing.width);
    EXPECT_EQ(s.layout.npalettes, timing.npalettes);
    EXPECT_EQ(s.layout.nskips, timing.nskips);
    EXPECT_EQ(std::memcmp(s.layout.pct_table, timing.pct, static_cast<size_t>(timing.width) * colour_registers), 0);

    const std::string dpt_text = dpt_csv_text(timing);
    EXPECT_EQ(dpt_text.find_first_not_of("0123456789x,\n"), std::string::npos) << "a cell the reader would misread";
    std::istringstream dpt(dpt_text);
    ASSERT_FALSE(read_dpt_rows(s, dpt, log));
    for (int x = 0; x < timing.width; ++x) EXPECT_EQ(s.dpt_storage[static_cast<size_t>(x)], timing.dpt[x]) << x;
}

std::vector<const LineTiming*> every_timing() {
    std::vector<const LineTiming*> all;
    for (const LineTiming& timing : line_timings()) all.push_back(&timing);
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, TimingTablesReadBack, testing::ValuesIn(every_timing()),
                         [](const testing::TestParamInfo<const LineTiming*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
}  // namespace tsl
