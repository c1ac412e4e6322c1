// The machine's decoder, run in an emulated 68000, on arbitrary files: it
// touches nothing but its buffers, reads the file only up to its end, never
// writes it, returns within its budget, and decides and decodes exactly as
// the host's reader does.

#include <cstdio>
#include <string>
#include <vector>

#include "player/decoder_image.h"
#include "player/emulated_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;  // larger than any 320 x 200 file
    // One machine for every input: each run starts from a fresh machine's state.
    static tsl::DecoderMachine machine(tsl::decoder_image_bytes, tsl::decoder_image_size);
    const std::vector<uint8_t> file(data, data + size);
    const tsl::EmulatedDecoding decoded = machine.run(file, 50'000'000);
    const std::string disagreement = tsl::decoding_disagreement(file, decoded);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "machine decoder: %s\n", disagreement.c_str());
        __builtin_trap();
    }
    return 0;
}
