// The two fields of a direct-sampling conversion without field feedback are
// reduced on two threads; verbose runs (which print along the way) reduce
// them one after the other. Both must give the same file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tsl::test {
namespace {

struct Setting {
    const char* name;
    std::vector<std::string> options;
};

const Setting settings_side_by_side[] = {
    {"defaults", {}},
    {"method_0", {"-m", "0"}},
    {"method_1_prng_dither", {"-m", "1", "-dt", "1"}},
    {"method_2_no_error", {"-m", "2", "-et", "0"}},
    {"floyd_prng_lace_st", {"-spet", "0", "-lt", "4", "-cd", "3"}},
    {"shared_bitmap", {"-fm", "2"}},
};

class FieldThreads : public testing::TestWithParam<Setting> {};

TEST_P(FieldThreads, GiveTheFileOfOneFieldAfterTheOther) {
    TempDir dir;
    for (const char* picture : {"coffee.jpg", "chelsea.tga"}) {
        std::vector<std::string> threaded = GetParam().options, sequential = GetParam().options;
        threaded.insert(threaded.end(), {"-q", "-o", "threaded.TSL", data_file(picture)});
        sequential.insert(sequential.end(), {"-v", "-o", "sequential.TSL", data_file(picture)});
        ASSERT_EQ(run_tsl5(threaded, dir.path()).status, 0);
        ASSERT_EQ(run_tsl5(sequential, dir.path()).status, 0);
        EXPECT_EQ(read_bytes(dir / "threaded.TSL"), read_bytes(dir / "sequential.TSL")) << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, FieldThreads, testing::ValuesIn(settings_side_by_side),
                         [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
