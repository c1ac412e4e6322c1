// Method 7 as a user runs it: every field mode, depth and storage format,
// repeatable bytes, and the picture quality it promises, measured as
// tslview --compare measures it.

#include <gtest/gtest.h>

#include <sstream>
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

// The best PSNR, blurred PSNR and SSIM that competing converters reach on
// the sample pictures (each figure the best of their modes); method 7 must
// beat them by 0.5 dB, 2 dB and at least match them.
struct Target {
    const char* name;
    const char* picture;
    std::vector<std::string> options;
    double psnr, blurred_psnr, ssim;
};

const Target targets[] = {
    {"astronaut_st_one_field", "astronaut.png", {"-cd", "3", "-f", "1"}, 25.58, 27.73, 0.8162},
    {"astronaut_ste_one_field", "astronaut.png", {"-f", "1"}, 30.81, 34.39, 0.9008},
    {"astronaut_ste_two_fields", "astronaut.png", {}, 31.03, 32.55, 0.9565},
    {"chelsea_st_one_field", "chelsea.tga", {"-cd", "3", "-f", "1"}, 26.41, 29.47, 0.7399},
    {"chelsea_ste_one_field", "chelsea.tga", {"-f", "1"}, 32.29, 36.90, 0.8895},
    {"chelsea_ste_two_fields", "chelsea.tga", {}, 33.35, 35.00, 0.9572},
    {"coffee_st_one_field", "coffee.jpg", {"-cd", "3", "-f", "1"}, 25.35, 27.18, 0.6760},
    {"coffee_ste_one_field", "coffee.jpg", {"-f", "1"}, 30.67, 33.45, 0.8279},
    {"coffee_ste_two_fields", "coffee.jpg", {}, 32.28, 33.78, 0.9228},
};

class Method7Quality : public testing::TestWithParam<Target> {};

TEST_P(Method7Quality, BeatsTheCompetingConverters) {
    const Target& t = GetParam();
    TempDir dir;
    std::vector<std::string> convert = t.options;
    convert.insert(convert.end(), {"-q", "-m", "7", data_file(t.picture), "-o", "picture.TSL"});
    ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
    std::vector<std::string> compare = {"--compare", data_file(t.picture), "picture.TSL"};
    if (t.options.size() > 1 && t.options[1] == "3") compare.insert(compare.begin(), {"-cd", "st"});
    const RunResult run = run_tslview(compare, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string psnr_name, blurred_name, ssim_name;
    double psnr = 0, blurred = 0, ssim = 0;
    lines >> psnr_name >> psnr >> blurred_name >> blurred >> ssim_name >> ssim;
    ASSERT_EQ(psnr_name + " " + blurred_name + " " + ssim_name, "psnr blurred_psnr ssim") << run.out;
    EXPECT_GE(psnr, t.psnr + 0.5);
    EXPECT_GE(blurred, t.blurred_psnr + 2.0);
    EXPECT_GE(ssim, t.ssim);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Method7Quality, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
