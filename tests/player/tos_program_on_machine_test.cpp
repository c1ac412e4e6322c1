// TSLSHOW.TOS run on the emulated machine under a stand-in operating system
// (a ROM image serving the calls the program makes, with one picture file
// and maybe a settings file on its disk, a cookie jar naming the machine,
// and the vertical blank and 200 Hz timer interrupts on, as under TOS): it
// finds the file, shows it field by field on the machines it can time,
// leaves the mouse, the clock and the floppy drive as the system expects,
// and refuses what it cannot show with its message, a key wait and exit
// status 1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/calibration_picture.h"
#include "player/rom_image.h"
#include "support/emulator.h"
#include "support/stand_in_system.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

std::vector<uint8_t> converted_coffee(const TempDir& dir, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-q", data_file("coffee.jpg"), "-o", "picture.TSL"});
    EXPECT_EQ(run_tsl5(options, dir.path()).status, 0);
    return read_bytes(dir / "picture.TSL");
}

std::vector<ScreenFrame> coffee_fields(const TempDir& dir, Machine machine = Machine::ste) {
    std::vector<std::string> view = {"-q", "--fields", "picture.TSL"};
    if (machine == Machine::st) view.insert(view.begin(), {"-cd", "st"});
    EXPECT_EQ(run_tslview(view, dir.path()).status, 0);
    return predicted_fields(dir / "picture", machine);
}

bool all_desktop_white(const ScreenFrame& frame) {
    return std::all_of(frame.begin(), frame.end(), [](uint8_t value) { return value == 0xEE; });
}

// The number printed in hexadecimal after `label` on the console, or -1.
long console_number(const std::string& console, const std::string& label) {
    const size_t at = console.find(label);
    if (at == std::string::npos) return -1;
    return std::stol(console.substr(at + label.size(), 8), nullptr, 16);
}

// Keys pressed once the show has been on the screen a while: the program's
// second supervisor call is the show's. The keys follow the host's clock
// while the emulator runs as fast as it can (400 frames a second and more
// on a quiet host), so `frames` leaves room for a second or more of them.
EmulatorSetup keys_during_the_show(Machine machine, std::vector<std::string> keys, int frames) {
    EmulatorSetup setup;
    setup.machine = machine;
    setup.frames = frames;
    setup.input = std::move(keys);
    setup.input_after = "tos: supervisor call";
    setup.input_after_count = 2;
    setup.input_delay_frames = 100;
    return setup;
}

TEST(TosProgramOnMachine, FindsThePictureAndShowsItsFieldsInTurn) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    const EmulatorRun run = run_emulator(system_image(dir, file), Machine::ste, 110);
    const std::string wrong = fields_shown_in_turn(run, coffee_fields(dir), 100, 6);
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
    EXPECT_TRUE(all_desktop_white(run.frames.back()));
}

TEST(TosProgramOnMachine, ShowsAnOverscanPictureExactlyAndAKeyGivesTheDesktopBack) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir, {"--timing", "overscan", "-f", "1"});
    ASSERT_EQ(run_tslview({"-q", "--fields", "picture.TSL"}, dir.path()).status, 0);
    const std::vector<ScreenFrame> fields = predicted_overscan_fields(dir / "picture", dir / "picture.TSL", Machine::ste);
    ASSERT_FALSE(fields.empty());
    EmulatorSetup setup = keys_during_the_show(Machine::ste, {space_bar}, 700);
    setup.borders = true;
    const EmulatorRun run = run_emulator(system_image(dir, file), setup);
    const std::vector<int> showing = frames_showing(run, fields);
    ASSERT_GE(showing.size(), 20u) << run.console;
    EXPECT_EQ(showing.back() - showing.front() + 1, static_cast<int>(showing.size())) << "a frame in between differs";
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("tos: memory past the end of a block was written"), std::string::npos) << run.console;
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(all_desktop_white(run.frames.back()));
}

TEST(TosProgramOnMachine, PausesTheMouseForTheShowAndResumesItAfter) {
    TempDir dir;
    EmulatorSetup setup = keys_during_the_show(Machine::ste, {space_bar}, 600);
    setup.trace = "ikbd_cmds";
    const EmulatorRun run = run_emulator(system_image(dir, converted_coffee(dir)), setup);
    const size_t paused = run.console.find("IKBD_Cmd_TurnMouseOff");
    const size_t resumed = run.console.find("IKBD_Cmd_RelMouseMode", paused);
    const size_t ended = run.console.find("tos: program ended with status 0");
    ASSERT_NE(paused, std::string::npos) << run.console;
    EXPECT_TRUE(resumed != std::string::npos && resumed < ended && ended != std::string::npos) << run.console;
}

