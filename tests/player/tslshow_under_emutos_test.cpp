// TSLSHOW under a real TOS: EmuTOS on the emulated ST, STE and Mega STE,
// booted from a disk tsldisk wrote, or running the program from a folder
// served as drive C. What the stand-in system cannot show: the system's own
// keyboard buffer, its console, its clock handler and its memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/stand_in_system.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr const char* escape = "keypress 01";
constexpr int not_a_picture = -2;
constexpr int black = -1;

std::filesystem::path emutos_image() { return data_file("emutos/etos256us.img"); }

// Test cards as TSLSHOW shows them: one field each, at the machine's depth.
std::vector<ScreenFrame> make_cards(const TempDir& dir, Machine machine, int count) {
    std::vector<ScreenFrame> cards;
    for (int card = 0; card < count; ++card) {
        const std::string name = "card" + std::to_string(card);
        std::vector<std::string> convert = {"-q", "-m", "0", "-f", "1", "_test" + std::to_string(card), "-o",
                                            name + ".TSL"};
        std::vector<std::string> view = {"-q", "--fields", name + ".TSL"};
        if (machine == Machine::st) {
            convert.insert(convert.end(), {"-cd", "3"});
            view.insert(view.begin(), {"-cd", "st"});
        }
        EXPECT_EQ(run_tsl5(convert, dir.path()).status, 0);
        EXPECT_EQ(run_tslview(view, dir.path()).status, 0);
        const std::vector<ScreenFrame> fields = predicted_fields(dir / name, machine);
        cards.push_back(fields.empty() ? ScreenFrame{} : fields.front());
    }
    return cards;
}

EmulatorSetup boot_from_floppy(Machine machine, const std::filesystem::path& floppy, int frames) {
    EmulatorSetup setup;
    setup.machine = machine;
    setup.memory_kb = 1024;
    setup.floppy = floppy;
    setup.frames = frames;
    return setup;
}

// For each recorded frame: the card it shows exactly, black, or neither.
std::vector<int> frame_kinds(const EmulatorRun& run, const std::vector<ScreenFrame>& cards) {
    std::vector<int> kinds;
    for (const ScreenFrame& frame : run.frames) {
        int kind = not_a_picture;
        if (std::all_of(frame.begin(), frame.end(), [](uint8_t value) { return value == 0; })) kind = black;
        for (size_t card = 0; card < cards.size(); ++card) {
            if (frame == cards[card]) kind = static_cast<int>(card);
        }
        kinds.push_back(kind);
    }
    return kinds;
}

// The cards in the order the show put them on the screen.
std::vector<int> cards_in_turn(const std::vector<int>& kinds) {
    std::vector<int> order;
    for (size_t n = 0; n < kinds.size(); ++n) {
        if (kinds[n] >= 0 && (n == 0 || kinds[n - 1] != kinds[n])) order.push_back(kinds[n]);
    }
    return order;
}

// A card shown without a break, for so many frames.
struct Showing {
    int card;
    int frames;
    bool operator==(const Showing&) const = default;
};

void PrintTo(const Showing& showing, std::ostream* out) {
    *out << "card " << showing.card << " for " << showing.frames << " frames";
}

std::vector<Showing> showings(const std::vector<int>& kinds) {
    std::vector<Showing> shown;
    for (size_t n = 0; n < kinds.size(); ++n) {
        if (kinds[n] < 0) continue;
        if (n > 0 && kinds[n - 1] == kinds[n]) {
            ++shown.back().frames;
        } else {
            shown.push_back({kinds[n], 1});
        }
    }
    return shown;
}

// The first frame from the first card to the last that is neither black
// nor a card, or -1.
int first_mixed_frame(const std::vector<int>& kinds) {
    const auto first = std::find_if(kinds.begin(), kinds.end(), [](int kind) { return kind >= 0; });
    const auto last = std::find_if(kinds.rbegin(), kinds.rend(), [](int kind) { return kind >= 0; });
    if (first == kinds.end()) return -1;
    const auto mixed = std::find(first, last.base(), not_a_picture);
    return mixed == last.base() ? -1 : static_cast<int>(mixed - kinds.begin());
}

