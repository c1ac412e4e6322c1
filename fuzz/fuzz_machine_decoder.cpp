// The machine's decoder, run in an emulated 68000, on arbitrary files: it
// touches nothing but its buffers, reads the file only up to its end, never
// writes it, returns within its budget, and decides and decodes exactly as
// the host's reader does.

#include <cstdio>
#include <string>
#include <vector>

#include "player/emulated_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;  // larger than any 320 x 200 file
    const std::vector<uint8_t> file(data, data + size);
    const tsl::EmulatedDecoding machine = tsl::decode_on_emulated_68000(file, 50'000'000);
    const std::string disagreement = tsl::decoding_disagreement(file, machine);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "machine decoder: %s\n", disagreement.c_str());
        __builtin_trap();
    }
    return 0;
}