TEST(TosProgramOnMachine, MouseClicksDoNotEndTheShow) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    EmulatorSetup setup;
    setup.frames = 300;
    setup.input = {"doubleclick"};
    const EmulatorRun run = run_emulator(system_image(dir, file), setup);
    EXPECT_EQ(run.console.find("tos: program ended"), std::string::npos) << run.console;
    const std::vector<int> showing = frames_showing(run, coffee_fields(dir));
    ASSERT_FALSE(showing.empty()) << run.console;
    EXPECT_EQ(showing.back(), static_cast<int>(run.frames.size()) - 1);
}

TEST(TosProgramOnMachine, ShowsExactlyOnAMegaSteAt16MhzAndGivesItsSpeedBack) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    EmulatorSetup setup = keys_during_the_show(Machine::megaste, {space_bar}, 700);
    setup.cpu_mhz = 16;
    const EmulatorRun run = run_emulator(system_image(dir, file, stand_in_for(Machine::megaste, mega_ste_cookie)), setup);
    const std::string wrong = fields_shown_in_turn(run, coffee_fields(dir), 100, 6);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    EXPECT_EQ(console_number(run.console, "tos: processor control "), 0x03) << run.console;
}

TEST(TosProgramOnMachine, TheSystemsCounterKeepsTheTimeThatPassed) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    const EmulatorRun run = run_emulator(system_image(dir, file), keys_during_the_show(Machine::ste, {space_bar}, 700));
    ASSERT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    const std::vector<int> showing = frames_showing(run, coffee_fields(dir));
    ASSERT_GT(showing.size(), 20u) << run.console;
    const long shown_frames = showing.back() - showing.front() + 1;
    const size_t show_call = run.console.find("tos: supervisor call", run.console.find("tos: supervisor call") + 1);
    ASSERT_NE(show_call, std::string::npos) << run.console;
    const long ticks = console_number(run.console, "tos: 200 Hz tick at the end ") -
                       console_number(run.console.substr(show_call), "tos: supervisor call at 200 Hz tick ");
    // 4 ticks a frame; before the picture the program waits 3 ticks for the
    // mouse to be quiet and up to a frame for the screen.
    EXPECT_GE(ticks, 4 * shown_frames - 4) << run.console;
    EXPECT_LE(ticks, 4 * shown_frames + 12) << run.console;
    // The clock the system keeps from its 20 ms handoff went on too: 5 ms a
    // tick, but for the ticks since the last handoff.
    const long clock_ms = console_number(run.console, "tos: clock milliseconds at the end ");
    const long all_ticks = console_number(run.console, "tos: 200 Hz tick at the end ");
    EXPECT_LE(clock_ms, 5 * all_ticks) << run.console;
    EXPECT_GT(clock_ms, 5 * all_ticks - 20) << run.console;
}

TEST(TosProgramOnMachine, WaitsForTheSystemToDeselectTheFloppyDrive) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir);
    StandIn stand_in;
    stand_in.floppy_selected_frames = 150;
    const EmulatorRun run = run_emulator(system_image(dir, file, stand_in), Machine::ste, 260);
    EXPECT_NE(run.console.find("tos: floppy drive deselected"), std::string::npos) << run.console;
    const std::vector<int> showing = frames_showing(run, coffee_fields(dir));
    ASSERT_FALSE(showing.empty()) << run.console;
    EXPECT_GE(showing.front(), 150);
}

TEST(TosProgramOnMachine, TellsOfAnSteAPictureOnAnStThenShowsIt) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir, {"-f", "1"});
    const EmulatorRun run =
        run_emulator(system_image(dir, file, stand_in_for(Machine::st, no_cookie_jar)), Machine::st, 110);
    const size_t told = printed_as_one_line(run.console)
                            .find("TSLSHOW: an STE picture: this ST shows each colour one level coarser.");
    ASSERT_NE(told, std::string::npos) << run.console;
    EXPECT_NE(printed_as_one_line(run.console).find("tos: key read", told), std::string::npos) << run.console;
    const std::string wrong = fields_shown_in_turn(run, coffee_fields(dir, Machine::st), 100, 4);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
}

TEST(TosProgramOnMachine, ShowsAnStPictureOnAnStWithoutAWord) {
    TempDir dir;
    const std::vector<uint8_t> file = converted_coffee(dir, {"-f", "1", "-cd", "3"});
    const EmulatorRun run =
        run_emulator(system_image(dir, file, stand_in_for(Machine::st, no_cookie_jar)), Machine::st, 110);
    EXPECT_EQ(run.console.find("TSLSHOW:"), std::string::npos) << run.console;
    const std::string wrong = fields_shown_in_turn(run, coffee_fields(dir, Machine::st), 100, 4);
    EXPECT_TRUE(wrong.empty()) << wrong << "; console:\n" << run.console;
}

// The calibration screen as a ROM image shows it with a trim: what
// TSLSHOW.TOS must show with the same trim.
ScreenFrame calibration_frame_with_trim(const TempDir& dir, int trim) {
    std::string error;
    const auto image = make_rom_image(calibration_picture(), trim, error);
    EXPECT_TRUE(image) << error;
    const auto path = dir / ("calibration" + std::to_string(trim) + ".img");
    write_rom_image(path, *image, Machine::ste);
    const EmulatorRun run = run_emulator(path, Machine::ste, 60);
    return run.frames.empty() ? ScreenFrame{} : run.frames.back();
}

