#pragma once
// Runs a ROM image on the emulated machine, headless, and hands back what
// the screen showed, frame by frame, and what the machine printed on the
// emulator's console.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl::test {

// One displayed frame at screen resolution: 320 x 200 top-down RGB bytes.
using ScreenFrame = std::vector<uint8_t>;

struct EmulatorRun {
    int status = -1;
    std::vector<ScreenFrame> frames;  // one a vertical blank, from reset on
    bool pixels_doubled = true;       // every screen pixel came out as an exact 2 x 2 block
    std::string console;              // the emulator's output streams
};

enum class Machine { st, ste };

// Boots `rom` on a 512 KiB machine for `frames` vertical blanks. With
// `press_keys`, the space bar is pressed again and again while it runs.
EmulatorRun run_emulator(const std::filesystem::path& rom, Machine machine, int frames, bool press_keys = false);

// Reads an RGB PNG file (as tslview writes them) as top-down bytes.
std::vector<uint8_t> read_rgb_png(const std::filesystem::path& path, int& width, int& height);

// The field images tslview wrote as NAME.field0.png (and NAME.field1.png),
// on the emulator's colour scale for `machine`.
std::vector<ScreenFrame> predicted_fields(const std::filesystem::path& name, Machine machine);

// Checks that a frame before `latest_first` shows one of the fields and that
// `count` frames from there show the fields in turn, pixel for pixel on rows
// 1 to 199 (row 0 has no line above it in the line timing, so the converter
// leaves it alone). Returns what is wrong, or nothing.
std::string fields_shown_in_turn(const EmulatorRun& run, const std::vector<ScreenFrame>& fields, int latest_first,
                                 int count);

}  // namespace tsl::test
