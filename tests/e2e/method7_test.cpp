// Method 7 as a user runs it: every field mode, depth and storage format,
// repeatable bytes, and the picture quality it promises, measured as
// tslview --compare measures it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tsl::test {
namespace {

struct Setting {
    const char* name;
    std::vector<std::string> options;
};

const Setting settings_run[] = {
    {"defaults", {}},
    {"one_field", {"-f", "1"}},
    {"st_one_field", {"-f", "1", "-cd", "3"}},
    {"shared_bitmap", {"-f", "1", "-fm", "1"}},
    {"shared_palette", {"-f", "2", "-fm", "2"}},
    {"format_1", {"-s", "1"}},
    {"raw", {"-s", "2"}},
    {"raw_without_header", {"-s", "3"}},
    {"header_only", {"-s", "4"}},
    {"spatial_feedback_given", {"-et", "2"}},
    {"three_field_iterations", {"-et", "1", "-ei", "3"}},
    {"bayer_dither", {"-dt", "5"}},
    {"diagnostics", {"-dg"}},
};

class Method7 : public testing::TestWithParam<Setting> {};

TEST_P(Method7, ConvertsRepeatablyToAFileTheViewerReads) {
    TempDir dir;
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"-q", "-m", "7", data_file("coffee.jpg"), "-o"});
    std::vector<std::string> first = args, second = args;
    first.push_back("first.TSL");
    second.push_back("second.TSL");
    ASSERT_EQ(run_tsl5(first, dir.path()).status, 0);
    ASSERT_EQ(run_tsl5(second, dir.path()).status, 0);
    const std::vector<uint8_t> bytes = read_bytes(dir / "first.TSL");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, read_bytes(dir / "second.TSL"));
    if (GetParam().name == std::string("header_only")) {
        EXPECT_EQ(bytes.size(), 6u);
        return;
    }
    std::vector<std::string> view = {"-q", "first.TSL"};
    if (GetParam().name == std::string("raw_without_header")) view.insert(view.begin(), {"-f", "2"});
    const RunResult shown = run_tslview(view, dir.path());
    EXPECT_EQ(shown.status, 0) << shown.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, Method7, testing::ValuesIn(settings_run),
                         [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

TEST(Method7Options, RangeOfTheMethodOptionEndsAtSeven) {
    TempDir dir;
    EXPECT_EQ(run_tsl5({"-m", "8", "_test0"}, dir.path()).out, "error - invalid method: 8\n");
    EXPECT_NE(run_tsl5({"-h"}, dir.path()).out.find(" -m, --method\t\t> reduction type 0-7\n"), std::string::npos);
}

TEST(Method7Options, BringsFieldFeedbackUnlessTheUserChoosesOne) {
    TempDir dir;
    auto feedback_line = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-v", "-m", "7", "_test1"});
        const std::string out = run_tsl5(options, dir.path()).out;
        const size_t at = out.find("feedback");
        return at == std::string::npos ? std::string() : out.substr(out.rfind('\n', at) + 1, out.find('\n', at) - out.rfind('\n', at) - 1);
    };
    EXPECT_EQ(feedback_line({}), "using FIELD error feedback unit with 99.90% feedback level, 1 iterations...");
    EXPECT_EQ(feedback_line({"-f", "1"}), "error feedback disabled...");
    EXPECT_EQ(feedback_line({"-et", "2"}), "using SPATIAL [Stucki] error feedback with 99.90% feedback level...");
    EXPECT_EQ(feedback_line({"-el", "50"}), "using SPATIAL [Stucki] error feedback with 50.00% feedback level...");
}

