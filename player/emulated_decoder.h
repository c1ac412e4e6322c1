#pragma once
// The machine's picture decoder in the emulated 68000, checked against the
// host's reader.

#include <cstdint>
#include <string>
#include <vector>

#include "player/decoder_machine.h"

namespace tsl {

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
