// Converts pictures, makes ROM images of them and boots them on the emulated
// machine: every frame the screen shows must equal, pixel for pixel, the
// field that tslview predicts, alternating field 0 and field 1.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

// Must cover latest_first_frame plus frames_checked, 106 frames here; raising either of those may
// mean raising this too.
constexpr int frames_to_record = 110;
constexpr int latest_first_frame = 100;  // the picture is on screen within this many frames of reset
constexpr int frames_checked = 6;

struct Picture {
    const char* name;
    const char* source;  // a file of the test data, or a test card
};

// The options go to the converter only; the machine also decides how tslview predicts, and the
// clock reaches just the emulator.
struct Setting {
    const char* name;
    std::vector<std::string> options;
    Machine machine;
    int cpu_mhz = 8;
};

const Picture pictures[] = {
    {"coffee", "coffee.jpg"}, {"astronaut", "astronaut.png"}, {"chelsea", "chelsea.tga"},
    {"grey_ramp_card", "_test1"}, {"noise_card", "_test2"},
};

const Setting settings_tested[] = {
    {"defaults", {}, Machine::ste},
    {"one_field", {"-f", "1"}, Machine::ste},
    {"st_one_field", {"-f", "1", "-cd", "3"}, Machine::st},
    {"shared_bitmap", {"-f", "1", "-fm", "1"}, Machine::ste},
    {"raw_storage", {"-s", "2"}, Machine::ste},
    {"method_7", {"-m", "7"}, Machine::ste},
    {"mega_ste_at_16_mhz", {}, Machine::megaste, 16},
};

class DisplayOnMachine : public testing::TestWithParam<std::tuple<Picture, Setting>> {};

// The prediction and the ROM image are both made from the same converted file, so a mismatch lies
// in how it is decoded or shown, not in the conversion.
TEST_P(DisplayOnMachine, EveryFrameShowsTheFieldTslviewPredicts) {
    const auto& [picture, setting] = GetParam();
    TempDir dir;
    std::string source = picture.source;
    // A leading underscore marks a test card, whose name the converter takes as it is; other names
    // become paths into the test data, because the tools run in the temporary directory.
    if (source[0] != '_') source = data_file(source);
    std::vector<std::string> convert = setting.options;
    convert.insert(convert.end(), {"-q", source, "-o", "picture.TSL"});
    ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
    std::vector<std::string> view = {"-q", "--fields", "picture.TSL"};
    // The prediction has to be for the machine that is emulated; for the others tslview runs
    // without this option.
    if (setting.machine == Machine::st) view.insert(view.begin(), {"-cd", "st"});
    ASSERT_EQ(run_tslview(view, dir.path()).status, 0);
    const RunResult rom = run_tslrom({"-q", "picture.TSL", "-o", "picture.img"}, dir.path());
    ASSERT_EQ(rom.status, 0) << rom.err;

    const std::vector<ScreenFrame> fields = predicted_fields(dir / "picture", setting.machine);
    // Without a predicted field there would be nothing to compare the screen with.
    ASSERT_FALSE(fields.empty());

    EmulatorSetup machine;
    machine.machine = setting.machine;
    machine.cpu_mhz = setting.cpu_mhz;
    machine.frames = frames_to_record;
    const EmulatorRun run = run_emulator(dir / "picture.img", machine);
    EXPECT_TRUE(run.pixels_doubled);
    // The result describes the first thing found wrong and is empty on success; the console output
    // is added to help trace a picture that never appeared.
    const std::string wrong = fields_shown_in_turn(run, fields, latest_first_frame, frames_checked);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
}

// Joins both names, as in coffee_defaults, which stays unique as long as the names within each
// table are.
std::string case_name(const testing::TestParamInfo<DisplayOnMachine::ParamType>& info) {
    std::string name = std::get<0>(info.param).name;
    return name.append("_").append(std::get<1>(info.param).name);
}

// Each picture runs with each setting, 5 x 7 = 35 emulator runs, so one new entry in either table
// adds several.
INSTANTIATE_TEST_SUITE_P(PicturesAndSettings, DisplayOnMachine,
                         testing::Combine(testing::ValuesIn(pictures), testing::ValuesIn(settings_tested)), case_name);

}  // namespace
}  // namespace tsl::test
