// Spectrum 512 pictures (.SPU and .SPC) on the emulated machine: every register
// changes palette at the format's own columns, and every frame shows
// exactly the picture netpbm's decoder makes of the file (line 0 black),
// from a ROM image and in a slideshow TSLSHOW runs under EmuTOS beside our
// own pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player/rom_image.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr int frames_to_record = 80;
constexpr int latest_first_frame = 40;

// A file whose line y shows register y % 16 in every pixel, with palette 0
// red, palette 1 green and palette 2 blue on every register.
std::vector<uint8_t> register_lines() {
    std::vector<uint8_t> file(51104, 0);
    for (size_t y = 1; y < 200; ++y) {
        const int r = static_cast<int>(y % 16);
        for (size_t group = 0; group < 20; ++group) {
            for (size_t plane = 0; plane < 4; ++plane) {
                const uint8_t byte = (r >> plane & 1) ? 0xFF : 0x00;
                file[y * 160 + group * 8 + plane * 2] = byte;
                file[y * 160 + group * 8 + plane * 2 + 1] = byte;
            }
        }
        for (size_t p = 0; p < 3; ++p) {
            for (size_t c = 0; c < 16; ++c) {
                const size_t at = 32000 + ((y - 1) * 48 + p * 16 + c) * 2;
                file[at] = p == 0 ? 0x07 : 0x00;
                file[at + 1] = p == 1 ? 0x70 : p == 2 ? 0x07 : 0x00;
            }
        }
    }
    return file;
}

EmulatorRun run_rom_of(const TempDir& dir, const std::vector<uint8_t>& file, Machine machine) {
    std::string error;
    const auto image = make_rom_image(file, 0, error);
    EXPECT_TRUE(image) << error;
    if (!image) return {};
    write_rom_image(dir / "spectrum.img", *image, machine);
    EmulatorSetup setup;
    setup.machine = machine;
    setup.frames = frames_to_record;
    return run_emulator(dir / "spectrum.img", setup);
}

class SpectrumColumnsOnMachine : public testing::TestWithParam<Machine> {};

TEST_P(SpectrumColumnsOnMachine, EachRegisterTakesPalettes1And2AtTheFormatsColumns) {
    TempDir dir;
    const EmulatorRun run = run_rom_of(dir, register_lines(), GetParam());
    ASSERT_FALSE(run.frames.empty());
    const ScreenFrame& frame = run.frames.back();
    for (int y = 1; y < 200; ++y) {
        const int r = y % 16;
        const int x1 = r % 2 == 0 ? 10 * r + 1 : 10 * r - 5;
        for (int x = 0; x < 320; ++x) {
            const uint8_t* pixel = frame.data() + (static_cast<size_t>(y) * run.frame_width + x) * 3;
            const int lit = pixel[0] > 0 ? 0 : pixel[1] > 0 ? 1 : pixel[2] > 0 ? 2 : -1;
            const int palette = x < x1 ? 0 : x < x1 + 160 ? 1 : 2;
            ASSERT_EQ(lit, palette) << "line " << y << " (register " << r << ") column " << x;
        }
    }
    const uint8_t* line0 = frame.data();
    EXPECT_TRUE(std::all_of(line0, line0 + 320 * 3, [](uint8_t value) { return value == 0; })) << "line 0 is black";
}

INSTANTIATE_TEST_SUITE_P(Machines, SpectrumColumnsOnMachine, testing::Values(Machine::st, Machine::ste),
                         [](const testing::TestParamInfo<Machine>& info) {
                             return info.param == Machine::st ? "st" : "ste";
                         });

struct SpectrumPicture {
    const char* name;
    std::vector<std::string> tsl5_options;  // none: netpbm's own converter makes the file
    const char* source;
    Machine machine;
    const char* file = "picture.SPU";  // or picture.SPC, compressed
};

class SpectrumOnMachine : public testing::TestWithParam<SpectrumPicture> {};

// Made by tsl5 or by netpbm's ppmtospu.
void make_file(const TempDir& dir, const SpectrumPicture& picture) {
    if (!picture.tsl5_options.empty()) {
        std::vector<std::string> args = picture.tsl5_options;
        args.insert(args.end(), {"-q", data_file(picture.source), "-o", picture.file});
        ASSERT_EQ(run_tsl5(args, dir.path()).status, 0);
        return;
    }
    const RunResult ppm = run_command("pngtopnm", {data_file(picture.source)}, dir.path());
    ASSERT_EQ(ppm.status, 0);
    write_bytes(dir / "source.ppm", std::vector<uint8_t>(ppm.out.begin(), ppm.out.end()));
    const RunResult spu = run_command("ppmtospu", {"-d2", "source.ppm"}, dir.path());
    ASSERT_EQ(spu.status, 0);
    write_bytes(dir / "picture.SPU", std::vector<uint8_t>(spu.out.begin(), spu.out.end()));
}

