// Where the display's colour changes land on the emulated machine, beyond
// the pictures tslview predicts: line 0 with content of its own, the
// borders, and the timing trim moving every change.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/calibration_picture.h"
#include "player/rom_image.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr size_t header = 6;
constexpr size_t bitmap_bytes = 32000;

std::filesystem::path rom_of(const TempDir& dir, const std::vector<uint8_t>& picture_file, int trim,
                             const std::string& name) {
    std::string error;
    const auto image = make_rom_image(picture_file, trim, error);
    EXPECT_TRUE(image) << error;
    const auto path = dir / name;
    write_rom_image(path, image.value_or(std::vector<uint8_t>{}), Machine::ste);
    return path;
}

// Files the converter makes leave line 0 black; this one shows every
// register there, each in a colour of its own, in palette 2 of line 0.
TEST(DisplayTimingOnMachine, LineZeroShowsWhatTslviewShows) {
    TempDir dir;
    ASSERT_EQ(run_tsl5({"-q", "-f", "1", "-s", "2", data_file("coffee.jpg"), "-o", "picture.TSL"}, dir.path()).status,
              0);
    std::vector<uint8_t> file = read_bytes(dir / "picture.TSL");
    ASSERT_EQ(file.size(), header + bitmap_bytes + 2 * (9600 - 32));
    // Pixel x shows register x mod 16, except where that register is being
    // rewritten (the line timing leaves those columns unused).
    for (int x = 0; x < width; ++x) {
        int reg = x % 16;
        if (calibration_change_columns(reg)[2] == x) reg = (reg + 1) % 16;
        for (int p = 0; p < 4; ++p) {
            if (reg >> p & 1) file[header + 8 * (x / 16) + 2 * p + (x % 16 < 8 ? 0 : 1)] |= 0x80 >> (x % 8);
            else file[header + 8 * (x / 16) + 2 * p + (x % 16 < 8 ? 0 : 1)] &= ~(0x80 >> (x % 8));
        }
    }
    for (int reg = 0; reg < 16; ++reg) {
        const int colour = ((reg * 5) & 0xF) << 8 | ((reg * 3 + 1) & 0xF) << 4 | ((reg * 7 + 2) & 0xF);
        file[header + bitmap_bytes + 2 * reg] = static_cast<uint8_t>(colour >> 8);
        file[header + bitmap_bytes + 2 * reg + 1] = static_cast<uint8_t>(colour);
    }
    std::ofstream(dir / "picture.TSL", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(run_tslview({"-q", "--fields", "picture.TSL"}, dir.path()).status, 0);
    const std::vector<ScreenFrame> fields = predicted_fields(dir / "picture", Machine::ste);
    const EmulatorRun run = run_emulator(rom_of(dir, file, 0, "picture.img"), Machine::ste, 80);
    const std::string wrong = fields_shown_in_turn(run, fields, 70, 4);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
}

TEST(DisplayTimingOnMachine, BordersAreBlackOnEverySideInEveryFrame) {
    TempDir dir;
    ASSERT_EQ(run_tsl5({"-q", data_file("coffee.jpg"), "-o", "picture.TSL"}, dir.path()).status, 0);
    ASSERT_EQ(run_tslview({"-q", "--fields", "picture.TSL"}, dir.path()).status, 0);
    const std::vector<ScreenFrame> fields = predicted_fields(dir / "picture", Machine::ste);
    ASSERT_EQ(fields.size(), 2u);
    EmulatorSetup setup;
    setup.frames = 110;
    setup.borders = true;
    const EmulatorRun run = run_emulator(rom_of(dir, read_bytes(dir / "picture.TSL"), 0, "picture.img"), setup);
    ASSERT_GT(run.frame_width, width);
    ASSERT_GT(run.frame_height, height);
    ASSERT_GE(run.frames.size(), 110u);

    // Where the picture lies in the recorded frame: found by the field it shows.
    const auto picture_at = [&](const ScreenFrame& frame, int left, int top, const ScreenFrame& field) {
        for (int y = 0; y < height; ++y) {
            const auto row = frame.begin() + (static_cast<ptrdiff_t>(top + y) * run.frame_width + left) * 3;
            if (!std::equal(row, row + width * 3, field.begin() + static_cast<ptrdiff_t>(y) * width * 3)) return false;
        }
        return true;
    };
    int left = -1, top = -1;
    for (int y = 0; y <= run.frame_height - height && left < 0; ++y) {
        for (int x = 0; x <= run.frame_width - width && left < 0; ++x) {
            for (const ScreenFrame& field : fields) {
                if (picture_at(run.frames[100], x, y, field)) left = x, top = y;
            }
        }
    }
    ASSERT_GE(left, 0) << "no field in frame 100";
    for (int n = 100; n < 106; ++n) {
        const ScreenFrame& frame = run.frames[n];
        EXPECT_TRUE(picture_at(frame, left, top, fields[0]) || picture_at(frame, left, top, fields[1])) << n;
        for (int y = 0; y < run.frame_height; ++y) {
            for (int x = 0; x < run.frame_width; ++x) {
                if (x >= left && x < left + width && y >= top && y < top + height) continue;
                const size_t at = (static_cast<size_t>(y) * run.frame_width + x) * 3;
                ASSERT_TRUE(frame[at] == 0 && frame[at + 1] == 0 && frame[at + 2] == 0)
                    << "frame " << n << ", border pixel " << x << ", " << y;
            }
        }
    }
}

// The columns where a line of the recorded frame changes colour.
std::vector<int> colour_edges(const ScreenFrame& frame, int y) {
    std::vector<int> edges;
    for (int x = 1; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        if (!std::equal(&frame[at], &frame[at] + 3, &frame[at - 3])) edges.push_back(x);
    }
    return edges;
}

TEST(DisplayTimingOnMachine, TheTrimMovesEveryColourChangeByFourPixelsAStep) {
    TempDir dir;
    const std::vector<uint8_t> calibration = calibration_picture();
    const auto last_frame = [&](int trim) {
        const EmulatorRun run =
            run_emulator(rom_of(dir, calibration, trim, "trim" + std::to_string(trim) + ".img"), Machine::ste, 60);
        return run.frames.empty() ? ScreenFrame(width * height * 3) : run.frames.back();
    };
    // Untrimmed, each register takes its palettes one column after the
    // columns the line timing names (those the conversions leave unused);
    // the trim moves each change 4 columns a step, on or off the screen.
    for (const int trim : {0, -2, 1, 2}) {
        const ScreenFrame frame = last_frame(trim);
        for (int reg = 0; reg < 15; ++reg) {
            const int y = reg * calibration_band_lines + calibration_mark_lines + 2;  // below the marks
            std::vector<int> expected;
            for (const int column : calibration_change_columns(reg)) {
                const int lands = column + 1 + 4 * trim;
                if (lands >= 1 && lands < width) expected.push_back(lands);
            }
            EXPECT_EQ(colour_edges(frame, y), expected) << "trim " << trim << ", register " << reg;
        }
    }
}

}  // namespace
}  // namespace tsl::test
