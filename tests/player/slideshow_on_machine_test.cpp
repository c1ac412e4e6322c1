// TSLSHOW.TOS with several pictures, on the emulated machine under the
// stand-in system: the order (the folder's names, SLIDES.INF), the keys
// that move forward, back and out, pictures that move on by themselves, a
// damaged picture skipped with its message, and a disk made by tsldisk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/stand_in_system.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr const char* show_marker = "tos: supervisor call";
constexpr const char* right_arrow = "keypress 77";
constexpr const char* left_arrow = "keypress 75";
// One character is a key's character; more digits, its scan code.
constexpr const char* escape = "keypress 01";
constexpr const char* q_key = "keypress 16";

// Three one-field pictures, each with what tslview says it shows.
class Slideshow : public testing::Test {
protected:
    void SetUp() override {
        for (int card = 0; card < 3; ++card) {
            const std::string name = "card" + std::to_string(card);
            ASSERT_EQ(run_tsl5({"-q", "-m", "0", "-f", "1", "_test" + std::to_string(card), "-o", name + ".TSL"},
                               dir_.path()).status, 0);
            ASSERT_EQ(run_tslview({"-q", "--fields", name + ".TSL"}, dir_.path()).status, 0);
            files_.push_back(read_bytes(dir_ / (name + ".TSL")));
            shown_.push_back(predicted_fields(dir_ / name, Machine::ste).front());
        }
    }

    // Which picture each stretch of frames shows, in order (frames that show
    // none, like the black ones between pictures, left out).
    std::vector<int> pictures_in_turn(const EmulatorRun& run) const {
        std::vector<int> order;
        int last = -1;
        for (const ScreenFrame& frame : run.frames) {
            int picture = -1;
            for (size_t i = 0; i < shown_.size(); ++i) {
                if (frame == shown_[i]) picture = static_cast<int>(i);
            }
            if (picture >= 0 && picture != last) order.push_back(picture);
            if (picture >= 0 || !frame.empty()) last = picture >= 0 ? picture : last;
        }
        return order;
    }

    // The lengths, in frames, of the stretches that show a picture.
    std::vector<int> stretches(const EmulatorRun& run) const {
        std::vector<int> lengths;
        int run_length = 0;
        for (const ScreenFrame& frame : run.frames) {
            const bool showing = std::find(shown_.begin(), shown_.end(), frame) != shown_.end();
            if (showing) ++run_length;
            if (!showing && run_length > 0) {
                lengths.push_back(run_length);
                run_length = 0;
            }
        }
        return lengths;
    }

    TempDir dir_;
    std::vector<std::vector<uint8_t>> files_;
    std::vector<ScreenFrame> shown_;
};

EmulatorSetup keys_in_steps(std::vector<EmulatorSetup::InputStep> steps, int frames) {
    EmulatorSetup setup;
    setup.frames = frames;
    setup.input_steps = std::move(steps);
    setup.input_after = show_marker;
    setup.input_delay_frames = 25;
    return setup;
}

TEST_F(Slideshow, ShowsTheFolderInNameOrderAndMovesWithTheKeys) {
    StandIn stand_in;
    stand_in.file_name = "B.TSL";
    stand_in.more_files = {{"C.TSL", files_[2]}, {"A.TSL", files_[0]}, {"NOTES.TXT", {'x'}}};
    // The program's third system call is the first picture's show, each
    // later one the next show.
    const EmulatorSetup setup = keys_in_steps(
        {{3, "keypress 57"}, {4, right_arrow}, {5, right_arrow}, {6, left_arrow}, {7, q_key}}, 1500);
    const EmulatorRun run = run_emulator(system_image(dir_, files_[1], stand_in), setup);
    EXPECT_EQ(pictures_in_turn(run), (std::vector<int>{0, 1, 2, 0, 2})) << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(std::all_of(run.frames.back().begin(), run.frames.back().end(),
                            [](uint8_t value) { return value == 0xEE; }))
        << "the desktop is back at the end";
}

// Spectrum 512 pictures in the folder take their places among ours by name,
// each shown exactly as netpbm's decoder shows the file.
TEST_F(Slideshow, ShowsTheFoldersSpectrumPicturesInNameOrderToo) {
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "_test1", "-o", "B.SPU"}, dir_.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "_test2", "-o", "C.SPC"}, dir_.path()).status, 0);
    shown_ = {shown_[0], netpbm_spectrum_picture(dir_.path(), "B.SPU"), netpbm_spectrum_picture(dir_.path(), "C.SPC")};
    ASSERT_FALSE(shown_[1].empty() || shown_[2].empty());
    StandIn stand_in;
    stand_in.file_name = "C.SPC";
    stand_in.more_files = {{"B.SPU", read_bytes(dir_ / "B.SPU")}, {"A.TSL", files_[0]}, {"NOTES.TXT", {'x'}}};
    const EmulatorSetup setup = keys_in_steps({{3, right_arrow}, {4, right_arrow}, {5, q_key}}, 1200);
    const EmulatorRun run = run_emulator(system_image(dir_, read_bytes(dir_ / "C.SPC"), stand_in), setup);
    EXPECT_EQ(pictures_in_turn(run), (std::vector<int>{0, 1, 2})) << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
}

