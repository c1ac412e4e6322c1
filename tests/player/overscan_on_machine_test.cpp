// Overscan pictures on the emulated machine: the whole window with borders,
// every row and column, must equal what tslview predicts, frame after frame,
// on the STE and on the ST in each of its four wake states.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr int frames_to_record = 130;
constexpr int latest_first_frame = 120;  // decoding the larger picture takes longer
constexpr int frames_checked = 6;

struct OverscanCase {
    const char* name;
    const char* source;
    std::vector<std::string> options;
    Machine machine;
    int wake_state = 0;
};

const OverscanCase cases[] = {
    {"coffee_method_7_ste", "coffee.jpg", {"-m", "7"}, Machine::ste},
    {"astronaut_shared_bitmap_ste", "astronaut.png", {"-f", "1", "-fm", "1"}, Machine::ste},
    {"chelsea_raw_storage_ste", "chelsea.tga", {"-s", "2"}, Machine::ste},
    {"coffee_st_wake_state_1", "coffee.jpg", {"-f", "1", "-cd", "3"}, Machine::st, 1},
    {"chelsea_st_wake_state_2", "chelsea.tga", {"-cd", "3"}, Machine::st, 2},
    {"astronaut_st_wake_state_3", "astronaut.png", {"-f", "1", "-cd", "3"}, Machine::st, 3},
    {"coffee_st_wake_state_4", "coffee.jpg", {"-cd", "3"}, Machine::st, 4},
    {"noise_card_ste", "_test2", {"-f", "1"}, Machine::ste},
};

class OverscanOnMachine : public testing::TestWithParam<OverscanCase> {};

TEST_P(OverscanOnMachine, EveryFrameShowsTheWholeWindowTslviewPredicts) {
    const OverscanCase& c = GetParam();
    TempDir dir;
    std::string source = c.source;
    if (source[0] != '_') source = data_file(source);
    std::vector<std::string> convert = c.options;
    convert.insert(convert.end(), {"-q", "--timing", "overscan", source, "-o", "picture.TSL"});
    ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
    std::vector<std::string> view = {"-q", "--fields", "picture.TSL"};
    if (c.machine == Machine::st) view.insert(view.begin(), {"-cd", "st"});
    ASSERT_EQ(run_tslview(view, dir.path()).status, 0);
    const RunResult rom = run_tslrom({"-q", "picture.TSL", "-o", "picture.img"}, dir.path());
    ASSERT_EQ(rom.status, 0) << rom.err;
    const std::vector<ScreenFrame> fields = predicted_overscan_fields(dir / "picture", dir / "picture.TSL", c.machine);
    ASSERT_FALSE(fields.empty());

    EmulatorSetup machine;
    machine.machine = c.machine;
    machine.wake_state = c.wake_state;
    machine.borders = true;
    machine.frames = frames_to_record;
    const EmulatorRun run = run_emulator(dir / "picture.img", machine);
    ASSERT_EQ(run.frame_width, 416);
    ASSERT_EQ(run.frame_height, 276);
    const std::string wrong = fields_shown_in_turn(run, fields, latest_first_frame, frames_checked);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
}

INSTANTIATE_TEST_SUITE_P(PicturesAndMachines, OverscanOnMachine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<OverscanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
