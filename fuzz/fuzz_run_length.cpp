// The run-length encoders and their verifier: whatever the data, the coded
// section decodes back to it exactly.

#include <vector>

#include "base/log.h"
#include "output/run_length.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::CollectingLog log;  // what a failed verification says
    // Stretch the input into long runs now and then, so the long codes and
    // the pending limit are reached.
    constexpr size_t most_units = 100000;
    std::vector<uint8_t> units;
    for (size_t i = 0; i < size && units.size() < most_units; ++i) {
        const size_t repeat = (i + 1 < size && data[i] == 0xFF) ? size_t{data[++i]} * 130 + 1 : 1;
        units.insert(units.end(), repeat, data[i]);
    }
    std::vector<uint8_t> section(units.size() * 2 + 16);
    const size_t length = tsl::encode_bytes(units.data(), units.size(), section.data());
    if (length > section.size()) __builtin_trap();
    if (!units.empty() && !tsl::verify_bytes(section.data(), units.data(), units.size(), log)) __builtin_trap();

    std::vector<uint16_t> words(units.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(units[2 * i] << 8 | units[2 * i + 1]);
    std::vector<uint8_t> word_section(words.size() * 4 + 16);
    tsl::encode_words(words.data(), words.size(), word_section.data());
    if (!words.empty() && !tsl::verify_words(word_section.data(), words.data(), words.size(), log)) __builtin_trap();

    const size_t framebuffer_words = words.size() / 4 * 4;
    if (framebuffer_words > 0 &&
        tsl::compress_bitmap(words.data(), framebuffer_words, section.data(), true, log) == 0) {
        __builtin_trap();
    }
    return 0;
}
