// Runs the built program as a user does, with standard input empty.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/picture_decoder.h"
#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_tsl5;

// Checks the converter's exit status, its two output streams and the files it leaves, for single
// tasks, batches and refused options. The Cli tests run tsl5 in folder_, so relative names on the
// command line resolve there and file() finds the results. A source is either a built-in card,
// which needs no file, or a sample that copy_sample must put in place before the run.
// AnalyticalMethods makes its own folder and goes a step further by decoding the written file.
// Many expected texts are exact, so a reworded message in the program fails here.
class Cli : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees files left by another.
    test::TempDir folder_;
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }
    void copy_sample(const std::string& name) {
        // Without copy options this throws when the target exists, so a sample can be copied only
        // once per test.
        std::filesystem::copy_file(test::data_file(name), folder_ / name);
    }
};

TEST_F(Cli, QuietSuccessfulTestCardPrintsOnlyTheCardLine) {
    const auto run = run_tsl5({"-q", "_test2"}, folder_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "selected built-in test source (2)...\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(file("_test2.TSL")));
}

TEST_F(Cli, BatchGoesOnAfterAFailedTaskAndEndsWithKeyPrompt) {
    copy_sample("coffee.jpg");
    // The missing picture stands between two good tasks: the card's file then shows that the
    // failure did not stop the batch, while the status still reports it.
    const auto run = run_tsl5({"-q", "coffee.jpg", "missing.jpg", "_TEST1"}, folder_.path());
    EXPECT_EQ(run.status, 1);  // not the 0 a script could take for success
    // With -q a picture that converts prints nothing, so coffee.jpg leaves no trace here and the
    // text starts with the missing file's message.
    EXPECT_EQ(run.out,
              "\n*** JPEG Format\nFreeImage_Load: failed to open file missing.jpg ***\n"
              "error reading source image!\n"
              "selected built-in test source (1)...\n"
              "error - press any key...\n");
    EXPECT_TRUE(std::filesystem::exists(file("coffee.TSL")));
    EXPECT_TRUE(std::filesystem::exists(file("_TEST1.TSL")));
    EXPECT_FALSE(std::filesystem::exists(file("missing.TSL")));
}

TEST_F(Cli, NamesOfNoKnownKindFailTheirTask) {
    std::filesystem::create_directory(file("dir"));
    // A card name counts only when it stands bare. A folder in front or an unknown extension
    // behind it makes the first two tasks fail on the name, before the "error reading source
    // image!" stage that the third one reaches.
    const auto run = run_tsl5({"-q", "dir/_test2", "_test2.xyz", "_test3.bmp"}, folder_.path());
    EXPECT_EQ(run.status, 1);
    // A missing .bmp is read the BMP way (an extension the image library
    // reads) and fails as a missing file of that format.
    EXPECT_EQ(run.out,
              "error - unknown source image file extension!\n"
              "error - unknown source image file extension!\n"
              "\n*** BMP Format\nFreeImage_Load: failed to open file _test3.bmp ***\n"
              "error reading source image!\n"
              "error - press any key...\n");
}

TEST_F(Cli, VerboseRunShowsEveryStep) {
    // The options can be traced in the log below: -m 0 as "method 0 (simple)", -et 0 as "error
    // feedback disabled" and -f 1 as "field 0 of 1".
    const auto run = run_tsl5({"-v", "-m", "0", "-et", "0", "-f", "1", "_test0"}, folder_.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find("opened FreeImage")),
              "Tessaline ST/e image renderer v5.12 R2\n"
              "colour depth: STE palette (12bit)\n"
              "task: [_test0->_test0.TSL]\n");
    // Resumes after the first "]\n" that follows "opened FreeImage"; searching from the start
    // would stop at the task line, which ends in the same two characters. The + 2 steps over them.
    // What lies between the two cuts goes unchecked, so the library may report itself differently
    // without failing the test.
    const std::string rest = run.out.substr(run.out.find("]\n", run.out.find("opened FreeImage")) + 2);
    EXPECT_EQ(rest,
              "selected built-in test source (0)...\n"
              "> reading source image [_test0]...\n"
              "> source image read ok.\n"
              "> sanitising source image for conversion...\n"
              "check colour depth: 24 ...ok.\n"
              "check dimensions: 320 x 200 ...ok.\n"
              "> image sanitised ok.\n"
              "> converting image...\n"
              "generating image...\n"
              "error feedback disabled...\n"
              "reducing field 0 of 1 / method 0 (simple)...\n"
              "convert field to planar representation... swizzling palette fields... > image converted ok.\n"
              "> creating output file...\n"
              "formatting data for output [_test0.TSL]\n"
              "compressing bitmap 1...\n"
              "verifying...\n"
              "compressing palette 1...\n"
              "creating output file [_test0.TSL]\n"
              "writing output file [_test0.TSL]\n"
              "> conversion completed ok.\n"
              "closed FreeImage...\n"
              "complete!\n");
}

TEST_F(Cli, SameInputGivesTheSameBytesEveryRun) {
    copy_sample("coffee.jpg");
    ASSERT_EQ(run_tsl5({"-q", "coffee.jpg", "-o", "first.TSL"}, folder_.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "coffee.jpg", "-o", "second.TSL"}, folder_.path()).status, 0);
    const auto first = test::read_bytes(file("first.TSL"));
    // Two empty files would be equal as well, so the size must exceed the 6 header bytes.
    EXPECT_GT(first.size(), 6u);
    EXPECT_EQ(first, test::read_bytes(file("second.TSL")));
    ASSERT_EQ(run_tsl5({"-q", "_test2", "-o", "card1.TSL"}, folder_.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "_test2", "-o", "card2.TSL"}, folder_.path()).status, 0);
    EXPECT_EQ(test::read_bytes(file("card1.TSL")), test::read_bytes(file("card2.TSL")));
}