// Other keys are not heeded: the picture stays on the screen, frame after
// frame, and the show does not start over.
TEST_F(Slideshow, AnotherKeyLeavesThePictureOnTheScreen) {
    StandIn stand_in;
    stand_in.file_name = "A.TSL";
    stand_in.more_files = {{"B.TSL", files_[1]}};
    const EmulatorSetup setup = keys_in_steps({{3, "keypress 30"}}, 400);  // A, again every 50 frames
    const EmulatorRun run = run_emulator(system_image(dir_, files_[0], stand_in), setup);
    EXPECT_EQ(pictures_in_turn(run), std::vector<int>{0}) << run.console;
    const std::vector<int> lengths = stretches(run);
    EXPECT_TRUE(lengths.empty()) << "picture 0 is on the screen from its first frame to the end of the run";
    size_t calls = 0;
    for (size_t at = run.console.find(show_marker); at != std::string::npos; at = run.console.find(show_marker, at + 1)) {
        ++calls;
    }
    EXPECT_EQ(calls, 3u) << run.console;
}

TEST_F(Slideshow, SkipsADamagedPictureWithItsMessage) {
    std::vector<uint8_t> damaged = files_[1];
    damaged.resize(damaged.size() / 2);
    StandIn stand_in;
    stand_in.file_name = "A.TSL";
    stand_in.more_files = {{"B.TSL", damaged}, {"C.TSL", files_[2]}};
    const EmulatorSetup setup = keys_in_steps({{3, right_arrow}, {7, escape}}, 1500);
    const EmulatorRun run = run_emulator(system_image(dir_, files_[0], stand_in), setup);
    EXPECT_EQ(pictures_in_turn(run), (std::vector<int>{0, 2})) << run.console;
    EXPECT_NE(printed_as_one_line(run.console).find("TSLSHOW: skipping B.TSL TSLSHOW: error - damaged picture file"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 0"), std::string::npos) << run.console;
}

TEST_F(Slideshow, EndsWithAnErrorWhenNotOnePictureCanBeShown) {
    StandIn stand_in;
    stand_in.file_name = "A.TSL";
    stand_in.more_files = {{"B.TSL", {1, 2, 3}}};
    const EmulatorRun run = run_emulator(system_image(dir_, {0xC1}, stand_in), Machine::ste, 1200);
    EXPECT_NE(printed_as_one_line(run.console).find("TSLSHOW: error - not one of the pictures can be shown"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("tos: program ended with status 1"), std::string::npos) << run.console;
}

// The disk tsldisk writes, its files served as the disk's: SLIDES.INF sets
// the order, and each picture moves on by itself after its seconds.
TEST_F(Slideshow, FollowsTheDisksSlidesFileAndItsSeconds) {
    ASSERT_EQ(run_tsldisk({"-q", "--seconds", "1", "-o", "show.st", "card2.TSL", "card0.TSL"}, dir_.path()).status,
              0);
    for (const std::string name : {"CARD2.TSL", "CARD0.TSL", "SLIDES.INF"}) {
        ASSERT_EQ(run_command("mcopy", {"-n", "-i", "show.st", "::/" + name, "disk-" + name}, dir_.path()).status, 0);
    }
    StandIn stand_in;
    stand_in.file_name = "CARD0.TSL";
    stand_in.more_files = {{"CARD2.TSL", read_bytes(dir_ / "disk-CARD2.TSL")},
                           {"SLIDES.INF", read_bytes(dir_ / "disk-SLIDES.INF")}};
    const EmulatorRun run = run_emulator(system_image(dir_, read_bytes(dir_ / "disk-CARD0.TSL"), stand_in),
                                         Machine::ste, 700);
    const std::vector<int> order = pictures_in_turn(run);
    ASSERT_GE(order.size(), 4u) << run.console;
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{2, 0, 2, 0}));
    const std::vector<int> lengths = stretches(run);
    ASSERT_GE(lengths.size(), 3u);
    for (size_t i = 0; i + 1 < lengths.size(); ++i) {  // the last may be cut by the end of the run
        EXPECT_GE(lengths[i], 49) << i;
        EXPECT_LE(lengths[i], 51) << i;
    }
}

// A hand-written SLIDES.INF: blank lines, tabs, lines ended by LF alone, a
// number too large and a picture that is not there.
TEST_F(Slideshow, ReadsAHandWrittenSlidesFile) {
    const std::string slides = "\n\n  C.TSL\t1\r\nMISSING.TSL 1\nA.TSL 99999\n";
    StandIn stand_in;
    stand_in.file_name = "A.TSL";
    stand_in.more_files = {{"C.TSL", files_[2]}, {"B.TSL", files_[1]},
                           {"SLIDES.INF", std::vector<uint8_t>(slides.begin(), slides.end())}};
    const EmulatorRun run = run_emulator(system_image(dir_, files_[0], stand_in), Machine::ste, 900);
    EXPECT_EQ(pictures_in_turn(run), (std::vector<int>{2, 0})) << run.console;
    EXPECT_NE(printed_as_one_line(run.console)
                  .find("TSLSHOW: skipping MISSING.TSL TSLSHOW: error - cannot read the picture file"),
              std::string::npos)
        << run.console;
}

}  // namespace
}  // namespace tsl::test