TEST_P(SpectrumOnMachine, EveryFrameIsNetpbmsPicture) {
    TempDir dir;
    make_file(dir, GetParam());
    const ScreenFrame expected = netpbm_spectrum_picture(dir.path(), GetParam().file);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(run_tslrom({"-q", GetParam().file, "-o", "picture.img"}, dir.path()).status, 0);
    EmulatorSetup setup;
    setup.machine = GetParam().machine;
    setup.frames = frames_to_record;
    write_rom_image(dir / "picture.img", read_bytes(dir / "picture.img"), GetParam().machine);
    const EmulatorRun run = run_emulator(dir / "picture.img", setup);
    EXPECT_TRUE(run.pixels_doubled);
    const std::vector<int> showing = frames_showing(run, {expected});
    ASSERT_FALSE(showing.empty()) << run.console;
    EXPECT_LE(showing.front(), latest_first_frame);
    EXPECT_EQ(showing.size(), run.frames.size() - static_cast<size_t>(showing.front()))
        << "every frame from the first that shows it";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SpectrumOnMachine,
    testing::Values(SpectrumPicture{"method_7_coffee_st", {"-m", "7"}, "coffee-320x200.png", Machine::st},
                    SpectrumPicture{"default_astronaut_ste", {"--fit", "fill"}, "astronaut.png", Machine::ste},
                    SpectrumPicture{"ppmtospu_coffee_ste", {}, "coffee-320x200.png", Machine::ste},
                    SpectrumPicture{"method_7_dusk_mega_ste", {"-m", "7"}, "dusk.png", Machine::megaste},
                    SpectrumPicture{"compressed_method_7_chelsea_st", {"-m", "7"}, "chelsea.tga", Machine::st,
                                    "picture.SPC"},
                    SpectrumPicture{"compressed_default_weave_ste", {"-m", "4"}, "weave.png", Machine::ste,
                                    "picture.SPC"}),
    [](const testing::TestParamInfo<SpectrumPicture>& info) { return std::string(info.param.name); });

// A disk of one of our pictures and two Spectrum 512 pictures (.SPU, .SPC),
// booted under EmuTOS: TSLSHOW shows each in turn, exactly, with only black
// between.
class SpectrumSlideshowOnMachine : public testing::TestWithParam<Machine> {};

TEST_P(SpectrumSlideshowOnMachine, ShowsOurPictureAndTheSpectrumPictureInTurn) {
    TempDir dir;
    const Machine machine = GetParam();
    ASSERT_EQ(run_tsl5({"-q", "-m", "0", "-f", "1", "-cd", "3", "_test0", "-o", "card.TSL"}, dir.path()).status, 0);
    ASSERT_EQ(run_tslview({"-q", "-cd", "st", "--fields", "card.TSL"}, dir.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "-m", "7", data_file("dusk.png"), "-o", "dusk.SPU"}, dir.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "-m", "7", data_file("coffee-320x200.png"), "-o", "coffee.SPC"}, dir.path()).status, 0);
    const std::vector<ScreenFrame> card = predicted_fields(dir / "card", Machine::st);
    ASSERT_EQ(card.size(), 1u);
    const std::vector<ScreenFrame> pictures = {card.front(), netpbm_spectrum_picture(dir.path(), "dusk.SPU"),
                                               netpbm_spectrum_picture(dir.path(), "coffee.SPC")};
    ASSERT_FALSE(pictures[1].empty() || pictures[2].empty());
    const RunResult disk =
        run_tsldisk({"-q", "--seconds", "1", "-o", "show.st", "card.TSL", "dusk.SPU", "coffee.SPC"}, dir.path());
    ASSERT_EQ(disk.status, 0) << disk.err;

    EmulatorSetup setup;
    setup.machine = machine;
    setup.memory_kb = 1024;
    setup.floppy = dir / "show.st";
    setup.frames = 2000;
    const EmulatorRun run = run_emulator(data_file("emutos/etos256us.img"), setup);
    std::vector<int> order;  // the pictures in the order they came on the screen
    int shown[3] = {0, 0, 0};
    bool first_seen = false, mixed = false;
    for (const ScreenFrame& frame : run.frames) {
        int kind = -2;
        if (std::all_of(frame.begin(), frame.end(), [](uint8_t value) { return value == 0; })) kind = -1;
        for (int p = 0; p < 3; ++p) {
            if (frame == pictures[static_cast<size_t>(p)]) kind = p;
        }
        if (kind >= 0) {
            ++shown[kind];
            if (order.empty() || order.back() != kind) order.push_back(kind);
            first_seen = true;
        } else if (kind == -2 && first_seen && order.size() < 4) {
            mixed = true;  // neither black nor a picture, between the pictures
        }
    }
    ASSERT_GE(order.size(), 4u) << run.console;
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(mixed);
    EXPECT_GE(shown[1], 50) << "a second of the uncompressed picture";
    EXPECT_GE(shown[2], 50) << "a second of the compressed picture";
}

INSTANTIATE_TEST_SUITE_P(Machines, SpectrumSlideshowOnMachine, testing::Values(Machine::st, Machine::ste),
                         [](const testing::TestParamInfo<Machine>& info) {
                             return info.param == Machine::st ? "st" : "ste";
                         });

}  // namespace
}  // namespace tsl::test
