/*
 * Checks how names and wildcard patterns become conversion tasks, using real files in a temporary
 * folder. expand_inputs is tried alone for order, dropped names and failure, and build_task_list
 * for the pairing of sources with output names. The two report in opposite ways: expand_inputs
 * returns true on success, build_task_list false.
 */
#include <gtest/gtest.h>

#include "base/log.h"

#include <filesystem>

#include "app/input_expansion.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// Runs the expansion from inside `folder`, as the program sees relative names.
class InputExpansion : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    // Runs before the members are destroyed, so the process has left folder_ by the time its
    // destructor runs.
    void TearDown() override { std::filesystem::current_path(previous_); }

    void touch(const std::string& name) { folder_.write(name, "x"); }

    ConsoleLog log_;
    test::TempDir folder_;
    std::filesystem::path previous_;
};

TEST_F(InputExpansion, PatternsSortPerPatternAndLiteralsStayWhereTheyStood) {
    touch("Z.jpg");
    touch("a.jpg");
    touch("b.PNG");
    std::vector<ConversionTask> tasks;
    test::ConsoleCapture console;
    ASSERT_FALSE(build_task_list({"b.PNG", "*.jpg", "_test0"}, "", ".TSL", tasks, log_));
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[0].source_path, "b.PNG");
    EXPECT_EQ(tasks[0].output_path, "b.TSL");
    EXPECT_EQ(tasks[1].source_path, "a.jpg");
    // Plain byte order would put the capital Z first; the expected order ignores case.
    EXPECT_EQ(tasks[2].source_path, "Z.jpg");
    EXPECT_EQ(tasks[2].output_path, "Z.TSL");
    EXPECT_EQ(tasks[3].source_path, "_test0");
    EXPECT_EQ(tasks[3].output_path, "_test0.TSL");
}

TEST_F(InputExpansion, PrefixSortsFirstAndDirectoriesLoseTheirMark) {
    touch("ab.tga");
    touch("a.tga");
    std::filesystem::create_directory(folder_ / "a.tgadir");
    std::vector<std::string> names;
    ASSERT_TRUE(expand_inputs({"a*"}, names));
    EXPECT_EQ(names, (std::vector<std::string>{"a.tga", "a.tgadir", "ab.tga"}));
}

TEST_F(InputExpansion, DotDirectoriesAreDroppedFromLiteralsAndPatterns) {
    std::vector<std::string> names;
    // The folder is empty, so no names remain, yet the call succeeds, unlike a pattern without a
    // match.
    ASSERT_TRUE(expand_inputs({".", "..", ".*"}, names));
    EXPECT_TRUE(names.empty());
}

TEST_F(InputExpansion, PatternWithoutMatchFails) {
    std::vector<std::string> names;
    EXPECT_FALSE(expand_inputs({"_test1", "*.tga"}, names));
}

TEST(OutputPath, CutsAtTheLastPointAnywhere) {
    EXPECT_EQ(default_output_path("photo.jpg"), "photo.TSL");
    EXPECT_EQ(default_output_path("a.b.c.png"), "a.b.c.TSL");
    // The last point lies in the folder name, so ".v2/photo" is replaced as a whole.
    EXPECT_EQ(default_output_path("pics.v2/photo"), "pics.TSL");
    EXPECT_EQ(default_output_path("_test2"), "_test2.TSL");
}

}  // namespace
}  // namespace tsl
