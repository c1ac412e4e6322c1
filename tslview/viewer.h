#pragma once
// tslview: turns picture files back into the picture the machine shows.

namespace tsl {

// The whole run of the viewer; returns the exit status (0 every file shown,
// 1 otherwise, 2 bad usage).
int run_viewer(int argc, const char* const* argv);

}  // namespace tsl