// What the viewer's comparison prints, by name.
std::map<std::string, double> comparison(const std::string& picture, const std::string& file, bool st,
                                         const std::string& spd, const std::string& dir) {
    std::vector<std::string> args = {"--compare", data_file(picture), file};
    if (st) args.insert(args.begin(), {"-cd", "st"});
    if (!spd.empty()) args.insert(args.begin(), {"--spd", spd});
    const RunResult run = run_tslview(args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, double> figures;
    std::istringstream lines(run.out);
    std::string name;
    double value = 0;
    while (lines >> name >> value) figures[name] = value;
    return figures;
}

// Method 7's goals on the sample pictures, against the best S-CIELAB any
// converter or setting reached before it was reworked (`best_scielab`, the
// lowest of competing converters, the default method, method 6 and method
// 7 with and without spatial feedback) and the best blurred PSNR of the
// competing converters: S-CIELAB at most 0.65 times the best with one
// field and 0.7 times with two, with no more flicker than the default
// method; seen closer (8 samples a degree) never worse than the default
// method; blurred PSNR 2 dB above the competing converters.
struct Target {
    const char* name;
    const char* picture;
    std::vector<std::string> options;
    double best_scielab;
    double competing_blurred_psnr;
};

const Target targets[] = {
    {"astronaut_st_one_field", "astronaut.png", {"-cd", "3", "-f", "1"}, 3.75, 27.73},
    {"astronaut_ste_one_field", "astronaut.png", {"-f", "1"}, 2.34, 34.39},
    {"astronaut_ste_two_fields", "astronaut.png", {}, 1.39, 32.55},
    {"chelsea_st_one_field", "chelsea.tga", {"-cd", "3", "-f", "1"}, 3.62, 29.47},
    {"chelsea_ste_one_field", "chelsea.tga", {"-f", "1"}, 1.90, 36.90},
    {"chelsea_ste_two_fields", "chelsea.tga", {}, 1.16, 35.00},
    {"coffee_st_one_field", "coffee.jpg", {"-cd", "3", "-f", "1"}, 5.12, 27.18},
    {"coffee_ste_one_field", "coffee.jpg", {"-f", "1"}, 2.72, 33.45},
    {"coffee_ste_two_fields", "coffee.jpg", {}, 1.61, 33.78},
};

class Method7AgainstTheBest : public testing::TestWithParam<Target> {};

TEST_P(Method7AgainstTheBest, MeetsThePerceptualGoals) {
    const Target& t = GetParam();
    TempDir dir;
    const bool st = t.options.size() > 1 && t.options[1] == "3";
    const bool two_fields = t.options.empty();
    for (const auto& [file, method] : {std::pair{"method7.TSL", "7"}, std::pair{"default.TSL", "4"}}) {
        std::vector<std::string> convert = t.options;
        convert.insert(convert.end(), {"-q", "-m", method, data_file(t.picture), "-o", file});
        ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
    }
    const auto method7 = comparison(t.picture, "method7.TSL", st, "", dir.path());
    const auto usual = comparison(t.picture, "default.TSL", st, "", dir.path());
    EXPECT_LE(method7.at("scielab"), (two_fields ? 0.7 : 0.65) * t.best_scielab);
    if (two_fields) {
        EXPECT_LE(method7.at("flicker"), usual.at("flicker"));
    }
    EXPECT_GE(method7.at("blurred_psnr"), t.competing_blurred_psnr + 2.0);
    EXPECT_LE(comparison(t.picture, "method7.TSL", st, "8", dir.path()).at("scielab"),
              comparison(t.picture, "default.TSL", st, "8", dir.path()).at("scielab"));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Method7AgainstTheBest, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// Method 7 at every viewing distance, on the sample pictures and on made-up
// ones (a dark starry sky and a dusk gradient with wide flat parts, a
// saturated woven texture), in ST one field, STE one field and STE two
// fields:
// - from afar (16 samples a degree), S-CIELAB at most `distant_allowance`
//   times what method 7 reached before it was judged up close
//   (`scielab_before`);
// - seen closer (8 samples a degree), no worse than the default method's,
//   method 6's, or a conversion without dither's;
// - flat parts keep to their hues: the speckle at most the default
//   method's, or 0.5 %;
// - with two fields, no more flicker than the default method's, from afar
//   and up close (`flicker_allowance` and `close_flicker_allowance` times
//   it).
// The allowances above 1 are the trade-offs chosen by looking at the
// pictures: the flat ST skies are built of near hues up close, and the
// texture keeps each pixel near its own colour, for a little more S-CIELAB
// from afar; the texture's threads flicker a little more than the default
// method's blurred ones.
struct DistanceTarget {
    const char* name;
    const char* picture;
    std::vector<std::string> mode;
    double scielab_before;
    double distant_allowance = 1.10;
    double flicker_allowance = 1.0;
    double close_flicker_allowance = 1.0;
};

const std::vector<std::string> st_one_field = {"-f", "1", "-cd", "3"}, ste_one_field = {"-f", "1"}, ste_two_fields = {};

const DistanceTarget distance_targets[] = {
    {"astronaut_st", "astronaut.png", st_one_field, 2.1261},
    {"chelsea_st", "chelsea.tga", st_one_field, 2.0749},
    {"coffee_st", "coffee.jpg", st_one_field, 2.6714},
    {"darksky_st", "darksky.png", st_one_field, 1.6721, 1.20},
    {"dusk_st", "dusk.png", st_one_field, 1.7311, 1.20},
    {"weave_st", "weave.png", st_one_field, 3.5236, 1.20},
    {"astronaut_ste", "astronaut.png", ste_one_field, 1.3677},
    {"chelsea_ste", "chelsea.tga", ste_one_field, 1.2168},
    {"coffee_ste", "coffee.jpg", ste_one_field, 1.6094},
    {"darksky_ste", "darksky.png", ste_one_field, 0.6829},
    {"dusk_ste", "dusk.png", ste_one_field, 0.7315},
    {"weave_ste", "weave.png", ste_one_field, 3.0767, 1.20},
    {"astronaut_ste_two_fields", "astronaut.png", ste_two_fields, 0.9193},
    {"chelsea_ste_two_fields", "chelsea.tga", ste_two_fields, 0.7523},
    {"coffee_ste_two_fields", "coffee.jpg", ste_two_fields, 0.9289},
    {"darksky_ste_two_fields", "darksky.png", ste_two_fields, 0.4900},
    {"dusk_ste_two_fields", "dusk.png", ste_two_fields, 0.6915},
    {"weave_ste_two_fields", "weave.png", ste_two_fields, 2.2275, 1.10, 1.10, 1.40},
};

void PrintTo(const DistanceTarget& target, std::ostream* out) { *out << target.name; }

class Method7Quality : public testing::TestWithParam<DistanceTarget> {};

TEST_P(Method7Quality, MeetsTheGoalsFromAfarAndUpClose) {
    const DistanceTarget& t = GetParam();
    const bool st = t.mode.size() > 2 && t.mode[3] == "3";
    const bool two_fields = t.mode.empty();
    TempDir dir;
    const std::pair<const char*, std::vector<std::string>> conversions[] = {
        {"method7.TSL", {"-m", "7"}}, {"default.TSL", {}}, {"method6.TSL", {"-m", "6"}},
        {"undithered.TSL", {"-m", "6", "-dt", "0", "-et", "0"}}};
    std::map<std::string, std::map<std::string, double>> afar, close;
    for (const auto& [file, options] : conversions) {
        std::vector<std::string> convert = {"-q"};
        convert.insert(convert.end(), t.mode.begin(), t.mode.end());
        convert.insert(convert.end(), options.begin(), options.end());
        convert.insert(convert.end(), {data_file(t.picture), "-o", file});
        ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
        afar[file] = comparison(t.picture, file, st, "", dir.path());
        close[file] = comparison(t.picture, file, st, "8", dir.path());
    }
    const auto& method7 = afar["method7.TSL"];
    EXPECT_LE(method7.at("scielab"), t.distant_allowance * t.scielab_before);
    for (const char* other : {"default.TSL", "method6.TSL", "undithered.TSL"}) {
        EXPECT_LE(close["method7.TSL"].at("scielab"), close[other].at("scielab")) << other;
    }
    EXPECT_LE(method7.at("speckle"), std::max(afar["default.TSL"].at("speckle"), 0.5));
    if (two_fields) {
        EXPECT_LE(method7.at("flicker"), t.flicker_allowance * afar["default.TSL"].at("flicker"));
        EXPECT_LE(close["method7.TSL"].at("flicker"), t.close_flicker_allowance * close["default.TSL"].at("flicker"));
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Method7Quality, testing::ValuesIn(distance_targets),
                         [](const testing::TestParamInfo<DistanceTarget>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
