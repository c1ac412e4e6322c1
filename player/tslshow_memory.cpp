#include "player/tslshow_memory.h"

#include "player/tslshow_program.h"

namespace tsl {

namespace {

// A section length from the program file's header (big-endian).
std::size_t header_long(std::size_t offset) {
    std::size_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | tslshow_program_bytes[offset + i];
    return value;
}

}  // namespace

std::size_t tslshow_memory_needed(std::size_t file_bytes) {
    constexpr std::size_t basepage_bytes = 256, text_length = 2, data_length = 6, bss_length = 10;
    const std::size_t program = basepage_bytes + header_long(text_length) + header_long(data_length) +
                                header_long(bss_length);
    return program + tslshow_buffer_bytes + file_bytes;
}

}  // namespace tsl
