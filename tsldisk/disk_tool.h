#pragma once
// tsldisk: writes a floppy disk image that boots a TOS machine straight into
// a slideshow of the pictures given.

namespace tsl {

// The whole program; returns the exit status (0 written, 1 refused, 2 usage).
int run_disk_tool(int argc, const char* const* argv);

}  // namespace tsl
