// Batches converted side by side (-j) must look exactly like batches
// converted one task after another: the same files, the same console output
// in the same order, the same exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tsl::test {
namespace {

// Converts identical inputs in two separate folders, once one task at a time and once with jobs
// side by side, then compares the console text and the files byte for byte. fill_folder gives both
// folders the same pictures and one broken file, so the place of an error message in the output is
// tested too. The parameterized test repeats this for each Batch, putting its options before the
// job count and the inputs; plain tests cover -j 0 and the help text.
struct Batch {
    const char* name;
    std::vector<std::string> options;
};

const Batch batches[] = {
    {"quiet", {"-q"}},
    {"verbose", {"-v"}},
    {"diagnostics_one_at_a_time", {"-dg"}},
    {"analytical_method", {"-m", "6", "-f", "1"}},
};

// Inputs with a failing task in the middle (a text file named as a PNG).
void fill_folder(const std::filesystem::path& folder) {
    std::filesystem::copy_file(data_file("coffee.jpg"), folder / "b1.jpg");
    std::filesystem::copy_file(data_file("chelsea.tga"), folder / "b2.tga");
    std::ofstream(folder / "b3.png") << "not a picture\n";
    std::filesystem::copy_file(data_file("astronaut.png"), folder / "b4.png");
    std::filesystem::copy_file(data_file("coffee-rgba32.tga"), folder / "b5.tga");
}

std::vector<std::filesystem::path> files_of(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted to make two listings comparable as
    // vectors.
    std::sort(files.begin(), files.end());
    return files;
}

class ParallelBatch : public testing::TestWithParam<Batch> {};

TEST_P(ParallelBatch, LooksExactlyLikeOneTaskAfterAnother) {
    TempDir one, two;
    fill_folder(one.path());
    fill_folder(two.path());
    std::vector<std::string> sequential = GetParam().options, side_by_side = GetParam().options;
    sequential.insert(sequential.end(), {"-j", "1", "b*", "_test2"});
    side_by_side.insert(side_by_side.end(), {"-j", "2", "b*", "_test2"});
    const RunResult a = run_tsl5(sequential, one.path());
    const RunResult b = run_tsl5(side_by_side, two.path());
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    // Two runs could agree because both passed over b3.png; its failure has to show in the output
    // for the comparison to mean anything.
    EXPECT_NE(a.out.find("error - press any key..."), std::string::npos) << a.out;
    const auto files = files_of(one.path());
    // Stops the test when the listings differ, since the loop below reads each name from both
    // folders. The listings include the inputs, so these are compared as well.
    ASSERT_EQ(files, files_of(two.path()));
    for (const auto& file : files) EXPECT_EQ(read_bytes(one / file), read_bytes(two / file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Batches, ParallelBatch, testing::ValuesIn(batches),
                         [](const testing::TestParamInfo<Batch>& info) { return std::string(info.param.name); });

TEST(ParallelBatch, OneJobPerCoreGivesTheSameFiles) {
    TempDir one, all;
    fill_folder(one.path());
    fill_folder(all.path());
    const RunResult a = run_tsl5({"-q", "b*"}, one.path());
    // -j 0 takes the job count from the machine's cores, so it varies between machines; the run
    // above gives no -j and shows the default behaviour.
    const RunResult b = run_tsl5({"-q", "-j", "0", "b*"}, all.path());
    EXPECT_EQ(a.out, b.out);
    for (const auto& file : files_of(one.path())) EXPECT_EQ(read_bytes(one / file), read_bytes(all / file)) << file;
}

TEST(ParallelBatch, UsageListsTheOption) {
    TempDir dir;
    const RunResult run = run_tsl5({"-h"}, dir.path());
    EXPECT_NE(run.out.find(" -j, --jobs\t\t> tasks converted side by side 0-256 (0: one a core)\n"), std::string::npos);
}

}  // namespace
}  // namespace tsl::test