TEST(TosProgramOnMachine, TakesTheTrimFromItsSettingsFile) {
    TempDir dir;
    StandIn stand_in;
    stand_in.settings = "TRIM=-2\r\n";
    const EmulatorRun run = run_emulator(system_image(dir, calibration_picture(), stand_in), Machine::ste, 110);
    EXPECT_EQ(run.console.find("TSLSHOW:"), std::string::npos) << run.console;
    const std::vector<int> showing = frames_showing(run, {calibration_frame_with_trim(dir, -2)});
    EXPECT_GE(showing.size(), 5u) << run.console;
}

TEST(TosProgramOnMachine, CalibrationScreenMovesTheTrimWithTheArrowsAndKeepsIt) {
    TempDir dir;
    StandIn stand_in;
    stand_in.file_name = "CALIB.TSL";
    stand_in.settings = "TRIM=1\r\n";
    // right arrow twice, then Return
    const EmulatorSetup setup = keys_during_the_show(Machine::ste, {"keypress 77", "keypress 77", "keypress 28"}, 1000);
    const EmulatorRun run = run_emulator(system_image(dir, calibration_picture(), stand_in), setup);
    EXPECT_NE(run.console.find("tos: wrote TRIM=3\r\n"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    // shown first with the trim of the settings, then each step in turn
    const std::vector<int> before = frames_showing(run, {calibration_frame_with_trim(dir, 1)});
    const std::vector<int> step = frames_showing(run, {calibration_frame_with_trim(dir, 2)});
    const std::vector<int> after = frames_showing(run, {calibration_frame_with_trim(dir, 3)});
    ASSERT_FALSE(before.empty() || step.empty() || after.empty()) << run.console;
    EXPECT_LT(before.back(), step.front());
    EXPECT_LT(step.back(), after.front());
}

struct Refusal {
    const char* name;
    size_t kept_bytes;  // of the converted file; 0: no file on the disk at all
    StandIn stand_in;
    const char* message;
};

const Refusal refusals[] = {
    {"no_file", 0, stand_in_for(Machine::ste, ste_cookie), "TSLSHOW: error - no .TSL file named or found"},
    {"damaged_file", 1000, stand_in_for(Machine::ste, ste_cookie), "TSLSHOW: error - damaged picture file"},
    {"header_alone", 3, stand_in_for(Machine::ste, ste_cookie), "TSLSHOW: error - file too short for a picture"},
    {"tt", 1000, stand_in_for(Machine::tt, 0x00020000),
     "TSLSHOW: error - needs an ST, STE or Mega STE (a TT, Falcon or later machine cannot time the display)"},
    {"falcon", 1000, stand_in_for(Machine::falcon, 0x00030000),
     "TSLSHOW: error - needs an ST, STE or Mega STE (a TT, Falcon or later machine cannot time the display)"},
    {"trim_out_of_range", 1000, stand_in_for(Machine::ste, ste_cookie, "TRIM=9\r\n"),
     "TSLSHOW: error - TSLSHOW.INF must read TRIM= and a number from -8 to 8"},
    {"settings_of_another_kind", 1000, stand_in_for(Machine::ste, ste_cookie, "SPEED=1\r\n"),
     "TSLSHOW: error - TSLSHOW.INF must read TRIM= and a number from -8 to 8"},
};

class TosProgramRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(TosProgramRefusal, SaysWhyWaitsForAKeyAndEndsWithStatusOne) {
    TempDir dir;
    std::vector<uint8_t> file = converted_coffee(dir, {"-f", "1"});
    file.resize(GetParam().kept_bytes);
    const EmulatorRun run = run_emulator(system_image(dir, file, GetParam().stand_in), GetParam().stand_in.machine, 30);
    const std::string printed = printed_as_one_line(run.console);
    const size_t message = printed.find(GetParam().message);
    const size_t key = printed.find("tos: key read");
    const size_t ended = printed.find("tos: program ended with status 1");
    ASSERT_NE(message, std::string::npos) << run.console;
    EXPECT_TRUE(message < key && key < ended && ended != std::string::npos) << run.console;
    // The console's wrap, off as the stand-in starts, is on for the message
    // (ESC v) and off again before the end (ESC w).
    const size_t wrap_on = run.console.find("\x1bv"), wrap_off = run.console.find("\x1bw");
    EXPECT_TRUE(wrap_on < run.console.find("TSLSHOW:") && run.console.find("tos: key read") < wrap_off &&
                wrap_off < run.console.find("tos: program ended"))
        << run.console;
    // The screen is left as it was: the stand-in's white desktop (which it
    // does not set up on a Falcon's video).
    if (GetParam().stand_in.machine == Machine::falcon) return;
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(all_desktop_white(run.frames.back()));
}

INSTANTIATE_TEST_SUITE_P(Files, TosProgramRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
