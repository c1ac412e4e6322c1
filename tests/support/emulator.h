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

// Boots `rom` on a 512 KiB machine for `frames` vertical blanks.
EmulatorRun run_emulator(const std::filesystem::path& rom, Machine machine, int frames);

// Reads an RGB PNG file (as tslview writes them) as top-down bytes.
std::vector<uint8_t> read_rgb_png(const std::filesystem::path& path, int& width, int& height);

}  // namespace tsl::test
