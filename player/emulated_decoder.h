#pragma once
// The machine's picture decoder run on the host in an emulated 68000, with
// nothing mapped but what it may touch: its code, the file (read only, to
// its last byte), the screen, scratch and palette buffers, the workspace
// and a small stack. Any other access, a word or long access at an odd
// address (a 68000 takes an address error), a write to the file, an
// exception or running past the instruction budget is a fault.

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

struct EmulatedDecoding {
    bool faulted = false;
    std::string fault;          // what went wrong, when faulted
    int result = -1;            // the decoder's answer: 0 decoded, else the refusal reason (1 to 6)
    int fields = 0;             // decoded: 1 or 2
    int mode = 0;               // decoded: 0 the 320 x 200 screen, 1 the 416 x 274 overscan picture
    std::vector<uint8_t> screens[2];     // as the display reads them: 32000 or 63342 bytes
    std::vector<uint16_t> streams[2];    // in the display's reading order: 9600 or 13152 palette words
    uint64_t instructions = 0;  // executed, when the library counts them
};

// Runs `code` (linked for the decoder's base address, the entry at its
// start, with decode_picture's conventions) on `file`.
EmulatedDecoding run_decoder_code(const unsigned char* code, size_t code_size, const std::vector<uint8_t>& file,
                                  uint64_t instruction_budget);

// The machine's own decoder.
EmulatedDecoding decode_on_emulated_68000(const std::vector<uint8_t>& file,
                                          uint64_t instruction_budget = 200'000'000);

// What the host's reader decides for the display: 0 when it shows the file,
// else the class of its reason in the decoder's numbering (1 short, 2 not a
// picture, 3 another size, 4 storage 3 or 4, 5 damaged, 6 another layout).
int host_verdict(const std::vector<uint8_t>& file);

// The first difference between the machine's decoding and the host's
// reading of `file`, or nothing when they agree.
std::string decoding_disagreement(const std::vector<uint8_t>& file, const EmulatedDecoding& machine);

}  // namespace tsl