class DiskUnderEmuTos : public testing::TestWithParam<Machine> {};

TEST_P(DiskUnderEmuTos, ShowsEachPictureExactlyWithOnlyBlackBetween) {
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, GetParam(), 2);
    ASSERT_EQ(run_tsldisk({"-q", "--seconds", "1", "-o", "show.st", "card0.TSL", "card1.TSL"}, dir.path()).status, 0);
    const EmulatorRun run = run_emulator(emutos_image(), boot_from_floppy(GetParam(), dir / "show.st", 1500));
    const std::vector<int> kinds = frame_kinds(run, cards);
    const std::vector<int> order = cards_in_turn(kinds);
    ASSERT_GE(order.size(), 3u) << run.console;
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(first_mixed_frame(kinds), -1);
    for (int card = 0; card < 2; ++card) {  // a second each, the last perhaps cut by the end of the run
        const auto shown = std::count(kinds.begin(), kinds.end(), card);
        EXPECT_GE(shown, 50) << card;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, DiskUnderEmuTos, testing::Values(Machine::st, Machine::ste, Machine::megaste),
                         [](const testing::TestParamInfo<Machine>& info) {
                             return info.param == Machine::st ? "st" : info.param == Machine::ste ? "ste" : "megaste";
                         });

// Esc pressed while the floppy reads the second picture: the system's
// keyboard handler takes it, and the show ends once the picture is read,
// without showing it.
TEST(DiskUnderEmuTosKeys, EscapeWhileTheNextPictureLoadsEndsTheShow) {
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, Machine::ste, 2);
    ASSERT_EQ(run_tsldisk({"-q", "--seconds", "1", "-o", "show.st", "card0.TSL", "card1.TSL"}, dir.path()).status, 0);
    EmulatorSetup setup = boot_from_floppy(Machine::ste, dir / "show.st", 1500);
    setup.trace = "gemdos";
    setup.input_after = "Fopen(\"CARD1.TSL\"";  // measured first, then read for the show
    setup.input_steps = {{2, escape}};
    setup.input_delay_frames = 25;
    const EmulatorRun run = run_emulator(emutos_image(), setup);
    const std::vector<int> kinds = frame_kinds(run, cards);
    EXPECT_EQ(cards_in_turn(kinds), std::vector<int>{0}) << run.console;
    EXPECT_NE(run.console.find("Pterm(0)"), std::string::npos) << run.console;
    EXPECT_EQ(first_mixed_frame(kinds), -1);
}

// A key pressed anywhere while the screen is black acts before the next
// picture is shown. Between two pictures the show reads the next one from
// the floppy, decodes it, and waits for the drive to be deselected, with
// the system's interrupts on throughout; the cases put a key in each part.
// The reads end at the fifth and the sixth Fclose (the show's list and its
// measuring of three files close four before); measured here, a card is
// decoded within 30 frames of its read and shown 66-76 frames after it.
struct KeyInTheShow {
    const char* name;
    int after_read;  // of the first card (1) or of the second (2)
    int delay_frames;
    const char* key;
    std::vector<int> cards_shown;
    bool first_card_cut_short;
};

void PrintTo(const KeyInTheShow& timing, std::ostream* out) { *out << timing.name; }

constexpr const char* left_arrow = "keypress 75";

const KeyInTheShow keys_in_the_show[] = {
    {"EscapeDuringAPicture", 1, 130, escape, {0}, true},
    {"LeftArrowEarlyInTheGap", 1, 200, left_arrow, {0, 0}, false},
    {"SpaceRightAfterTheRead", 2, 0, space_bar, {0, 2}, false},
    {"EscapeDuringTheFloppyWait", 2, 40, escape, {0}, false},
    {"SpaceLateInTheFloppyWait", 2, 60, space_bar, {0, 2}, false},
};

