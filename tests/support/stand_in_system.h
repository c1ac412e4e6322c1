#pragma once
// The stand-in operating system TSLSHOW.TOS runs under on the emulated
// machine: a ROM image that serves the calls the program makes, with the
// program, its files (a picture, maybe a settings file, maybe more files),
// a cookie jar naming the machine and the floppy drive's state.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {

inline constexpr uint32_t no_cookie_jar = 0xFFFFFFFF;
inline constexpr uint32_t ste_cookie = 0x00010000;
inline constexpr uint32_t mega_ste_cookie = 0x00010010;

// What the stand-in system offers the program.
struct StandIn {
    Machine machine = Machine::ste;
    uint32_t machine_cookie = ste_cookie;
    uint32_t floppy_selected_frames = 0;  // 0: the drive is deselected from the start
    std::string settings;                 // TSLSHOW.INF, when not empty
    std::string file_name = "PICTURE.TSL";
    // Files beside the picture (at most 8; names shorter than 16).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> more_files;
};

StandIn stand_in_for(Machine machine, uint32_t machine_cookie, std::string settings = "");

// The ROM image of the system with TSLSHOW.TOS and the files, written into
// `dir`; an empty picture file means none.
std::filesystem::path system_image(const TempDir& dir, const std::vector<uint8_t>& picture_file,
                                   const StandIn& stand_in = {});

// The console with the program's escape sequences taken out and each line
// break made a space: a message reads as one line, however the program
// broke it to fit the screen.
std::string printed_as_one_line(const std::string& console);

}  // namespace tsl::test
