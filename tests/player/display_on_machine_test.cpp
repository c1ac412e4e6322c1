// Converts pictures, makes ROM images of them and boots them on the emulated
// machine: every frame the screen shows must equal, pixel for pixel, the
// field that tslview predicts, alternating field 0 and field 1.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int frames_to_record = 110;
constexpr int latest_first_frame = 100;  // the picture is on screen within this many frames of reset
constexpr int frames_checked = 6;

struct Picture {
    const char* name;
    const char* source;  // a file of the test data, or a test card
};

struct Setting {
    const char* name;
    std::vector<std::string> options;
    Machine machine;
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
};

// The emulator shows an ST's 3-bit level L as 34 L (the STE scale without
// its low bit); tslview writes round(255 L / 7). Same levels, another scale.
void to_emulator_st_scale(std::vector<uint8_t>& rgb) {
    for (uint8_t& value : rgb) value = static_cast<uint8_t>(34 * std::lround(value * 7.0 / 255.0));
}

// Pixels that differ on rows 1 to 199 (row 0 has no line above it in the
// line timing, so the converter leaves it alone), with the first one.
size_t differing_pixels(const ScreenFrame& shown, const std::vector<uint8_t>& expected, std::string& first) {
    size_t count = 0;
    for (int y = 1; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const size_t at = (static_cast<size_t>(y) * screen_width + x) * 3;
            if (shown[at] == expected[at] && shown[at + 1] == expected[at + 1] && shown[at + 2] == expected[at + 2]) {
                continue;
            }
            if (count++ == 0) {
                first = std::to_string(x);
                first.append(", ").append(std::to_string(y));
            }
        }
    }
    return count;
}

class DisplayOnMachine : public testing::TestWithParam<std::tuple<Picture, Setting>> {};

TEST_P(DisplayOnMachine, EveryFrameShowsTheFieldTslviewPredicts) {
    const auto& [picture, setting] = GetParam();
    TempDir dir;
    std::string source = picture.source;
    if (source[0] != '_') source = data_file(source);
    std::vector<std::string> convert = setting.options;
    convert.insert(convert.end(), {"-q", source, "-o", "picture.TSL"});
    ASSERT_EQ(run_tsl5(convert, dir.path()).status, 0);
    std::vector<std::string> view = {"-q", "--fields", "picture.TSL"};
    if (setting.machine == Machine::st) view.insert(view.begin(), {"-cd", "st"});
    ASSERT_EQ(run_tslview(view, dir.path()).status, 0);
    const RunResult rom = run_tslrom({"-q", "picture.TSL", "-o", "picture.img"}, dir.path());
    ASSERT_EQ(rom.status, 0) << rom.err;

    std::vector<std::vector<uint8_t>> fields;
    for (int f = 0; f < 2; ++f) {
        const auto png = dir / ("picture.field" + std::to_string(f) + ".png");
        if (!std::filesystem::exists(png)) break;
        int width = 0, height = 0;
        fields.push_back(read_rgb_png(png, width, height));
        ASSERT_EQ(width, screen_width);
        ASSERT_EQ(height, screen_height);
        if (setting.machine == Machine::st) to_emulator_st_scale(fields.back());
    }
    ASSERT_FALSE(fields.empty());

    const EmulatorRun run = run_emulator(dir / "picture.img", setting.machine, frames_to_record);
    ASSERT_EQ(run.frames.size(), static_cast<size_t>(frames_to_record)) << run.console;
    EXPECT_TRUE(run.pixels_doubled);

    // The first frame that shows a field, then the fields in turn.
    int first = -1, field = 0;
    std::string where;
    for (int n = 0; n < latest_first_frame && first < 0; ++n) {
        for (int f = 0; f < static_cast<int>(fields.size()) && first < 0; ++f) {
            if (differing_pixels(run.frames[n], fields[f], where) == 0) first = n, field = f;
        }
    }
    ASSERT_GE(first, 0) << "no field on screen within " << latest_first_frame << " frames; console:\n" << run.console;
    for (int n = first; n < first + frames_checked; ++n) {
        const size_t differing = differing_pixels(run.frames[n], fields[field], where);
        EXPECT_EQ(differing, 0u) << "frame " << n << " against field " << field << ", first at x, y = " << where;
        field = (field + 1) % static_cast<int>(fields.size());
    }
}

std::string case_name(const testing::TestParamInfo<DisplayOnMachine::ParamType>& info) {
    std::string name = std::get<0>(info.param).name;
    return name.append("_").append(std::get<1>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(PicturesAndSettings, DisplayOnMachine,
                         testing::Combine(testing::ValuesIn(pictures), testing::ValuesIn(settings_tested)), case_name);

}  // namespace
}  // namespace tsl::test