TEST_F(Cli, DepthBeyondTheScreenModelEndsTheRunBeforeAnyTask) {
    const auto verbose = run_tsl5({"-v", "-cd", "6", "_test0"}, folder_.path());
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.out,
              "Tessaline ST/e image renderer v5.12 R2\n"
              "colour depth: Falcon030 (18bit) - not yet properly supported!\n");
    const auto quiet = run_tsl5({"-q", "-cd", "6", "-fm", "1", "-f", "1", "_test0"}, folder_.path());
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.out.find("error - colour depth of 7 bits"), std::string::npos);
    // Both runs used the same folder, so this also covers the verbose one.
    EXPECT_FALSE(std::filesystem::exists(file("_test0.TSL")));
}

TEST_F(Cli, HelpAndOptionErrorsExitWithOne) {
    const auto help = run_tsl5({"--help"}, folder_.path());
    // Help shares its status with a refused option, so a script cannot tell the two apart by the
    // status alone.
    EXPECT_EQ(help.status, 1);
    EXPECT_NE(help.out.find("usage:\n tsl5 [opts] [-o <outfile>] [infile(s)]\n"), std::string::npos);
    const auto bad = run_tsl5({"-x", "1", "_test0"}, folder_.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "error - invalid x size: 1\n");
    const auto none = run_tsl5({"-q"}, folder_.path());
    EXPECT_EQ(none.status, 1);
    // Here the message goes to standard error and only the prompt to standard output, whereas the
    // option error above is on standard output.
    EXPECT_EQ(none.err, "error - no input files specified!\n");
    EXPECT_EQ(none.out, "press any key...\n");
}

TEST_F(Cli, UnwritableOutputIsReportedAndTheBatchGoesOn) {
    const auto run = run_tsl5({"-q", "_test0", "-o", "no-such-folder/out.TSL"}, folder_.path());
    EXPECT_EQ(run.status, 1);
    // The card line comes first because the output file is created only after the source was
    // selected. The folder in the output path is not made on demand.
    EXPECT_EQ(run.out,
              "selected built-in test source (0)...\n"
              "error creating output file! [no-such-folder/out.TSL]\n"
              "reason: no such file or directory\n"
              "> error generating file format!\n"
              "error - press any key...\n");
}

TEST_F(Cli, OutputOntoADirectoryFailsAndLeavesItAlone) {
    std::filesystem::create_directory(file("taken.TSL"));
    const auto run = run_tsl5({"-q", "_test0", "-o", "taken.TSL"}, folder_.path());
    EXPECT_NE(run.out.find("error creating output file! [taken.TSL]\n"), std::string::npos);
    // The message alone would not show whether the directory had been removed or replaced on the
    // way to the error.
    EXPECT_TRUE(std::filesystem::is_directory(file("taken.TSL")));
}

TEST_F(Cli, WidthWithoutTableWritesACleanFileWithoutConversion) {
    const auto run = run_tsl5({"-q", "-x", "64", "-s", "2", "_test0"}, folder_.path());
    EXPECT_EQ(run.status, 0);
    // In numbers: 3200 bitmap and 9568 palette words take 25536 bytes per field, two fields 51072,
    // and the header brings the file to 51078. This is the size of the plain words, with no
    // compression. It has to hold before the zero check, which starts at begin() + 6.
    const auto bytes = test::read_bytes(file("_test0.TSL"));
    // header + two fields of (64/16*4*200 bitmap words + (48*200-32) palette words), all zero
    ASSERT_EQ(bytes.size(), 6u + 2 * (2 * 3200 + 2 * 9568));
    EXPECT_EQ(bytes[4], 0x8B);
    EXPECT_TRUE(std::all_of(bytes.begin() + 6, bytes.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// The parameter is the method number as text, handed unchanged to -m.
class AnalyticalMethods : public testing::TestWithParam<std::string> {};

TEST_P(AnalyticalMethods, ConvertToAFileThatDecodesBackTheSameEveryRun) {
    test::TempDir folder;
    const auto first = test::run_tsl5({"-q", "-m", GetParam(), "-nnd", "3", "_test2", "-o", "a.TSL"}, folder.path());
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.err, "");
    test::run_tsl5({"-q", "-m", GetParam(), "-nnd", "3", "_test2", "-o", "b.TSL"}, folder.path());
    const auto bytes = test::read_bytes(folder / "a.TSL");
    EXPECT_EQ(bytes, test::read_bytes(folder / "b.TSL"));
    // The second argument is the count of palette words per field, 48 * 200 - 32 = 9568. Without
    // -f the run writes two fields, hence the two bitmaps expected below.
    const auto decoded = test::decode_picture(bytes, 48 * 200 - 32);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmaps.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Methods, AnalyticalMethods, testing::Values("3", "5", "6"),
                         [](const testing::TestParamInfo<AnalyticalMethods::ParamType>& info) {
                             // GoogleTest needs a unique name for each case, so the index goes in
                             // along with text such as "method 3".
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, "method " + std::string(p));
                         });

}  // namespace
}  // namespace tsl
