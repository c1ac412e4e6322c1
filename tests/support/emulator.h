#pragma once
// Runs a ROM image on the emulated machine, headless, and hands back what
// the screen showed, frame by frame, and what the machine printed on the
// emulator's console.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl::test {

// One displayed frame at screen resolution: top-down RGB bytes, 320 x 200 (or
// 416 x 276 with the borders).
using ScreenFrame = std::vector<uint8_t>;

struct EmulatorRun {
    int status = -1;
    std::vector<ScreenFrame> frames;  // one a vertical blank, from reset on
    int frame_width = 320;            // with the borders recorded, more than the picture
    int frame_height = 200;
    bool pixels_doubled = true;       // every screen pixel came out as an exact 2 x 2 block
    std::string console;              // the emulator's output streams
};

enum class Machine { st, ste, megaste, tt, falcon };

struct EmulatorSetup {
    Machine machine = Machine::ste;
    int frames = 100;                 // vertical blanks to run
    // What the emulator's user does (its input events, such as "keypress 57"
    // for the space bar or "doubleclick"): each in turn, a few frames apart,
    // the last again and again until the run ends. They start once the
    // console shows `input_after` `input_after_count` times, and
    // `input_delay_frames` frames later. Every wait counts the frames the
    // emulated machine has shown (in its recording), never the host's clock,
    // so a busy host changes nothing.
    std::vector<std::string> input;
    std::string input_after;
    int input_after_count = 1;
    int input_delay_frames = 0;
    bool input_repeats = true;        // false: every event of `input` is sent once
    // From when the console shows `real_time_after` `real_time_after_count`
    // times, the emulator runs at the machine's own speed instead of as fast
    // as it can, so that an event lands within a frame of its wait.
    std::string real_time_after;
    int real_time_after_count = 1;
    // (the last again and again unless `input_repeats` is false).
    // Or input in steps: each event waits until the console shows
    // `input_after` at least `count` times, then `input_delay_frames`
    // frames, and is sent; again only if 50 frames pass before the console
    // shows it once more (the program has taken it). Used instead of
    // `input` when not empty.
    struct InputStep {
        int count;
        std::string event;
    };
    std::vector<InputStep> input_steps;
    bool borders = false;             // record the borders around the picture too (416 x 276)
    int wake_state = 0;               // an ST's wake state 1 to 4, timed to the cycle; 0: the emulator's default
    int cpu_mhz = 8;                  // 16 on a Mega STE at full speed
    std::string trace;                // what the emulator also reports on the console (--trace)
    // Under a real TOS (the ROM is an EmuTOS image): the machine's memory, a
    // floppy in drive A, a folder served as drive C, the program the desktop
    // starts once booted ("C:\\TSLSHOW.TOS"), and whether what the system
    // prints on its console goes to the emulator's console too.
    int memory_kb = 512;
    std::filesystem::path floppy;
    std::filesystem::path hard_drive;
    std::string autostart;
    bool console_output = false;
};

inline const char* const space_bar = "keypress 57";

// Boots `rom` on a machine with 512 KiB (a TT or Falcon with what it has).
EmulatorRun run_emulator(const std::filesystem::path& rom, const EmulatorSetup& setup);
EmulatorRun run_emulator(const std::filesystem::path& rom, Machine machine, int frames, bool press_keys = false);

// Writes a ROM image for `machine`: a TT or Falcon boots only an image that
// names a system version of its own.
void write_rom_image(const std::filesystem::path& path, std::vector<uint8_t> image, Machine machine);

// Reads an RGB PNG file (as tslview writes them) as top-down bytes.
std::vector<uint8_t> read_rgb_png(const std::filesystem::path& path, int& width, int& height);

// The field images tslview wrote as NAME.field0.png (and NAME.field1.png),
// on the emulator's colour scale for `machine`.
std::vector<ScreenFrame> predicted_fields(const std::filesystem::path& name, Machine machine);

// What the emulator's window with borders (416 x 276) shows of an overscan
// picture: two black lines, then each line of the picture from its fifth
// column on, and register 0's colour beyond its last column. From tslview's
// field images NAME.field0.png (and .field1.png) and the file.
std::vector<ScreenFrame> predicted_overscan_fields(const std::filesystem::path& name,
                                                   const std::filesystem::path& file, Machine machine);

// netpbm's picture of a Spectrum 512 file in `folder` (sputoppm, or
// spctoppm for a name ending in C), on the emulator's scale: an ST level L
// shows as 34 L on the ST and the STE alike. Empty when it cannot be decoded.
ScreenFrame netpbm_spectrum_picture(const std::filesystem::path& folder, const std::string& file);

// Checks that a frame before `latest_first` shows one of the fields and that
// `count` frames from there show the fields in turn, pixel for pixel.
// Returns what is wrong, or nothing.
std::string fields_shown_in_turn(const EmulatorRun& run, const std::vector<ScreenFrame>& fields, int latest_first,
                                 int count);

// The numbers of the recorded frames that show one of the fields, pixel for
// pixel.
std::vector<int> frames_showing(const EmulatorRun& run, const std::vector<ScreenFrame>& fields);

}  // namespace tsl::test
