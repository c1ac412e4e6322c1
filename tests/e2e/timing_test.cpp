// --timing and --write-tables as a user runs them: the default mode named
// gives the bytes of no mode at all, the written tables of each mode give
// its bytes too, and the viewer names the mode a file was made for.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_tsl5;
using test::run_tslview;

// Tests that run the programs with relative file names share this fixture. GoogleTest builds a new
// fixture object for each test, so each one starts in its own empty folder, and names such as
// named.TSL and tables can be used again in another test without meeting old output.
class Timing : public testing::Test {
protected:
    test::TempDir folder_;
    std::vector<uint8_t> bytes(const std::string& name) const { return test::read_bytes(folder_ / name); }
};

TEST_F(Timing, OverscanItsWrittenTablesAndItsNameInTheViewer) {
    const std::string source = test::data_file("chelsea.tga");
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "--timing", "overscan", source, "-o", "named.TSL"}, folder_.path()).status, 0);
    // The folder has to exist before the next run: --write-tables refuses a missing folder with
    // status 1, as the last refusal case below shows.
    std::filesystem::create_directory(folder_ / "tables");
    // No picture is named here, so writing the tables must succeed by itself. The run leaves out
    // -q because the line it prints is checked too.
    const auto written = run_tsl5({"--timing", "overscan", "--write-tables", "tables"}, folder_.path());
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "wrote tables/overscan-pct.csv and tables/overscan-dpt.csv\n");
    // The profile row gives the width; the height is the user's to give.
    const auto from_files = run_tsl5({"-q", "-m", "1", "-y", "274", "-pct", "tables/overscan-pct.csv", "-dpt",
                                      "tables/overscan-dpt.csv", source, "-o", "files.TSL"},
                                     folder_.path());
    EXPECT_EQ(from_files.status, 0) << from_files.out << from_files.err;
    // The whole files are compared, not just the pictures. Any value lost or rounded on the way
    // through the CSV files, or a height that differs from the 274 passed with -y, would have to
    // leave every byte unchanged to pass.
    EXPECT_EQ(bytes("named.TSL"), bytes("files.TSL"));

    const auto info = run_tslview({"--info", "named.TSL"}, folder_.path());
    EXPECT_EQ(info.status, 0);
    // rfind with position 0 can match only at the start of the text, so this is a "starts with"
    // test. The sizes and field count must open the first line.
    EXPECT_EQ(info.out.rfind("named.TSL: 416 x 274, 2 fields", 0), 0u) << info.out;
    // The leading newline ties the text to the start of a line. The closing bracket is left out,
    // so the line may go on after "without borders".
    EXPECT_NE(info.out.find("\n  timing: overscan (48 colours a line, 416 x 274 without borders"), std::string::npos)
        << info.out;
    ASSERT_EQ(run_tslview({"-q", "named.TSL", "-o", "named.png"}, folder_.path()).status, 0);
    int width = 0, height = 0;
    // The size is read back from the PNG itself, so the picture written is checked as well as the
    // numbers that --info prints.
    test::read_rgb_png(folder_ / "named.png", width, height);
    EXPECT_EQ(width, 416);
    EXPECT_EQ(height, 274);
}

// Every method and both depths convert an overscan picture that the viewer
// reads as one, with the machine's display able to show it.
class OverscanMethod : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OverscanMethod, ConvertsToAFileOfTheMode) {
    test::TempDir folder;
    // GetParam returns a const reference, so the method's own options are copied before the shared
    // ones are appended.
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"-q", "--timing", "overscan", "_test2", "-o", "picture.TSL"});
    const auto converted = run_tsl5(args, folder.path());
    // This must be a fatal check, because both programs below read picture.TSL. The converter's
    // output is added to the message to show why a method failed.
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    const auto info = run_tslview({"--info", "picture.TSL"}, folder.path());
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find(": 416 x 274, "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\n  timing: overscan "), std::string::npos) << info.out;
    // The exit status is the whole check here; the contents of picture.img are not read.
    EXPECT_EQ(test::run_tslrom({"-q", "picture.TSL", "-o", "picture.img"}, folder.path()).status, 0);
}

// Methods 0 to 7 appear once each. The -cd 3 and -f 1 options are spread over them instead of
// being crossed with every method: 1 and 7 take -cd 3, 2, 4 and 5 take -f 1, 6 takes both, and 0
// and 3 take neither.
INSTANTIATE_TEST_SUITE_P(
    Methods, OverscanMethod,
    testing::Values(std::vector<std::string>{"-m", "0"}, std::vector<std::string>{"-m", "1", "-cd", "3"},
                    std::vector<std::string>{"-m", "2", "-f", "1"}, std::vector<std::string>{"-m", "3"},
                    std::vector<std::string>{"-m", "4", "-f", "1"}, std::vector<std::string>{"-m", "5", "-f", "1"},
                    std::vector<std::string>{"-m", "6", "-cd", "3", "-f", "1"},
                    std::vector<std::string>{"-m", "7", "-cd", "3"}),
    [](const testing::TestParamInfo<std::vector<std::string>>& info) {
        // GoogleTest needs names that are unique within the suite and made of letters, digits and
        // underscores. The index is passed along with the options for this reason.
        return test::readable_case_name(info.index, test::joined(info.param));
    });

