#pragma once
// tslrom: makes a ROM image that boots an emulated ST or STE straight into
// the display of one picture file.

namespace tsl {

// Exit status: 0 written, 1 the file cannot be shown (or read, or written),
// 2 a wrong command line.
int run_rom_tool(int argc, const char* const* argv);

}  // namespace tsl
