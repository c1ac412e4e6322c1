// tslview --compare as a user runs it: every figure by name, the perceptual
// ones seen from the viewing distance asked for, and the flicker only where
// two fields alternate; the viewing distance as method 7 takes it.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "support/test_support.h"

namespace tsl::test {
namespace {

std::map<std::string, double> figures_of(const std::string& out) {
    std::map<std::string, double> figures;
    std::istringstream lines(out);
    std::string name;
    double value = 0;
    while (lines >> name >> value) figures[name] = value;
    return figures;
}

TEST(Comparison, PrintsEveryFigureByNameAndFlickerOnlyForTwoFields) {
    TempDir dir;
    ASSERT_EQ(run_tsl5({"-q", "-f", "1", data_file("coffee.jpg"), "-o", "one.TSL"}, dir.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", data_file("coffee.jpg"), "-o", "two.TSL"}, dir.path()).status, 0);
    const std::regex one_field("psnr [0-9]+\\.[0-9]{2}\nblurred_psnr [0-9]+\\.[0-9]{2}\nssim 0\\.[0-9]{4}\nscielab [0-9]+\\.[0-9]{4}\nspeckle [0-9]+\\.[0-9]{2}\n");
    const std::regex two_fields("psnr [^\n]*\nblurred_psnr [^\n]*\nssim [^\n]*\nscielab [^\n]*\nspeckle [0-9]+\\.[0-9]{2}\nflicker [0-9]+\\.[0-9]{4}\n");
    const RunResult one = run_tslview({"--compare", data_file("coffee.jpg"), "one.TSL"}, dir.path());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(std::regex_match(one.out, one_field)) << one.out;
    const RunResult two = run_tslview({"--compare", data_file("coffee.jpg"), "two.TSL"}, dir.path());
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_TRUE(std::regex_match(two.out, two_fields)) << two.out;

    // seen from closer, the same picture's dither shows more: S-CIELAB rises
    // while the pixel-by-pixel figures stay as they are
    const auto far = figures_of(one.out);
    const auto near = figures_of(run_tslview({"--spd", "8", "--compare", data_file("coffee.jpg"), "one.TSL"}, dir.path()).out);
    EXPECT_GT(near.at("scielab"), far.at("scielab") * 1.2);
    EXPECT_EQ(near.at("psnr"), far.at("psnr"));
    EXPECT_EQ(figures_of(run_tslview({"--spd=16", "--compare", data_file("coffee.jpg"), "one.TSL"}, dir.path()).out), far);
}

// A PNG stands for another converter's screen: the source's own reference
// picture scores as no difference at all, a missing one is reported.
TEST(Comparison, ScoresAPictureOfAnotherConverter) {
    TempDir dir;
    ASSERT_EQ(run_tsl5({"-q", "-dg", "-f", "1", data_file("chelsea.tga"), "-o", "x.TSL"}, dir.path()).status, 0);
    const RunResult same = run_tslview({"--compare", data_file("chelsea.tga"), "srcref.png"}, dir.path());
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "psnr inf\nblurred_psnr inf\nssim 1.0000\nscielab 0.0000\nspeckle 0.00\n");
    const RunResult shown = run_tslview({"--compare", data_file("chelsea.tga"), "final.png"}, dir.path());
    const RunResult file = run_tslview({"--compare", data_file("chelsea.tga"), "x.TSL"}, dir.path());
    EXPECT_EQ(shown.out, file.out) << "the converter's own final picture scores as its file";
    const RunResult missing = run_tslview({"--compare", data_file("chelsea.tga"), "none.png"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tslview: none.png: cannot read the picture\n");
}

TEST(Comparison, RefusesAViewingDistanceOutsideItsRange) {
    TempDir dir;
    for (const char* spd : {"0", "0.99", "201", "near"}) {
        const RunResult run = run_tslview({"--spd", spd, "--compare", data_file("coffee.jpg"), "x.TSL"}, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("tslview: samples per degree must be 1 to 200: ") + spd + " (see tslview -h)\n");
    }
}

// The viewing distance shapes method 7's search and nothing else.
TEST(Comparison, ViewingDistanceChangesOnlyMethodSeven) {
    TempDir dir;
    auto bytes_of = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-q", "_test2", "-o", "card.TSL"});
        EXPECT_EQ(run_tsl5(options, dir.path()).status, 0);
        return read_bytes(dir / "card.TSL");
    };
    EXPECT_EQ(bytes_of({"-m", "7", "--spd", "16"}), bytes_of({"-m", "7"}));
    EXPECT_NE(bytes_of({"-m", "7", "--spd", "8"}), bytes_of({"-m", "7"}));
    EXPECT_EQ(bytes_of({"-m", "4", "--spd", "8"}), bytes_of({"-m", "4"}));
}

}  // namespace
}  // namespace tsl::test
