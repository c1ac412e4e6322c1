#pragma once
// The display modes our display program can show, each with the line timing
// its routine meets exactly: the picture size, the palettes of a line, how
// many of the stream's first palettes the file leaves out, and the PCT and
// DPT that follow from the columns where the routine writes each register.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsl {

struct LineTiming {
    const char* name;
    const char* summary;  // one line for the usage text and the README
    int32_t width;
    int32_t height;
    int32_t npalettes;
    int32_t nskips;
    int32_t colours_per_line;  // palette words the routine writes a line
    const int8_t* pct;         // width rows of 16 selectors
    const uint16_t* dpt;       // width masks
};

// Every built-in timing, the default (48 colours a line) first.
std::span<const LineTiming> line_timings();

// The timing of that name, or none.
const LineTiming* find_line_timing(std::string_view name);

// The names, as "st48, st54" for messages and the usage text.
std::string line_timing_names();

}  // namespace tsl