class ShowKeysUnderEmuTos : public testing::TestWithParam<KeyInTheShow> {};

TEST_P(ShowKeysUnderEmuTos, AKeyActsBeforeTheNextPictureIsShown) {
    const KeyInTheShow& timing = GetParam();
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, Machine::ste, 3);
    ASSERT_EQ(run_tsldisk({"-q", "--seconds", "2", "-o", "show.st", "card0.TSL", "card1.TSL", "card2.TSL"},
                          dir.path()).status, 0);
    EmulatorSetup setup = boot_from_floppy(Machine::ste, dir / "show.st", 1500);
    setup.trace = "gemdos";
    setup.real_time_after = "Fclose(6)";
    setup.real_time_after_count = 5;
    setup.input_after = "Fclose(6)";
    setup.input_after_count = 4 + timing.after_read;
    setup.input_delay_frames = timing.delay_frames;
    setup.input = {timing.key};
    setup.input_repeats = false;
    const EmulatorRun run = run_emulator(emutos_image(), setup);
    const std::vector<int> kinds = frame_kinds(run, cards);
    // The show goes on after the cards the case is about, as far as the run
    // lasts (a quicker boot shows more), unless Esc ended it.
    std::vector<int> shown = cards_in_turn(kinds);
    if (timing.key != escape && shown.size() > timing.cards_shown.size()) shown.resize(timing.cards_shown.size());
    EXPECT_EQ(shown, timing.cards_shown) << run.console;
    EXPECT_EQ(first_mixed_frame(kinds), -1);
    const std::vector<Showing> showings_made = showings(kinds);
    ASSERT_FALSE(showings_made.empty());
    if (timing.first_card_cut_short) {
        EXPECT_LT(showings_made.front().frames, 100);
    } else {
        EXPECT_EQ(showings_made.front().frames, 100);
    }
    if (timing.key == escape) {
        EXPECT_NE(run.console.find("Pterm(0)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Timings, ShowKeysUnderEmuTos, testing::ValuesIn(keys_in_the_show),
                         [](const testing::TestParamInfo<KeyInTheShow>& info) { return info.param.name; });

// A Mega STE a user's AUTO program left at 16 MHz with its cache on. The
// show puts it at 8 MHz without cache, the speed its display is timed for:
// every frame from the first picture on should be black or exactly a field,
// each picture its two seconds. Disabled: about one run in ten, the emulator
// started at 16 MHz shows three wrong frames as the second picture (a
// two-field overscan one) begins, though the speed register reads 8 MHz
// without cache throughout; neither writing it again nor waiting up to 25
// ticks before the show ends it. Kept as the reproduction of that fault.
constexpr int runs_a_round = 6;

// The disk tsldisk wrote, with `program` put in its AUTO folder ahead of
// TSLSHOW.PRG, so that the system runs it first.
void put_in_auto_folder_first(const TempDir& dir, const std::string& disk, const std::string& program) {
    const std::vector<std::vector<std::string>> steps = {
        {"mcopy", "-n", "-i", disk, "::/AUTO/TSLSHOW.PRG", "TSLSHOW.PRG"},
        {"mdel", "-i", disk, "::/AUTO/TSLSHOW.PRG"},
        {"mcopy", "-i", disk, program, "::/AUTO/" + program},
        {"mcopy", "-i", disk, "TSLSHOW.PRG", "::/AUTO/TSLSHOW.PRG"},
    };
    for (const std::vector<std::string>& step : steps) {
        const RunResult run = run_command(step[0], {step.begin() + 1, step.end()}, dir.path());
        ASSERT_EQ(run.status, 0) << step[0] << ": " << run.err;
    }
}

class MegaSteAtFullSpeedUnderEmuTos : public testing::TestWithParam<int> {};

TEST_P(MegaSteAtFullSpeedUnderEmuTos, DISABLED_EveryFrameIsBlackOrAFieldAndEachPictureItsTime) {
    TempDir dir;
    ASSERT_EQ(run_tsl5({"-q", "--timing", "overscan", "-m", "0", "-f", "1", "_test2", "-o", "CARD.TSL"},
                       dir.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "--timing", "overscan", "-f", "2", data_file("coffee.jpg"), "-o", "COFFEE.TSL"},
                       dir.path()).status, 0);
    std::vector<std::vector<ScreenFrame>> pictures;
    for (const char* name : {"CARD", "COFFEE"}) {
        const std::string file = std::string(name) + ".TSL";
        ASSERT_EQ(run_tslview({"-q", "--fields", file}, dir.path()).status, 0);
        pictures.push_back(predicted_overscan_fields(dir / name, dir / file, Machine::megaste));
        ASSERT_FALSE(pictures.back().empty()) << name;
    }
    ASSERT_EQ(run_tsldisk({"-q", "--seconds", "2", "-o", "show.st", "CARD.TSL", "COFFEE.TSL"}, dir.path()).status, 0);
    std::filesystem::copy_file(FULL_SPEED_PROGRAM, dir / "FAST.PRG");
    put_in_auto_folder_first(dir, "show.st", "FAST.PRG");
    for (int run_number = 0; run_number < runs_a_round; ++run_number) {
        EmulatorSetup setup = boot_from_floppy(Machine::megaste, dir / "show.st", 1800);
        setup.cpu_mhz = 16;
        setup.borders = true;
        const EmulatorRun run = run_emulator(emutos_image(), setup);
        // Each frame: the picture it shows a field of, black, or neither.
        std::vector<int> kinds;
        for (const ScreenFrame& frame : run.frames) {
            int kind = std::all_of(frame.begin(), frame.end(), [](uint8_t value) { return value == 0; })
                           ? black : not_a_picture;
            for (size_t picture = 0; picture < pictures.size(); ++picture) {
                for (const ScreenFrame& field : pictures[picture]) {
                    if (frame == field) kind = static_cast<int>(picture);
                }
            }
            kinds.push_back(kind);
        }
        SCOPED_TRACE("run " + std::to_string(run_number));
        const std::vector<Showing> shown = showings(kinds);
        ASSERT_GE(shown.size(), 2u) << run.console;
        EXPECT_EQ(shown[0], (Showing{0, 100}));
        EXPECT_EQ(shown[1], (Showing{1, 100}));
        EXPECT_EQ(first_mixed_frame(kinds), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, MegaSteAtFullSpeedUnderEmuTos, testing::Range(0, 4));

// A folder served as drive C, with TSLSHOW.TOS and what the test puts there.
EmulatorSetup run_from_folder(const TempDir& dir, const std::string& program, int frames) {
    std::filesystem::copy_file(TSLSHOW_PROGRAM, dir / "TSLSHOW.TOS");
    EmulatorSetup setup;
    setup.machine = Machine::ste;
    setup.memory_kb = 1024;
    setup.hard_drive = dir.path();
    setup.autostart = "C:\\" + program;
    setup.frames = frames;
    return setup;
}

// The columns of each 8-line text row of a frame that hold ink: pixels of
// another colour than the frame's first.
std::vector<std::vector<bool>> inked_cells(const ScreenFrame& frame, int width, int height) {
    std::vector<std::vector<bool>> rows(static_cast<size_t>(height / 8), std::vector<bool>(width / 8, false));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (std::memcmp(&frame[(static_cast<size_t>(y) * width + x) * 3], frame.data(), 3) != 0) {
                rows[y / 8][x / 8] = true;
            }
        }
    }
    return rows;
}

TEST(FolderUnderEmuTos, AMessageLongerThanTheScreenIsBrokenBetweenWordsAndReadWhole) {
    TempDir dir;  // no picture in it
    EmulatorSetup setup = run_from_folder(dir, "TSLSHOW.TOS", 400);
    setup.console_output = true;
    const EmulatorRun run = run_emulator(emutos_image(), setup);
    // 44 characters: the last word goes on the next line.
    EXPECT_NE(run.console.find("TSLSHOW: error - no .TSL file named or\r\nfound\r\n"), std::string::npos)
        << run.console;
    ASSERT_FALSE(run.frames.empty());
    const auto rows = inked_cells(run.frames.back(), run.frame_width, run.frame_height);
    const auto message = std::find_if(rows.begin(), rows.end(), [](const std::vector<bool>& row) {
        return std::find(row.begin(), row.end(), true) != row.end();
    });
    ASSERT_TRUE(message != rows.end() && message + 1 != rows.end());
    const auto inked_columns = [](const std::vector<bool>& row) {
        return std::vector<int>{static_cast<int>(std::find(row.begin(), row.end(), true) - row.begin()),
                                static_cast<int>(row.rend() - std::find(row.rbegin(), row.rend(), true) - 1)};
    };
    EXPECT_EQ(inked_columns(*message), (std::vector<int>{0, 37})) << "TSLSHOW: error - no .TSL file named or";
    EXPECT_EQ(inked_columns(*(message + 1)), (std::vector<int>{0, 4})) << "found";
}

// A TT or Falcon is refused with a message broken to its screen's width:
// the TT's desktop has 40 columns, the Falcon's 80.
struct Refusal {
    const char* name;
    Machine machine;
    int cpu_mhz;
    const char* printed;
};

const Refusal later_machines[] = {
    {"tt", Machine::tt, 32,
     "TSLSHOW: error - needs an ST, STE or\r\nMega STE (a TT, Falcon or later machine\r\ncannot time the display)\r\n"},
    {"falcon", Machine::falcon, 16,
     "TSLSHOW: error - needs an ST, STE or Mega STE (a TT, Falcon or later machine\r\ncannot time the display)\r\n"},
};

class LaterMachineUnderEmuTos : public testing::TestWithParam<Refusal> {};

TEST_P(LaterMachineUnderEmuTos, IsRefusedWithTheWholeMessage) {
    TempDir dir;
    EmulatorSetup setup = run_from_folder(dir, "TSLSHOW.TOS", 600);
    setup.machine = GetParam().machine;
    setup.cpu_mhz = GetParam().cpu_mhz;
    setup.console_output = true;
    const EmulatorRun run = run_emulator(data_file("emutos/etos512us.img"), setup);
    EXPECT_NE(run.console.find(GetParam().printed), std::string::npos) << run.console;
}

INSTANTIATE_TEST_SUITE_P(Machines, LaterMachineUnderEmuTos, testing::ValuesIn(later_machines),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The shell's stand-in with the command line it gives TSLSHOW.TOS.
std::vector<uint8_t> shell_program(const std::string& command_line) {
    std::vector<uint8_t> program = read_bytes(TOS_SHELL_PROGRAM);
    const std::string name("TSLSHOW.TOS", sizeof "TSLSHOW.TOS");  // with its 0: the program's name, not the banner
    auto at = std::search(program.begin(), program.end(), name.begin(), name.end());
    EXPECT_NE(at, program.end());
    size_t line = static_cast<size_t>(at - program.begin()) + name.size();
    line += (line - 28) % 2;  // the text starts after the 28-byte header, on an even address
    program[line] = static_cast<uint8_t>(command_line.size());
    std::copy(command_line.begin(), command_line.end(), program.begin() + static_cast<std::ptrdiff_t>(line) + 1);
    return program;
}

// The shell's stand-in runs TSLSHOW.TOS on card0.TSL from a folder; space
// ends the show `shown_frames` after it began.
EmulatorSetup run_from_shell(const TempDir& dir, int frames, int shown_frames) {
    write_bytes(dir / "SHELL.TOS", shell_program("card0.TSL"));
    EmulatorSetup setup = run_from_folder(dir, "SHELL.TOS", frames);
    setup.trace = "xbios";
    setup.input_after = "Supexec(";  // the shell's report of the time, the machine's check, the show
    setup.input_steps = {{3, space_bar}};
    setup.input_delay_frames = shown_frames;
    return setup;
}

TEST(FolderUnderEmuTos, ACommandLineRunLeavesTheConsolesTextOnTheScreen) {
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, Machine::ste, 1);
    const EmulatorRun run = run_emulator(emutos_image(), run_from_shell(dir, 900, 50));
    const std::vector<int> kinds = frame_kinds(run, cards);
    const auto shown = std::find(kinds.begin(), kinds.end(), 0);
    ASSERT_NE(shown, kinds.end()) << run.console;
    // The last frame before the show turned the screen black holds the
    // shell's text; after the show the screen holds it again.
    auto before = std::find(std::make_reverse_iterator(shown), kinds.rend(), not_a_picture);
    ASSERT_NE(before, kinds.rend());
    const ScreenFrame& console = run.frames[static_cast<size_t>(kinds.rend() - before - 1)];
    EXPECT_EQ(kinds.back(), not_a_picture) << "the show has ended";
    EXPECT_TRUE(run.frames.back() == console) << "the console's text is gone";
}

// The system's time (hours, minutes, seconds / 2) the shell's stand-in
// reported with `label`, in seconds; -1 when it did not.
int reported_seconds(const std::string& console, const std::string& label) {
    const size_t at = console.find(label);
    if (at == std::string::npos) return -1;
    const int time = std::stoi(console.substr(at + label.size(), 4), nullptr, 16);
    return (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

// A picture shown for a minute with interrupts off: afterwards the system's
// clock has gone on by that minute (to its two-second step).
TEST(FolderUnderEmuTos, TheSystemsClockGoesOnForTheTimeAPictureWasShown) {
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, Machine::ste, 1);
    const EmulatorRun run = run_emulator(emutos_image(), run_from_shell(dir, 4000, 3000));
    const std::vector<int> kinds = frame_kinds(run, cards);
    const long shown = std::count(kinds.begin(), kinds.end(), 0);
    ASSERT_GT(shown, 2900) << run.console;
    const int before = reported_seconds(run.console, "shell: time before the show ");
    const int after = reported_seconds(run.console, "shell: time after the show ");
    ASSERT_TRUE(before >= 0 && after >= 0) << run.console;
    // Two-second steps; the show starts and ends within a second of the
    // shell's readings.
    EXPECT_GE(after - before, shown / 50 - 2);
    EXPECT_LE(after - before, shown / 50 + 4);
}

// On a 512 KB STE a two-field overscan picture does not fit beside the
// buffers: tsldisk says so, and the show skips it with its reason and shows
// the others.
TEST(DiskUnderEmuTosMemory, APictureTooLargeForTheMachineIsSkippedAndTheOthersShown) {
    TempDir dir;
    const std::vector<ScreenFrame> cards = make_cards(dir, Machine::ste, 1);
    ASSERT_EQ(run_tsl5({"-q", "--timing", "overscan", "-f", "2", data_file("coffee.jpg"), "-o", "BIG.TSL"},
                       dir.path()).status, 0);
    const RunResult disk = run_tsldisk({"--seconds", "1", "-o", "show.st", "card0.TSL", "BIG.TSL"}, dir.path());
    ASSERT_EQ(disk.status, 0) << disk.err;
    EXPECT_EQ(disk.err, "tsldisk: warning - BIG.TSL needs 433 KB free: more than a 512 KB machine has, where the "
                        "show skips it\n");
    EmulatorSetup setup = boot_from_floppy(Machine::ste, dir / "show.st", 1500);
    setup.memory_kb = 512;
    setup.console_output = true;
    const EmulatorRun run = run_emulator(emutos_image(), setup);
    EXPECT_NE(printed_as_one_line(run.console).find("TSLSHOW: skipping BIG.TSL TSLSHOW: error - not enough memory for this picture"),
              std::string::npos)
        << run.console;
    const std::vector<int> kinds = frame_kinds(run, cards);
    EXPECT_GE(std::count(kinds.begin(), kinds.end(), 0), 100) << "the other picture, shown twice";
}

}  // namespace
}  // namespace tsl::test
