#pragma once
// The memory TSLSHOW takes on the machine, for tools that say in advance
// whether a picture fits: the program itself (its basepage, code and
// uninitialised data), the buffers of a show, and the longest picture file.

#include <cstddef>

namespace tsl {

// Two screens, a scratch bitmap and two palette streams, each the size the
// overscan mode needs, and the slack that puts the screens on 256-byte
// boundaries inside a block that is not.
inline constexpr std::size_t tslshow_screen_buffer_bytes = 0xF800;
inline constexpr std::size_t tslshow_buffer_bytes =
    2 * tslshow_screen_buffer_bytes + 256 + 208 * 274 + 2 * (2 * 48 * 274 + 44) + 255;

// What TSLSHOW finds free when a 512 KB STE boots into it from a floppy's
// AUTO folder (424,030 bytes under EmuTOS 1.x; TOS 1.62 leaves a little more).
inline constexpr std::size_t free_memory_of_512k_machine = 424030;

// Bytes TSLSHOW needs free to show a picture file of `file_bytes`.
std::size_t tslshow_memory_needed(std::size_t file_bytes);

}  // namespace tsl
