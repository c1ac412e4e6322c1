// What a user has is never lost to a name the programs chose: the README's
// own two steps keep the photo, a run's tables, masks and sources are never
// written over, two inputs of one batch never share an output, and a failed
// conversion says so in the exit status. Odd inputs get a reason, not a crash.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_tsl5;
using test::run_tslview;

// Runs tsl5 and tslview as separate programs in a temporary folder and judges them by exit status,
// console text and the bytes left on disk. A test copies sample pictures in under names chosen to
// collide, keeps the bytes of the file at risk, runs the command and compares the bytes again.
// googletest builds a new fixture for each test, so tests share no folder, but steps within one
// test build on the files of earlier steps and cannot be reordered freely.
class NothingLost : public testing::Test {
protected:
    test::TempDir folder_;
    std::vector<uint8_t> bytes(const std::string& name) const { return test::read_bytes(folder_ / name); }
    void copy(const std::string& sample, const std::string& name) const {
        // Without options copy_file throws when the target exists, so a setup step cannot silently
        // replace a file made by an earlier one.
        std::filesystem::copy_file(test::data_file(sample), folder_ / name);
    }
};

TEST_F(NothingLost, TheReadmesStepsKeepThePhoto) {
    copy("coffee-320x200.png", "photo.png");
    const auto photo = bytes("photo.png");
    // With no -o the output takes the input's base name, giving photo.TSL. The viewer's default
    // name for that is photo.png again, which is the collision the next step needs.
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "photo.png"}, folder_.path()).status, 0);
    const auto viewed = run_tslview({"photo.TSL"}, folder_.path());
    EXPECT_EQ(viewed.status, 1);
    EXPECT_EQ(viewed.err, "tslview: photo.TSL: photo.png exists and tslview did not write it; give another name "
                          "with -o\n");
    EXPECT_EQ(bytes("photo.png"), photo);

    // Named by the user, it is written; a name of its own is written again.
    EXPECT_EQ(run_tslview({"-q", "photo.TSL", "-o", "shown.png"}, folder_.path()).status, 0);
    // The new name moves the viewer's default outputs away from photo.png. The first pass creates
    // them and the second meets files that tslview wrote itself, which it has to replace without
    // complaint.
    std::filesystem::rename(folder_ / "photo.TSL", folder_ / "other.TSL");
    for (int run = 0; run < 2; ++run) {
        const auto again = run_tslview({"--fields", "other.TSL"}, folder_.path());
        EXPECT_EQ(again.status, 0) << again.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ / "other.field0.png"));
    // and the fields' names are guarded as the picture's is
    std::filesystem::copy_file(folder_ / "photo.png", folder_ / "shown.field0.png");
    // shown.png may be written because the user names it; the derived shown.field0.png holds a
    // copy of the photo, and that must end the run with status 1.
    EXPECT_EQ(run_tslview({"--fields", "other.TSL", "-o", "shown.png"}, folder_.path()).status, 1);
    EXPECT_EQ(bytes("shown.field0.png"), photo);
}

TEST_F(NothingLost, TheRunsTablesMasksAndSourcesAreNeverWrittenOver) {
    copy("coffee-320x200.png", "photo.png");
    ASSERT_EQ(run_tsl5({"--write-tables", "."}, folder_.path()).status, 0);
    const auto table = bytes("st48-pct.csv");
    // The table is read through -pct and named again by -o, while the picture comes from
    // photo.png, so the check has to cover more inputs than the picture.
    const auto over_table = run_tsl5({"-q", "-pct", "st48-pct.csv", "-o", "st48-pct.csv", "photo.png"}, folder_.path());
    EXPECT_EQ(over_table.status, 1);
    const std::string refusal = "error - the output file is the input file: st48-pct.csv\nerror - press any key...\n";
    // Other text may precede the refusal, so the end of the output is compared. This assertion
    // keeps the subtraction below from wrapping around, which would make substr throw.
    ASSERT_GE(over_table.out.size(), refusal.size());
    EXPECT_EQ(over_table.out.substr(over_table.out.size() - refusal.size()), refusal);
    EXPECT_EQ(bytes("st48-pct.csv"), table);

    copy("coffee-320x200.png", "final.png");
    const auto final_picture = bytes("final.png");
    const auto diagnosed = run_tsl5({"-q", "-dg", "-m", "1", "final.png"}, folder_.path());
    EXPECT_EQ(diagnosed.status, 1);
    EXPECT_EQ(diagnosed.out,
              "error - the diagnostics would write over the source final.png: convert it from another folder, or "
              "without -dg\nerror - press any key...\n");
    EXPECT_EQ(bytes("final.png"), final_picture);
}

TEST_F(NothingLost, TwoInputsOfABatchNeverShareAnOutput) {
    copy("coffee-320x200.png", "x.png");
    copy("coffee.jpg", "x.jpg");
    const auto batch = run_tsl5({"-q", "-m", "1", "x.png", "x.jpg"}, folder_.path());
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.out, "error - x.jpg would write x.TSL, which x.png writes: it is not converted\n"
                         "error - press any key...\n");
    // Converting x.png by itself gives reference bytes: equality shows that x.TSL holds the first
    // input's picture and not the second's.
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "x.png", "-o", "alone.TSL"}, folder_.path()).status, 0);
    EXPECT_EQ(bytes("x.TSL"), bytes("alone.TSL")) << "the first input's picture";
    // side by side too
    const auto parallel = run_tsl5({"-q", "-m", "1", "-j", "2", "x.png", "./x.jpg"}, folder_.path());
    EXPECT_EQ(parallel.status, 1);
    EXPECT_EQ(parallel.out, "error - ./x.jpg would write ./x.TSL, which x.png writes: it is not converted\n"
                            "error - press any key...\n");
}

TEST_F(NothingLost, AFailedConversionEndsWithStatusOne) {
    const auto missing = run_tsl5({"-q", "/nonexistent.png"}, folder_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("error - press any key...\n"), std::string::npos);
    EXPECT_EQ(run_tsl5({"-q", "_test0"}, folder_.path()).status, 0);
}

struct OddInput {
    std::vector<std::string> args;
    int status;
    std::string err;
};

TEST_F(NothingLost, TheViewerGivesOddInputsAReason) {
    std::filesystem::create_directory(folder_ / "pictures");
    // The -pct, -x and -f cases name an x.TSL that does not exist, so their errors must come
    // before the picture is opened. /dev/zero has no end, so it has to be refused by its kind
    // rather than read. Status 1 marks a file that cannot be read, 2 a malformed argument.
    const OddInput cases[] = {
        {{"pictures"}, 1, "tslview: pictures: cannot read the file: it is a folder, not a file\n"},
        {{"--info", "/dev/zero"}, 1, "tslview: /dev/zero: cannot read the file: it is a device, not a file\n"},
        {{"-pct", "pictures", "x.TSL"}, 1, "error - could not read PCT file [pictures]!\n"},
        {{"-x", "320abc", "x.TSL"}, 2, "tslview: invalid width: 320abc (see tslview -h)\n"},
        {{"-f", "2abc", "x.TSL"}, 2, "tslview: field count must be 1 or 2: 2abc (see tslview -h)\n"},
    };
    for (const OddInput& c : cases) {
        const auto run = run_tslview(c.args, folder_.path());
        EXPECT_EQ(run.status, c.status) << test::joined(c.args);
        EXPECT_EQ(run.err, c.err) << test::joined(c.args);
    }
}

}  // namespace
}  // namespace tsl
