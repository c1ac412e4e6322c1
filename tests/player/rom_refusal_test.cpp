// What the display program refuses: tslrom before it writes anything, and
// the machine itself when a damaged file reaches it anyway (as files do
// when TSLSHOW.TOS reads them from a disk).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player/rom_image.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

// One field of the coffee picture, the quickest to decode on the machine.
std::vector<uint8_t> convert(const TempDir& dir, std::vector<std::string> options) {
    options.insert(options.end(), {"-q", data_file("coffee.jpg"), "-o", "picture.TSL"});
    EXPECT_EQ(run_tsl5(options, dir.path()).status, 0);
    return read_bytes(dir / "picture.TSL");
}

// A PCT whose profile row stores every palette of the stream (none skipped),
// with the built-in timing's palette count.
std::vector<std::string> pct_without_skips(const TempDir& dir) {
    return {"-pct", dir.write("noskip.csv", "320,16,3,0,0\n0,1,2\n")};
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(TslromTool, WritesAnImageHoldingTheFileAfterTheBootCode) {
    TempDir dir;
    const std::vector<uint8_t> file = convert(dir, {"-f", "1"});
    const RunResult run = run_tslrom({"picture.TSL"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "picture.TSL -> picture.img\n");
    const std::vector<uint8_t> image = read_bytes(dir / "picture.img");
    ASSERT_EQ(image.size(), rom_image_bytes);
    EXPECT_EQ(image[0], 0x60);                                        // bra.s
    EXPECT_EQ(image[2] << 8 | image[3], 0x0206);                      // the version the emulator takes
    EXPECT_EQ(std::memcmp(&image[8], "\x00\xE0\x00\x00", 4), 0);      // base address
    EXPECT_EQ(std::memcmp(&image[12], "TSLR", 4), 0);
    const size_t offset = size_t{image[16]} << 24 | size_t{image[17]} << 16 | size_t{image[18]} << 8 | image[19];
    const size_t length = size_t{image[20]} << 24 | size_t{image[21]} << 16 | size_t{image[22]} << 8 | image[23];
    ASSERT_EQ(length, file.size());
    EXPECT_EQ(offset % 2, 0u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin() + static_cast<std::ptrdiff_t>(offset)));
}

struct Refusal {
    const char* name;
    std::function<void(const TempDir&)> make;  // writes picture.TSL (or not)
    const char* reason;
};

const Refusal refusals[] = {
    {"missing_file", [](const TempDir&) {}, "cannot read the file"},
    {"folder", [](const TempDir& dir) { std::filesystem::create_directory(dir / "picture.TSL"); },
     "cannot read the file: it is a folder, not a file"},
    {"text_file", [](const TempDir& dir) { dir.write("picture.TSL", "hello, world\n"); }, "not a picture file"},
    {"other_width", [](const TempDir& dir) { convert(dir, {"-x", "336"}); }, "the picture is 336 x 200"},
    {"other_height", [](const TempDir& dir) { convert(dir, {"-y", "100"}); }, "the picture is 320 x 100"},
    {"headerless", [](const TempDir& dir) { convert(dir, {"-s", "3"}); }, "storage format 3 (no header)"},
    {"header_only", [](const TempDir& dir) { convert(dir, {"-s", "4"}); }, "storage format 4"},
    {"cut_short",
     [](const TempDir& dir) {
         std::vector<uint8_t> file = convert(dir, {});
         file.resize(file.size() / 2);
         write_file(dir / "picture.TSL", file);
     },
     "field"},
    {"other_palette_layout", [](const TempDir& dir) { convert(dir, pct_without_skips(dir)); },
     "laid out for another line timing (3 a line, 0 not stored)"},
};

class TslromRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TslromRefusal, NamesTheReasonAndWritesNoImage) {
    TempDir dir;
    GetParam().make(dir);
    const RunResult run = run_tslrom({"picture.TSL", "-o", "picture.img"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("tslrom: picture.TSL: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "picture.img"));
}

INSTANTIATE_TEST_SUITE_P(Files, TslromRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
};

const CommandLine wrong_command_lines[] = {
    {"no_input", {}},
    {"two_inputs", {"a.TSL", "b.TSL"}},
    {"unknown_option", {"--frobnicate", "a.TSL"}},
    {"output_without_name", {"a.TSL", "-o"}},
};

class TslromCommandLine : public testing::TestWithParam<CommandLine> {};

TEST_P(TslromCommandLine, ExitsWithStatusTwo) {
    TempDir dir;
    const RunResult run = run_tslrom(GetParam().args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("see tslrom -h"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Errors, TslromCommandLine, testing::ValuesIn(wrong_command_lines),
                         [](const testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

// Damaged files put straight into ROM images: the machine must refuse them
// itself, say why on the console, and stay in its refusal colour.
struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message;
};

const Damage damages[] = {
    {"empty", [](std::vector<uint8_t>& file) { file.clear(); }, "file too short for a picture"},
    {"bad_mark", [](std::vector<uint8_t>& file) { file[5] = 0xC2; }, "not a picture file (bad header)"},
    {"other_width", [](std::vector<uint8_t>& file) { file[0] = 0x02; }, "not a 320 x 200 picture"},
    {"header_only_format", [](std::vector<uint8_t>& file) { file[4] = 4 << 2; }, "storage format 3 or 4"},
    {"delta_flags_on_one_field", [](std::vector<uint8_t>& file) { file[4] |= 1; }, "not a picture file (bad header)"},
    {"cut_in_the_bitmap", [](std::vector<uint8_t>& file) { file.resize(1000); }, "damaged picture file"},
    {"cut_in_the_palettes", [](std::vector<uint8_t>& file) { file.pop_back(); }, "damaged picture file"},
    {"code_count_too_high", [](std::vector<uint8_t>& file) { file[6] = 0xFF, file[7] = 0xFF; }, "damaged picture file"},
    {"bytes_after_the_end", [](std::vector<uint8_t>& file) { file.insert(file.end(), {1, 2, 3}); },
     "damaged picture file"},
    {"long_run_past_the_bitmap",
     [](std::vector<uint8_t>& file) {
         const std::vector<uint8_t> run = {0x00, 0x01, 0x00, 0x00, 0x7D, 0x01, 0xAA};  // one code: 32001 bytes
         file.erase(file.begin() + 6, file.end());
         file.insert(file.end(), run.begin(), run.end());
     },
     "damaged picture file"},
};

class MachineRefusal : public testing::TestWithParam<Damage> {};

TEST_P(MachineRefusal, ShowsTheRefusalColourAndSaysWhy) {
    TempDir dir;
    std::vector<uint8_t> file = convert(dir, {"-f", "1"});
    GetParam().apply(file);
    std::string error;
    const auto image = make_rom_image(file, 0, error);  // no checks on the host side
    ASSERT_TRUE(image) << error;
    write_file(dir / "damaged.img", *image);

    const EmulatorRun run = run_emulator(dir / "damaged.img", Machine::ste, 60);
    ASSERT_FALSE(run.frames.empty()) << run.console;
    EXPECT_NE(run.console.find(std::string("tslrom: error - ") + GetParam().message), std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find("showing the picture"), std::string::npos);
    const ScreenFrame& last = run.frames.back();
    for (size_t at = 0; at < last.size(); at += 3) {
        ASSERT_TRUE(last[at] == 0xEE && last[at + 1] == 0 && last[at + 2] == 0) << "pixel " << at / 3;
    }
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, MachineRefusal, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(MachineRefusal, LayoutOfAnotherLineTimingIsNamed) {
    TempDir dir;
    const std::vector<uint8_t> file = convert(dir, pct_without_skips(dir));
    std::string error;
    const auto image = make_rom_image(file, 0, error);
    ASSERT_TRUE(image) << error;
    write_file(dir / "layout.img", *image);
    const EmulatorRun run = run_emulator(dir / "layout.img", Machine::ste, 60);
    EXPECT_NE(run.console.find("tslrom: error - palettes other than 3 of 16 colours a line"), std::string::npos)
        << run.console;
}

class MachineItCannotTime : public testing::TestWithParam<Machine> {};

TEST_P(MachineItCannotTime, RefusesWithTheRefusalColourAndSaysWhy) {
    TempDir dir;
    std::string error;
    const auto image = make_rom_image(convert(dir, {"-f", "1"}), 0, error);
    ASSERT_TRUE(image) << error;
    write_rom_image(dir / "picture.img", *image, GetParam());
    const EmulatorRun run = run_emulator(dir / "picture.img", GetParam(), 60);
    EXPECT_NE(run.console.find("tslrom: error - a 68020 or later (TT, Falcon) cannot time the display; it needs an "
                               "ST, STE or Mega STE"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(run.console.find("showing the picture"), std::string::npos) << run.console;
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineItCannotTime, testing::Values(Machine::tt, Machine::falcon),
                         [](const testing::TestParamInfo<Machine>& info) {
                             return std::string(info.param == Machine::tt ? "tt" : "falcon");
                         });

TEST(TslromTool, StoresTheTrimForTheBootCode) {
    TempDir dir;
    convert(dir, {"-f", "1"});
    for (const auto& [text, word] : std::vector<std::pair<std::string, int>>{{"-8", 0xFFF8}, {"+3", 3}, {"0", 0}}) {
        const RunResult run = run_tslrom({"-q", "--trim", text, "picture.TSL"}, dir.path());
        ASSERT_EQ(run.status, 0) << text << ": " << run.err;
        const std::vector<uint8_t> image = read_bytes(dir / "picture.img");
        EXPECT_EQ(image[24] << 8 | image[25], word) << text;
    }
}

TEST(TslromTool, RefusesATrimOutsideItsRange) {
    TempDir dir;
    convert(dir, {"-f", "1"});
    for (const std::string text : {"9", "-9", "1.5", "two", "", "3x"}) {
        const RunResult run = run_tslrom({"--trim", text, "picture.TSL"}, dir.path());
        EXPECT_EQ(run.status, 2) << text;
        EXPECT_EQ(run.err, "tslrom: --trim takes a number from -8 to 8, not " + text + " (see tslrom -h)\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "picture.img")) << text;
    }
}

TEST(TslromTool, WritesTheCalibrationScreenAsAPictureFile) {
    TempDir dir;
    const RunResult run = run_tslrom({"--calibration", "CALIB.TSL"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "calibration screen -> CALIB.TSL\n");
    const std::vector<uint8_t> file = read_bytes(dir / "CALIB.TSL");
    EXPECT_EQ(rom_refusal(file), std::nullopt);
    EXPECT_EQ(run_tslrom({"--calibration", "CALIB.TSL", "picture.TSL"}, dir.path()).status, 2);
}

TEST(RomImage, RefusesAFileTooLargeForTheImage) {
    std::string error;
    EXPECT_FALSE(make_rom_image(std::vector<uint8_t>(rom_image_bytes, 0), 0, error));
    EXPECT_NE(error.find("does not fit in a ROM image"), std::string::npos) << error;
}

}  // namespace
}  // namespace tsl::test
