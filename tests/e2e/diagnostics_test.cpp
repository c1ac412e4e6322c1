// Whole runs with -dg, and the final diagnostic image against an independent
// decode of the written file.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cmath>
#include <filesystem>

#include "tables/line_tables.h"
#include "support/picture_decoder.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// Checks what -dg adds to a run: the statistics in the output and the PNG images beside the
// converted file. The first three tests read the printed text, by order of lines or by counting
// with occurrences(), and look for the image files. The last one rebuilds each displayed colour
// from the decoded bitmaps and palettes and compares it with final.png, so it depends on the file
// layout as well as on the image.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Stepping by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(DiagnosticRuns, TwoFieldsPrintStatisticsAndWriteEveryImage) {
    test::TempDir folder;
    const auto run = test::run_tsl5({"-dg", "_test2"}, folder.path());
    ASSERT_EQ(run.status, 0);
    const size_t start = run.out.find("performing diagnostic passes...\n");
    ASSERT_NE(start, std::string::npos);
    const std::string pass = run.out.substr(start);
    const char* in_order[] = {"Bias   = ", "uRange = ", "lRange = ", "LinERR(virt) = ", "VecERR(virt) = ",
                              "SquERR(virt) = ", "LinERR(8bit) = ", "VecERR(8bit) = ", "SquERR(8bit) = ",
                              "writing field 0 diagnostic...\n", "writing field 1 diagnostic...\n",
                              "writing final diagnostic...\n", "> creating output file...\n"};
    // Each search starts where the previous text was found, so a line printed too early is not
    // found and fails the test.
    size_t at = 0;
    for (const char* line : in_order) {
        const size_t found = pass.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    for (const char* file : {"srcref.png", "pcfmask.png", "bias.png", "linerrnv.png", "vecerrnv.png", "linerr8b.png",
                             "vecerr8b.png", "field0.png", "field1.png", "final.png"}) {
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    }
}

TEST(DiagnosticRuns, QuietKeepsStatisticsAndOneFieldWritesNoFieldImages) {
    test::TempDir folder;
    const auto run = test::run_tsl5({"-q", "-dg", "-f", "1", "-m", "1", "_test1"}, folder.path());
    ASSERT_EQ(run.status, 0);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(run.out.rfind("selected built-in test source (1)...\nperforming diagnostic passes...\nBias   = ", 0), 0u);
    EXPECT_EQ(run.out.find("writing"), std::string::npos);
    // One pass prints this figure twice, once for virt and once for 8bit.
    EXPECT_EQ(occurrences(run.out, "SquERR("), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder / "field0.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pcfmask.png"));  // method 1 builds no mask
    EXPECT_TRUE(std::filesystem::exists(folder / "final.png"));
}

TEST(DiagnosticRuns, EveryIterationRunsAPass) {
    test::TempDir folder;
    const auto run = test::run_tsl5({"-q", "-dg", "-et", "1", "-ei", "3", "_test0"}, folder.path());
    ASSERT_EQ(run.status, 0);
    // -ei 3 asks for three iterations, and each prints its own heading and statistics.
    EXPECT_EQ(occurrences(run.out, "performing diagnostic passes...\n"), 3u);
    EXPECT_EQ(occurrences(run.out, "Bias   = "), 3u);
}

// The displayed colour of every measured pixel, from the file alone.
TEST(DiagnosticRuns, FinalImageShowsWhatTheFileHolds) {
    test::TempDir folder;
    ASSERT_EQ(test::run_tsl5({"-q", "-dg", "_test2"}, folder.path()).status, 0);
    const auto decoded = test::decode_picture(test::read_bytes(folder / "_test2.TSL"), 48 * 200 - 32);
    ASSERT_TRUE(decoded);
    FIBITMAP* final_image = FreeImage_Load(FIF_PNG, (folder / "final.png").c_str(), 0);
    ASSERT_NE(final_image, nullptr);
    // The top bit of an STE colour nibble is the lowest bit of the level: 8 gives 1, 7 gives 14
    // and 15 gives 15.
    auto ste_level = [](uint16_t word, int shift) {
        const int nibble = (word >> shift) & 15;
        return ((nibble & 7) << 1) | (nibble >> 3);
    };
    int mismatches = 0;
    for (int y = 1; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            float sum[3] = {0, 0, 0};
            for (int f = 0; f < 2; ++f) {
                int reg = 0;
                // A line has 20 groups of 16 pixels, each with one word per plane and the leftmost
                // pixel in bit 15. For x = 17, y = 1 the words are 84 to 87 and the bit is 14;
                // plane k supplies bit k of the register.
                for (int k = 0; k < 4; ++k) reg |= ((decoded->bitmaps[f][(y * 20 + x / 16) * 4 + k] >> (15 - x % 16)) & 1) << k;
                const long index = static_cast<long>(y) * 48 + builtin_pct[x * 16 + reg] * 16 + reg - 32;
                const uint16_t word = index < 0 ? 0 : decoded->palettes[f][static_cast<size_t>(index)];
                for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(ste_level(word, 8 - 4 * c)) / 15.0f;
            }
            RGBQUAD shown{};
            // FreeImage counts rows from the bottom, hence 199 - y.
            FreeImage_GetPixelColor(final_image, x, 199 - y, &shown);
            const BYTE channels[3] = {shown.rgbRed, shown.rgbGreen, shown.rgbBlue};
            for (int c = 0; c < 3; ++c) {
                // The eye sees the mean of both fields, rounded half up: levels 15 and 0 give
                // 127.5, so 128. The comparison has no tolerance, so changing the float steps
                // could tip such a value.
                const double expected = std::floor(double(sum[c] * 0.5f) * 255.0 + 0.5);
                mismatches += channels[c] != static_cast<BYTE>(expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    FreeImage_Unload(final_image);
}

}  // namespace
}  // namespace tsl
