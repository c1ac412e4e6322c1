/*
 * Tests the command line parser by running it on argument lists and checking the settings, the
 * console text and the returned stop. The tests go through parse, which captures the console and
 * returns the stop together with the text; long lists of cases feed parameterised suites for
 * accepted integers, accepted numbers, rejected values and fatal errors. The last two differ in
 * who prints: a rejected value is printed during the parse and asks for no key, while a fatal
 * error comes back as a message in the stop and asks for one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/tsl5_options.h"
#include "base/log.h"
#include "tables/line_tables.h"
#include "base/settings.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// The settings themselves come back through the reference given to parse; stop is empty when the
// parse went through.
struct Parsed {
    ParseOutcome stop;
    std::string out;
    std::string err;
};

// Parses with a test-card input appended unless the case gives its own inputs.
Parsed parse(ConversionSettings& s, std::vector<std::string> args) {
    // The parser expects argv as main gets it, with the program name first. The insert has to come
    // before the pointers are collected, since growing args afterwards would leave them dangling.
    args.insert(args.begin(), "tsl5");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The capture must exist before anything is logged, and its text is read after the parse and
    // before it goes out of scope.
    test::ConsoleCapture console;
    Parsed parsed;
    ConsoleLog log;
    parsed.stop = parse_arguments(static_cast<int>(argv.size()), argv.data(), s, log);
    parsed.out = console.out();
    parsed.err = console.err();
    return parsed;
}

TEST(Settings, DefaultsHoldTheListedValuesAndBitPatterns) {
    const ConversionSettings s;
    // Comparing bits pins the exact single-precision value; the four patterns are 0.999, 0.99999,
    // 0.1 and 0.0025 rounded to float.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.reduction.error_level), 0x3F7FBE77u);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.reduction.pfm_influence), 0x3F7FFF58u);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.reduction.nn_breadth), 0x3DCCCCCDu);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.reduction.nn_rate), 0x3B23D70Au);
    EXPECT_EQ(s.layout.colour_depth, 4);
    // This width equals builtin_table_width, which is what lets read_pct choose the built-in table
    // when no option is given.
    EXPECT_EQ(s.layout.xsize, 320);
    EXPECT_EQ(s.layout.ysize, 200);
    EXPECT_EQ(s.layout.fields, 2);
    EXPECT_EQ(s.reduction.method, Method::scan_subdivision_refined);
    EXPECT_EQ(s.reduction.lace_type, InterlaceType::checkerboard);
    EXPECT_EQ(s.reduction.error_type, ErrorFeedback::neighbours);
    EXPECT_EQ(s.reduction.spatialerr_type, SpatialKernel::stucki);
    EXPECT_EQ(s.layout.npalettes, 3);
    EXPECT_EQ(s.layout.nskips, 2);
    EXPECT_EQ(s.layout.firstline, 1);
    EXPECT_EQ(s.jobs, 1);
}

TEST(CommandLine, NoOptionsLeaveDefaultsWithBuiltInTables) {
    ConversionSettings s;
    const Parsed p = parse(s, {"_test0"});
    ASSERT_FALSE(p.stop);
    EXPECT_EQ(p.out, "");
    // Comparing pointers shows that the built-in tables are used in place and not copied.
    EXPECT_EQ(s.layout.pct_table, builtin_pct);
    EXPECT_EQ(s.layout.dpt_table, builtin_dpt);
    // ASSERT and not EXPECT, because the next line indexes the list.
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].output_path, "_test0.TSL");
}

// An integer setting read as a number, whether it is one or a named choice.
template <auto... path>
int32_t read(const ConversionSettings& s) {
    // The cast lets enumerations such as Method share one int32_t result. Each choice of path
    // makes a separate plain function, so a case can hold it as a function pointer.
    return static_cast<int32_t>(reach<path...>(s));
}

// A number setting.
template <auto... path>
float read_number(const ConversionSettings& s) {
    return reach<path...>(s);
}

// args leaves out the program name and the input, which parse and expect_stored add; field picks
// the one setting to compare.
struct AcceptedCase {
    std::vector<std::string> args;
    int32_t (*field)(const ConversionSettings&);
    int32_t expected;
};

// One of two overloads that let expect_stored handle both case types. The NumberCase one is
// declared after that template and is still found, because the argument's namespace is searched
// when the template is instantiated.
int32_t stored(const ConversionSettings& s, const AcceptedCase& c) { return c.field(s); }


// Parses the case's arguments with a test card as input; the settings must be accepted.
template <typename Case>
void expect_stored(const Case& c) {
    ConversionSettings s;
    std::vector<std::string> args = c.args;
    // An input is needed because an empty list stops with the fatal no-input error.
    args.push_back("_test0");
    const Parsed p = parse(s, args);
    ASSERT_FALSE(p.stop) << p.out;
    // For NumberCase this is an exact float comparison, so 0.0101 on the command line must parse
    // to the same float as the literal 0.0101f.
    EXPECT_EQ(stored(s, c), c.expected);
}

class AcceptedIntegerOption : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedIntegerOption, StoresTheValue) { expect_stored(GetParam()); }

// A method number is read from its leading digits: "abc" gives 0 and " +6xyz" gives 6. Of a
// repeated option the last value counts, as -s 2 -s 3 gives 3. Some settings depend on each other:
// -ei 7 holds with -et 1 but ends as 1 with -et 2, and -lt 2 ends as 6 when there is one field.
// Order must not matter for the dither type, so -dt 5 before -m 7 still keeps 5. The limits 32767
// for the width and 256 for the jobs are tested here, and the next value above each in
// RejectedOption.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedIntegerOption,
    testing::Values(
        AcceptedCase{{"-x", "640"}, read<&ConversionSettings::layout, &ScreenLayout::xsize>, 640},
        AcceptedCase{{"-x=640"}, read<&ConversionSettings::layout, &ScreenLayout::xsize>, 640},
        AcceptedCase{{"--xs=640"}, read<&ConversionSettings::layout, &ScreenLayout::xsize>, 640},
        AcceptedCase{{"--xsize=32767"}, read<&ConversionSettings::layout, &ScreenLayout::xsize>, 32767},
        AcceptedCase{{"-y", "2"}, read<&ConversionSettings::layout, &ScreenLayout::ysize>, 2},
        AcceptedCase{{"-m", "abc"}, read<&ConversionSettings::reduction, &Reduction::method>, 0},
        AcceptedCase{{"-m", " +6xyz"}, read<&ConversionSettings::reduction, &Reduction::method>, 6},
        AcceptedCase{{"-sp", "8"}, read<&ConversionSettings::reduction, &Reduction::spatialerr_type>, 8},
        // an option added later is matched only in full, so this abbreviation still works
        AcceptedCase{{"--sp", "8"}, read<&ConversionSettings::reduction, &Reduction::spatialerr_type>, 8},
        AcceptedCase{{"-cd", "STE"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 4},
        AcceptedCase{{"-cd", "xSTEx"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 4},
        AcceptedCase{{"-cd", "4096"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 4},
        AcceptedCase{{"-cd", "9BIT"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 3},
        AcceptedCase{{"-cd", "stfm"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 3},
        AcceptedCase{{"-cd", "5"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 5},
        AcceptedCase{{"-s", "2", "-s", "3"}, read<&ConversionSettings::output, &OutputFormat::storage>, 3},
        AcceptedCase{{"-et", "1", "-ei", "7"}, read<&ConversionSettings::reduction, &Reduction::error_iters>, 7},
        AcceptedCase{{"-et", "2", "-ei", "7"}, read<&ConversionSettings::reduction, &Reduction::error_iters>, 1},
        AcceptedCase{{"-f", "1", "-lt", "2"}, read<&ConversionSettings::reduction, &Reduction::lace_type>, 6},
        AcceptedCase{{"-f", "0", "-lt", "2"}, read<&ConversionSettings::reduction, &Reduction::lace_type>, 2},
        AcceptedCase{{"-f", "0", "-fm", "2"}, read<&ConversionSettings::layout, &ScreenLayout::fieldmode>, 2},
        AcceptedCase{{"-fm", "1", "-f", "1"}, read<&ConversionSettings::layout, &ScreenLayout::colour_depth>, 5},
        AcceptedCase{{"-j", "2"}, read<&ConversionSettings::jobs>, 2},
        AcceptedCase{{"-j", "0"}, read<&ConversionSettings::jobs>, 0},
        AcceptedCase{{"--jobs=256"}, read<&ConversionSettings::jobs>, 256},
        AcceptedCase{{"--jo", "3"}, read<&ConversionSettings::jobs>, 3},
        // method 7 brings its own input dither unless -dt or -dl is given
        AcceptedCase{{"-m", "7"}, read<&ConversionSettings::reduction, &Reduction::dither_type>, 3},
        AcceptedCase{{"-m", "7", "-dt", "0"}, read<&ConversionSettings::reduction, &Reduction::dither_type>, 0},
        AcceptedCase{{"-dt", "5", "-m", "7"}, read<&ConversionSettings::reduction, &Reduction::dither_type>, 5},
        AcceptedCase{{"-m", "7", "-dl", "1"}, read<&ConversionSettings::reduction, &Reduction::dither_type>, 0},
        AcceptedCase{{"-m", "6"}, read<&ConversionSettings::reduction, &Reduction::dither_type>, 0}),
    [](const testing::TestParamInfo<AcceptedIntegerOption::ParamType>& info) {
        // GoogleTest accepts only letters, digits and underscores in a case name and needs each
        // name to be unique, so the raw arguments cannot serve as they are.
        const auto& p = info.param;
        return test::readable_case_name(info.index, test::joined(p.args));
    });

struct NumberCase {
    std::vector<std::string> args;
    float (*field)(const ConversionSettings&);
    float expected;
};

float stored(const ConversionSettings& s, const NumberCase& c) { return c.field(s); }

class AcceptedNumberOption : public testing::TestWithParam<NumberCase> {};

TEST_P(AcceptedNumberOption, StoresTheValue) { expect_stored(GetParam()); }

// -el takes a percentage and stores a fraction, so 50 becomes 0.5, and both ends, 0 and 100, are
// accepted. Reading "0x10" stops at the x and gives 0. Method 7 alone sets the dither level to
// 0.5, adding -dt 5 gives 1.0, and an explicit -dl 0.25 wins. A negative -dl has to be joined with
// =, while --brightness takes its negative value as a separate argument. The two empty lists check
// defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedNumberOption,
    testing::Values(
        NumberCase{{"-dl=-0.5"}, read_number<&ConversionSettings::reduction, &Reduction::dither_level>, -0.5f},
        NumberCase{{"-el", "50"}, read_number<&ConversionSettings::reduction, &Reduction::error_level>, 0.5f},
        NumberCase{{"-el", "0"}, read_number<&ConversionSettings::reduction, &Reduction::error_level>, 0.0f},
        NumberCase{{"-el", "100"}, read_number<&ConversionSettings::reduction, &Reduction::error_level>, 1.0f},
        NumberCase{{"-nnb", "0.0101"}, read_number<&ConversionSettings::reduction, &Reduction::nn_breadth>, 0.0101f},
        NumberCase{{"-nnr", "1e-3"}, read_number<&ConversionSettings::reduction, &Reduction::nn_rate>, 0.001f},
        NumberCase{{"-pfmi", "1"}, read_number<&ConversionSettings::reduction, &Reduction::pfm_influence>, 1.0f},
        NumberCase{{"-pfmg", "0x10"}, read_number<&ConversionSettings::reduction, &Reduction::pfm_gamma>, 0.0f},
        NumberCase{{"--spd", "8"}, read_number<&ConversionSettings::reduction, &Reduction::samples_per_degree>, 8.0f},
        NumberCase{{"-m", "7"}, read_number<&ConversionSettings::reduction, &Reduction::dither_level>, 0.5f},
        NumberCase{
            {"-m", "7", "-dt", "5"}, read_number<&ConversionSettings::reduction, &Reduction::dither_level>, 1.0f},
        NumberCase{
            {"-m", "7", "-dl", "0.25"}, read_number<&ConversionSettings::reduction, &Reduction::dither_level>, 0.25f},
        NumberCase{{"--spd=64"}, read_number<&ConversionSettings::reduction, &Reduction::samples_per_degree>, 64.0f},
        NumberCase{{"--spd", "1"}, read_number<&ConversionSettings::reduction, &Reduction::samples_per_degree>, 1.0f},
        NumberCase{{}, read_number<&ConversionSettings::reduction, &Reduction::samples_per_degree>, 16.0f},
        NumberCase{{"--brightness", "-0.25"}, read_number<&ConversionSettings::framing, &Framing::brightness>, -0.25f},
        NumberCase{{"--contrast=1"}, read_number<&ConversionSettings::framing, &Framing::contrast>, 1.0f},
        NumberCase{{"--saturation", "0"}, read_number<&ConversionSettings::framing, &Framing::saturation>, 0.0f},
        NumberCase{{"--gamma", "2.2"}, read_number<&ConversionSettings::framing, &Framing::gamma>, 2.2f},
        NumberCase{{}, read_number<&ConversionSettings::framing, &Framing::gamma>, 1.0f}),
    [](const testing::TestParamInfo<AcceptedNumberOption::ParamType>& info) {
        const auto& p = info.param;
        // The index is passed too: the two cases with no arguments would otherwise have nothing to
        // tell their names apart.
        return test::readable_case_name(info.index, test::joined(p.args));
    });

// message is the complete expected console output, newline included, not a fragment.
struct RejectedCase {
    std::vector<std::string> args;
    std::string message;
};

class RejectedOption : public testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedOption, PrintsItsMessageAndStopsWithoutKeyWait) {
    ConversionSettings s;
    const Parsed p = parse(s, GetParam().args);
    ASSERT_TRUE(p.stop);
    // A rejected value ends with status 1 but leaves wait_for_key off, unlike the fatal errors
    // further down.
    EXPECT_EQ(p.stop->status, 1);
    EXPECT_FALSE(p.stop->wait_for_key);
    EXPECT_EQ(p.out, GetParam().message);
    EXPECT_EQ(p.err, "");
}

// The value 4294967298 is 2 to the 32nd plus 2: cut to 32 bits it would become 2, which -y
// accepts. An NN breadth of 0.01 is refused though 0.0101 passes, so 0.01 itself is outside the
// range. Gamma nan matters because nan compares false with both bounds, and a check for below or
// above would let it through. -x 1 before -h shows that a bad value met first beats the help. An
// abbreviated option is reported by its full name, as --verb=1 gives --verbose, while the
// abbreviation --fi is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedOption,
    testing::Values(
        RejectedCase{{"-x"}, "error - invalid argument: -x\n"},
        RejectedCase{{"-verbose", "a.jpg"}, "error - invalid argument: -verbose\n"},
        RejectedCase{{"--verb=1", "a.jpg"}, "error - invalid argument: --verbose\n"},
        RejectedCase{{"-v=1", "a.jpg"}, "error - invalid argument: -v\n"},
        RejectedCase{{"-dl", "-0.5", "a.jpg"}, "error - invalid argument: -dl\n"},
        RejectedCase{{"--field=2", "a.jpg"}, "error - invalid argument: --field\n"},
        RejectedCase{{"-n", "3", "a.jpg"}, "error - invalid argument: -n\n"},
        RejectedCase{{"-", "a.jpg"}, "error - invalid argument: -\n"},
        RejectedCase{{"--", "a.jpg"}, "error - invalid argument: --\n"},
        RejectedCase{{"--dither-l", "9", "a.jpg"}, "error - invalid dither level: 9\n"},
        RejectedCase{{"-el", "150", "a.jpg"}, "error - invalid error level: 150%\n"},
        RejectedCase{{"-el=-1", "a.jpg"}, "error - invalid error level: -1%\n"},
        RejectedCase{{"-x", "abc", "a.jpg"}, "error - invalid x size: abc\n"},
        RejectedCase{{"-x", "32768", "a.jpg"}, "error - invalid x size: 32768\n"},
        RejectedCase{{"-y", "4294967298", "a.jpg"}, "error - invalid y size: 4294967298\n"},
        RejectedCase{{"-s", "5", "a.jpg"}, "error - invalid storage format: 5\n"},
        RejectedCase{{"-f", "3", "a.jpg"}, "error - invalid field count: 3\n"},
        RejectedCase{{"-fm=-1", "a.jpg"}, "error - invalid field mode: -1\n"},
        RejectedCase{{"-cd", "Falcon", "a.jpg"}, "error - invalid native colour depth: falcon\n"},
        RejectedCase{{"-cd", "7", "a.jpg"}, "error - invalid native colour depth: 7\n"},
        RejectedCase{{"-m", "8", "a.jpg"}, "error - invalid method: 8\n"},
        RejectedCase{{"-lt", "7", "a.jpg"}, "error - invalid interlace type: 7\n"},
        RejectedCase{{"-dt", "9", "a.jpg"}, "error - invalid dither type: 9\n"},
        RejectedCase{{"-et", "3", "a.jpg"}, "error - invalid error diffusion type: 3\n"},
        RejectedCase{{"-spet", "9", "a.jpg"}, "error - invalid error diffusion type: 9\n"},
        RejectedCase{{"-ei", "50", "a.jpg"}, "error - invalid error number of error iterations: 50\n"},
        RejectedCase{{"-nnd", "0", "a.jpg"}, "error - invalid NN depth: 0\n"},
        RejectedCase{{"-nnb", "0.01", "a.jpg"}, "error - invalid NN breadth: 0.01 (range 0.0 -> 1.0)\n"},
        RejectedCase{{"-nnr", "0.0001", "a.jpg"}, "error - invalid NN rate: 0.0001 (range 0.0 -> 1.0)\n"},
        RejectedCase{{"-pfmg", "100.5", "a.jpg"}, "error - invalid PFM gamma: 100.5\n"},
        RejectedCase{{"-pfmi", "1.5", "a.jpg"}, "error - invalid PFM influence: 1.5 (range 0.0 -> 1.0)\n"},
        RejectedCase{{"-x", "1", "-h"}, "error - invalid x size: 1\n"},
        RejectedCase{{"-j=-1", "a.jpg"}, "error - invalid job count: -1\n"},
        RejectedCase{{"-j", "-1", "a.jpg"}, "error - invalid argument: -j\n"},
        RejectedCase{{"--jobs=257", "a.jpg"}, "error - invalid job count: 257\n"},
        RejectedCase{{"-j"}, "error - invalid argument: -j\n"},
        RejectedCase{{"--max-megapixels", "0", "a.jpg"}, "error - invalid megapixel limit: 0 (range 1 -> 4096)\n"},
        RejectedCase{{"--max-megapixels=64k", "a.jpg"}, "error - invalid megapixel limit: 64k (range 1 -> 4096)\n"},
        RejectedCase{{"--max-megapixels", "4097", "a.jpg"}, "error - invalid megapixel limit: 4097 (range 1 -> 4096)\n"},
        RejectedCase{{"--spd", "0.5", "a.jpg"}, "error - invalid samples per degree: 0.5 (range 1 -> 64)\n"},
        RejectedCase{{"--spd=65", "a.jpg"}, "error - invalid samples per degree: 65 (range 1 -> 64)\n"},
        RejectedCase{{"--spd", "far", "a.jpg"}, "error - invalid samples per degree: far (range 1 -> 64)\n"},
        RejectedCase{{"--fit", "squash", "a.jpg"}, "error - invalid fit: squash (stretch, fit or fill)\n"},
        RejectedCase{{"--fi", "fit", "a.jpg"}, "error - invalid argument: --fi\n"},
        RejectedCase{{"--crop", "10x10", "a.jpg"}, "error - invalid crop: 10x10 (WxH+X+Y)\n"},
        RejectedCase{{"--crop", "0x10+0+0", "a.jpg"}, "error - invalid crop: 0x10+0+0 (WxH+X+Y)\n"},
        RejectedCase{{"--crop", "10x10+0+0+", "a.jpg"}, "error - invalid crop: 10x10+0+0+ (WxH+X+Y)\n"},
        RejectedCase{{"--crop", "123456x1+0+0", "a.jpg"}, "error - invalid crop: 123456x1+0+0 (WxH+X+Y)\n"},
        RejectedCase{{"--crop", "10x10+-1+0", "a.jpg"}, "error - invalid crop: 10x10+-1+0 (WxH+X+Y)\n"},
        RejectedCase{{"--brightness", "1.5", "a.jpg"}, "error - invalid brightness: 1.5 (range -1 -> 1)\n"},
        RejectedCase{{"--contrast", "-2", "a.jpg"}, "error - invalid contrast: -2 (range -1 -> 1)\n"},
        RejectedCase{{"--saturation", "-1", "a.jpg"}, "error - invalid argument: --saturation\n"},
        RejectedCase{{"--saturation=2.5", "a.jpg"}, "error - invalid saturation: 2.5 (range 0 -> 2)\n"},
        RejectedCase{{"--gamma", "0.1", "a.jpg"}, "error - invalid gamma: 0.1 (range 0.2 -> 5)\n"},
        RejectedCase{{"--gamma", "nan", "a.jpg"}, "error - invalid gamma: nan (range 0.2 -> 5)\n"},
        RejectedCase{{"*.nothing-matches-this"}, "error globbing files\n"}),
                         [](const testing::TestParamInfo<RejectedOption::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, test::joined(p.args));
                         });

TEST(CommandLine, FramingIsStoredAsGiven) {
    ConversionSettings s;
    EXPECT_FALSE(parse(s, {"--crop", "10x20+3+4", "--fit", "fill", "a.jpg"}).stop);
    EXPECT_TRUE(s.framing.crop_given);
    // The four crop numbers all differ, so a swapped pair would show.
    EXPECT_EQ(s.framing.crop_width, 10);
    EXPECT_EQ(s.framing.crop_height, 20);
    EXPECT_EQ(s.framing.crop_x, 3);
    EXPECT_EQ(s.framing.crop_y, 4);
    EXPECT_EQ(s.framing.fit_mode, Fit::fill);
    // Fresh settings, because the first object already holds the crop and the fill mode.
    ConversionSettings defaults;
    EXPECT_FALSE(parse(defaults, {"a.jpg"}).stop);
    EXPECT_FALSE(defaults.framing.crop_given);
    EXPECT_EQ(defaults.framing.fit_mode, Fit::stretch);
}

TEST(CommandLine, InputsAndOptionsMixInAnyOrder) {
    ConversionSettings s;
    const Parsed p = parse(s, {"_test1", "-v", "_test2"});
    ASSERT_FALSE(p.stop);
    EXPECT_TRUE(s.verbose);
    // Inputs keep their command line order; -v between them must not take _test2 as its value.
    ASSERT_EQ(s.tasks.size(), 2u);
    EXPECT_EQ(s.tasks[0].source_path, "_test1");
    EXPECT_EQ(s.tasks[1].source_path, "_test2");
}

TEST(CommandLine, HelpPrintsUsageBeforeLaterBadValuesAndWaitsForKey) {
    ConversionSettings s;
    // -x 1 is refused on its own, so reaching the help shows that parsing stopped at -h. The
    // opposite order is a case of RejectedOption.
    const Parsed p = parse(s, {"-h", "-x", "1"});
    ASSERT_TRUE(p.stop);
    EXPECT_EQ(p.stop->status, 1);
    EXPECT_TRUE(p.stop->wait_for_key);
    // rfind with start 0 can match only at the beginning, which makes this a prefix test; the text
    // after the prefix is left unchecked.
    EXPECT_EQ(p.out.rfind("Tessaline ST/e image renderer v5.12 R2\nbuilt on ", 0), 0u);
    EXPECT_NE(p.out.find("\n -spet, --spatialerr-type\t> spatial error type 0-8\n"), std::string::npos);
    EXPECT_NE(p.out.find("\n -pfmi\t\t\t> PFM influence\n"), std::string::npos);
    const std::string ending = " -s, --storage\t\t> output format 0-4\n\npress any key...\n";
    // Comparing the tail shows that the key prompt is the last thing printed.
    EXPECT_EQ(p.out.substr(p.out.size() - ending.size()), ending);
    EXPECT_NE(p.out.find("\n --spd\t\t\t> -m 7 viewing distance: samples a degree 1-64 (16)\n"), std::string::npos);
    EXPECT_NE(p.out.find("\n --fit\t\t\t> stretch (default), fit (black bars), fill (centred crop)\n"),
              std::string::npos);
    EXPECT_NE(p.out.find("\n --timing NAME\t\t> a display mode of our display program: st48"), std::string::npos);
    EXPECT_NE(p.out.find("\n --write-tables DIR\t> write the timing's PCT and DPT as CSV files there, then stop\n"),
              std::string::npos);
    EXPECT_NE(p.out.find("\n --format\t\t> tsl (default), spu or spc"), std::string::npos);
    // with the -j, --max-megapixels and --spd lines, the framing and tone block, the timing and format lines
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), '\n'), 52);
}

// message is compared with the text in the stop, not with the console.
struct FatalCase {
    std::vector<std::string> args;
    std::string message;
};

class FatalInputError : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalInputError, StopsWithItsMessageAndAKeyWait) {
    ConversionSettings s;
    // p.out is not checked here: read_pct, for one, logs that it is reading the table before it
    // finds that the file cannot be opened.
    const Parsed p = parse(s, GetParam().args);
    ASSERT_TRUE(p.stop);
    EXPECT_EQ(p.stop->status, 1);
    EXPECT_TRUE(p.stop->wait_for_key);
    EXPECT_EQ(p.stop->message, GetParam().message);
    EXPECT_EQ(p.err, "") << "the program prints it, not the parse";
    EXPECT_TRUE(p.stop->prompt);
}

// Opening / as a PCT file succeeds and the failure shows only on reading, hence a message other
// than the one for a missing file. The DPT cases report both as a table of 0 entries, against the
// 320 of the default width. The directory . counts as no input. A shared palette needs two fields
// and a shared bitmap one, and since two is the default, -fm 1 alone already fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalInputError,
    testing::Values(
        FatalCase{{}, "error - no input files specified!\n"},
        FatalCase{{"."}, "error - no input files specified!\n"},
        // clang-format off
        FatalCase{{"-o", "x.bin", "a.jpg", "b.jpg"}, "error - multiple inputs can't be converted to a single file! remove [-o <outfile>] from spec for batching\n"},
        // clang-format on
        FatalCase{{"-f", "1", "-fm", "2", "a.jpg"},
                  "error - 'shared palette' field mode requires fields==2 for colour reduction\n"},
        FatalCase{{"-fm", "1", "a.jpg"}, "error - 'shared bitmap' field mode requires fields==1 for colour reduction\n"},
        FatalCase{{"-pct", "/nonexistent/table.csv", "a.jpg"}, "error - could not open PCT file [/nonexistent/table.csv]!\n"},
        FatalCase{{"-pct", "/", "a.jpg"}, "error - could not read PCT file [/]!\n"},
        FatalCase{{"-dpt", "/", "a.jpg"}, "error - too few entries (0) in DPT file! should correspond to display width (320).\n"},
        FatalCase{{"-dpt", "/nonexistent/table.csv", "a.jpg"},
                  "error - too few entries (0) in DPT file! should correspond to display width (320).\n"}),
                         [](const testing::TestParamInfo<FatalInputError::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, test::joined(p.args));
                         });

TEST(CommandLine, SharedBitmapWithOneFieldRaisesDepthAndSaysSo) {
    ConversionSettings s;
    const Parsed p = parse(s, {"-v", "-fm", "1", "-f", "1", "a.jpg"});
    ASSERT_FALSE(p.stop);
    EXPECT_EQ(s.layout.colour_depth, 5);
    // Equality on the whole output also shows that -v adds no other line here.
    EXPECT_EQ(p.out, "extending bitdepth for shared bitmap / dual palette image\n");
}

TEST(CommandLine, OutfileReplacesTheOutputOfTheOnlyInput) {
    ConversionSettings s;
    ASSERT_FALSE(parse(s, {"photo.jpg", "-o", "out.bin"}).stop);
    ASSERT_EQ(s.tasks.size(), 1u);
    // Without -o the name would come from the input with its extension replaced, photo.TSL.
    EXPECT_EQ(s.tasks[0].output_path, "out.bin");
}

TEST(CommandLine, EmptyOutfileCountsAsNotGiven) {
    ConversionSettings s;
    // Had the empty name counted as given, the two inputs would stop with the multiple inputs
    // error.
    ASSERT_FALSE(parse(s, {"a.jpg", "b.png", "-o="}).stop);
    ASSERT_EQ(s.tasks.size(), 2u);
    EXPECT_EQ(s.tasks[1].output_path, "b.TSL");
}

TEST(CommandLine, WidthWithoutTableWarnsAndLeavesNoTables) {
    ConversionSettings s;
    // 640 differs from builtin_table_width and no file is named, so read_pct warns and leaves
    // pct_table unset. -q does not silence either warning.
    const Parsed p = parse(s, {"-q", "-x", "640", "a.jpg"});
    ASSERT_FALSE(p.stop);
    EXPECT_EQ(s.layout.pct_table, nullptr);
    EXPECT_EQ(s.layout.dpt_table, nullptr);
    // The PCT warning comes first because read_dpt runs after read_pct.
    EXPECT_EQ(p.out,
              "warning - specified xsize independently of PCT - image processing will continue but multipalette "
              "reduction steps will be skipped...\n"
              "warning - no DPT specified - if image displays vertical bands you may need to mask colours under "
              "changing pixels\n");
}

}  // namespace
}  // namespace tsl
