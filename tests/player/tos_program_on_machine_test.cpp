// TSLSHOW.TOS run on the emulated machine under a stand-in operating system
// (a ROM image serving the calls the program makes, with one picture file
// on its disk): it finds the file, shows it field by field, and refuses a
// damaged one with its message, a key wait and exit status 1.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/rom_image.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

// The stand-in's header: a mark, then offset and length of the program and
// of the picture file, as big-endian longs.
constexpr size_t mark_at = 12;

void put_long(std::vector<uint8_t>& image, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

size_t append_even(std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes) {
    if (image.size() % 2) image.push_back(0);
    const size_t offset = image.size();
    image.insert(image.end(), bytes.begin(), bytes.end());
    return offset;
}

std::filesystem::path system_image(const TempDir& dir, const std::vector<uint8_t>& picture_file) {
    std::vector<uint8_t> image = read_bytes(MINI_TOS_IMAGE);
    EXPECT_EQ(std::string(image.begin() + mark_at, image.begin() + mark_at + 4), "TOSH");
    const std::vector<uint8_t> program = read_bytes(TSLSHOW_PROGRAM);
    put_long(image, mark_at + 4, append_even(image, program));
    put_long(image, mark_at + 8, program.size());
    put_long(image, mark_at + 12, append_even(image, picture_file));
    put_long(image, mark_at + 16, picture_file.size());
    EXPECT_LE(image.size(), rom_image_bytes);
    image.resize(rom_image_bytes, 0);
    const auto path = dir / "system.img";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    return path;
}

std::vector<uint8_t> converted_coffee(const TempDir& dir) {
    EXPECT_EQ(run_tsl5({"-q", data_file("coffee.jpg"), "-o", "picture.TSL"}, dir.path()).status, 0);
    return read_bytes(dir / "picture.TSL");
}

TEST(TosProgramOnMachine, FindsThePictureAndShowsItsFieldsInTurn) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    ASSERT_EQ(run_tslview({"-q", "--fields", "picture.TSL"}, dir.path()).status, 0);
    const EmulatorRun run = run_emulator(system_image(dir, file), Machine::ste, 110);
    const std::string wrong = fields_shown_in_turn(run, predicted_fields(dir / "picture", Machine::ste), 100, 6);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
    EXPECT_EQ(run.console.find("TSLSHOW:"), std::string::npos) << run.console;
}

TEST(TosProgramOnMachine, AKeyEndsTheShowAndGivesTheDesktopBack) {
    TempDir dir;
    const EmulatorRun run = run_emulator(system_image(dir, converted_coffee(dir)), Machine::ste, 200, true);
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("TSLSHOW:"), std::string::npos) << run.console;
    // the stand-in's block is not on a 256-byte boundary: the screens are
    // aligned inside it and the file still ends inside it
    EXPECT_EQ(run.console.find("tos: memory past the end of a block was written"), std::string::npos) << run.console;
    // resolution, screen address and palette are the desktop's again: all white
    ASSERT_FALSE(run.frames.empty());
    for (size_t at = 0; at < run.frames.back().size(); ++at) ASSERT_EQ(run.frames.back()[at], 0xEE) << at;
}

struct Refusal {
    const char* name;
    size_t kept_bytes;  // of the converted file; 0: no file on the disk at all
    const char* message;
};

const Refusal refusals[] = {
    {"no_file", 0, "TSLSHOW: error - no .TSL file named or found"},
    {"damaged_file", 1000, "TSLSHOW: error - damaged picture file"},
    {"header_alone", 3, "TSLSHOW: error - file too short for a picture"},
};

class TosProgramRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TosProgramRefusal, SaysWhyWaitsForAKeyAndEndsWithStatusOne) {
    TempDir dir;
    std::vector<uint8_t> file = converted_coffee(dir);
    file.resize(GetParam().kept_bytes);
    const EmulatorRun run = run_emulator(system_image(dir, file), Machine::ste, 30);
    const size_t message = run.console.find(GetParam().message);
    const size_t key = run.console.find("tos: key read");
    const size_t ended = run.console.find("tos: program ended with status 1");
    ASSERT_NE(message, std::string::npos) << run.console;
    EXPECT_TRUE(message < key && key < ended && ended != std::string::npos) << run.console;
    // The screen is left as it was: the stand-in's white desktop.
    ASSERT_FALSE(run.frames.empty());
    for (size_t at = 0; at < run.frames.back().size(); ++at) ASSERT_EQ(run.frames.back()[at], 0xEE) << at;
}

INSTANTIATE_TEST_SUITE_P(Files, TosProgramRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
