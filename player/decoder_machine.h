#pragma once
// The machine's picture decoder run on the host in an emulated 68000, with
// nothing mapped but what it may touch: its code, the file (read only, to
// its last byte), the screen, scratch and palette buffers, the workspace
// and a small stack. Any other access, a word or long access at an odd
// address (a 68000 takes an address error), a write to the file or the
// code, an exception or running past the instruction budget is a fault.

#include <cstdint>
#include <memory>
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
};

// An emulated 68000 set up once for a decoding routine (linked for the
// decoder's base address, the entry at its start, with decode_picture's
// conventions) and run on one file after another. Each run starts from the
// state of a fresh machine: buffers cleared, registers at zero.
class DecoderMachine {
public:
    DecoderMachine(const unsigned char* code, size_t code_size);
    ~DecoderMachine();
    DecoderMachine(const DecoderMachine&) = delete;
    DecoderMachine& operator=(const DecoderMachine&) = delete;

    EmulatedDecoding run(const std::vector<uint8_t>& file, uint64_t instruction_budget);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace tsl