TEST_F(Timing, TheDefaultModeAndItsWrittenTablesGiveTheSameBytesAsNoMode) {
    const std::string source = test::data_file("coffee.jpg");
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", source, "-o", "plain.TSL"}, folder_.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "--timing", "st48", source, "-o", "named.TSL"}, folder_.path()).status, 0);
    EXPECT_EQ(bytes("plain.TSL"), bytes("named.TSL"));

    std::filesystem::create_directory(folder_ / "tables");
    const auto written = run_tsl5({"--timing", "st48", "--write-tables", "tables"}, folder_.path());
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.out, "wrote tables/st48-pct.csv and tables/st48-dpt.csv\n");
    // There is no -y here, unlike the overscan test: the tables alone must bring back the bytes of
    // the plain run.
    const auto from_files = run_tsl5(
        {"-q", "-m", "1", "-pct", "tables/st48-pct.csv", "-dpt", "tables/st48-dpt.csv", source, "-o", "files.TSL"},
        folder_.path());
    EXPECT_EQ(from_files.status, 0) << from_files.out << from_files.err;
    EXPECT_EQ(bytes("plain.TSL"), bytes("files.TSL"));
}

TEST_F(Timing, WriteTablesWithoutAModeWritesTheDefaultsAndConvertsNothing) {
    // A picture is named on purpose, so the missing _test2.TSL below shows that --write-tables
    // takes the place of a conversion. With -q the "wrote tables" line must vanish as well.
    const auto run = run_tsl5({"-q", "--write-tables", ".", "_test2"}, folder_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "st48-pct.csv"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "st48-dpt.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "_test2.TSL"));
}

// The message is a fragment to look for, so a case can stop before the part it doesn't want to
// fix, such as the list of modes after "(st48".
struct RefusedTiming {
    std::vector<std::string> args;
    std::string message;
};

class TimingRefused : public testing::TestWithParam<RefusedTiming> {};

TEST_P(TimingRefused, WithItsMessageAndNothingWritten) {
    test::TempDir folder;
    std::vector<std::string> args = GetParam().args;
    // With a picture to convert, the run has all it needs apart from the options under test, so
    // the refusal must come from them.
    args.push_back("_test2");
    const auto run = run_tsl5(args, folder.path());
    EXPECT_EQ(run.status, 1);
    // Both streams are joined before the search, so the test doesn't depend on which one carries
    // the message.
    EXPECT_NE((run.out + run.err).find(GetParam().message), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "_test2.TSL"));
}

// ST48 is refused, so mode names are case-sensitive. The file any.csv is never created: the clash
// between options must be reported, not a failure to read the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingRefused,
    testing::Values(RefusedTiming{{"--timing", "st49"}, "error - invalid timing: st49 (st48"},
                    RefusedTiming{{"--timing", "ST48"}, "error - invalid timing: ST48 (st48"},
                    RefusedTiming{{"--timing", "st48", "-pct", "any.csv"},
                                  "error - --timing gives the PCT and DPT; it cannot be used with -pct or -dpt"},
                    RefusedTiming{{"--timing", "st48", "-dpt", "any.csv"},
                                  "error - --timing gives the PCT and DPT; it cannot be used with -pct or -dpt"},
                    RefusedTiming{{"--write-tables", "no-such-folder"}, "error - no such folder: no-such-folder"}),
    [](const testing::TestParamInfo<RefusedTiming>& info) {
        return test::readable_case_name(info.index, test::joined(info.param.args));
    });

TEST_F(Timing, TheViewerNamesTheModeOfAFileAndNoneForAnotherLayout) {
    ASSERT_EQ(run_tsl5({"-q", "-m", "0", "_test2", "-o", "mode.TSL"}, folder_.path()).status, 0);
    const auto named = run_tslview({"--info", "mode.TSL"}, folder_.path());
    EXPECT_EQ(named.status, 0);
    EXPECT_NE(named.out.find("\n  timing: st48 (48 colours a line, 320 x 200"), std::string::npos) << named.out;

    // Four palettes a line: no built-in mode reads it, and the viewer says
    // what the default mode cannot read.
    std::ofstream(folder_ / "four.csv") << "320,16,4,2,1\n";
    // The stream above is a temporary that closes at the end of its statement, so four.csv is
    // complete on disk before the converter opens it.
    ASSERT_EQ(run_tsl5({"-q", "-m", "0", "-pct", "four.csv", "_test2", "-o", "four.TSL"}, folder_.path()).status, 0);
    const auto unnamed = run_tslview({"--info", "four.TSL"}, folder_.path());
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.out.find("timing:"), std::string::npos);
    // Given the same table, the viewer can read the file, yet it still must not print a timing
    // line: -pct supplies a layout, not a mode name.
    const auto with_pct = run_tslview({"--info", "-pct", "four.csv", "four.TSL"}, folder_.path());
    EXPECT_EQ(with_pct.status, 0) << with_pct.err;
    EXPECT_EQ(with_pct.out.find("timing:"), std::string::npos);
}

}  // namespace
}  // namespace tsl
