// Screens at the edges of what the converter serves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace tsl {
namespace {

// Runs the converter on very small, narrow, uneven and very large screens and checks that it
// either writes a file of the right kind or fails with a clear message and no file. The tests
// first write the tables that the options name, since a width other than the usual 320 needs a
// -pct table of its own to be converted. write_text and pct_rows produce these tables in the
// test's folder.
void write_text(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A table for `width` columns, every register on palettes 0 and -1 in turn.
std::string pct_rows(int width) {
    std::string text;
    // Writes one row per column: width 2 gives "1,0,-1" and then "0,-1,1,0".
    for (int x = 0; x < width; ++x) text += x % 2 ? "0,-1,1,0\n" : "1,0,-1\n";
    return text;
}

class SmallestScreen : public testing::TestWithParam<const char*> {};

// A width of 2 holds no whole group of 16 pixels, so only palette words remain: 64 per field, 128
// bytes, and with two fields and the header 262 bytes in all.
TEST_P(SmallestScreen, TwoByTwoConvertsWithEveryMethod) {
    test::TempDir folder;
    write_text(folder / "t.pct", pct_rows(2));
    write_text(folder / "t.dpt", "0,1\n");
    const auto run = test::run_tsl5(
        {"-q", "-x", "2", "-y", "2", "-s", "2", "-m", GetParam(), "-nnd", "2", "-pct", "t.pct", "-dpt", "t.dpt", "_test2"},
        folder.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // two fields of no bitmap words and 2 x 48 - 32 palette words
    EXPECT_EQ(test::read_bytes(folder / "_test2.TSL").size(), 6u + 2 * (2 * 64));
}

INSTANTIATE_TEST_SUITE_P(Methods, SmallestScreen, testing::Values("0", "1", "2", "3", "4", "5", "6"),
                         [](const testing::TestParamInfo<SmallestScreen::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, "method " + std::string(p));
                         });

TEST(EdgeSizes, NarrowScreenCannotBeCompressedAndSaysSo) {
    test::TempDir folder;
    write_text(folder / "t.pct", pct_rows(8));
    // Eight columns also give no bitmap words, but unlike the 2 x 2 runs this one does not pass -s
    // 2, and formatting the output fails.
    const auto run = test::run_tsl5({"-q", "-x", "8", "-pct", "t.pct", "_test0"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("error formatting output file!\n> error generating file format!\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "_test0.TSL"));
}

TEST(EdgeSizes, WidthBetweenWholeGroupsConvertsAndViewsBack) {
    test::TempDir folder;
    // 330 columns are 20 whole groups of 16 and 10 columns over.
    write_text(folder / "t.pct", pct_rows(330));
    const auto run = test::run_tsl5({"-q", "-x", "330", "-y", "20", "-pct", "t.pct", "_test2"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // The viewer is given the same width and table as the converter.
    const auto view = test::run_tslview({"-q", "-x", "330", "-pct", "t.pct", "_test2.TSL"}, folder.path());
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "_test2.png"));
}

// (the sanitizers reserve more address space than the limit this test sets)
#if !TSL5_SANITIZED
TEST(EdgeSizes, MemoryThatCannotBeHadIsReportedByName) {
    test::TempDir folder;
    // Size, method and limit belong together: the limit must be low enough for method 6's bins to
    // fail, yet leave room for what is allocated before them, or another message appears.
    const auto run = test::run_tsl5_limited({"-q", "-x", "2000", "-y", "2000", "-m", "6", "-pct", "/dev/null", "_test0"},
                                            folder.path(), 400000);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("error - could not allocate memory for colour reduction bins!\n"), std::string::npos)
        << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder / "_test0.TSL"));
}
#endif

}  // namespace
}  // namespace tsl
