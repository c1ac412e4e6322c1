#pragma once
// The search for the colour register a pixel shows best: of the sixteen
// palette entries its column selects, the unmasked, defined one nearest to
// the wanted levels.

#include <cstdint>

namespace tsl {

// Channel levels 0..D at the native depth.
struct Levels {
    int red;
    int green;
    int blue;
};

inline constexpr uint16_t defined_flag = 0x8000;

// Where a palette word keeps its channels: each is (word >> down) & mask.
struct WordLayout {
    int red_down;
    int green_down;
    int blue_down;
    unsigned channel_mask;
};

struct SlotScan {
    uint8_t slot;    // the nearest defined slot, or 0
    bool exact;      // the slot holds the levels exactly
    int free_slot;   // the lowest free unmasked slot, or -1 (of use when no slot is exact)
};

// Slot s shows line[selectors[s] * 16 + s]; bit s of `masked` takes slot s out.
// The result is that of scanning slots 15 down to 0, skipping masked and
// undefined ones, stopping at an exact match and keeping the higher slot on
// ties. Channel levels must stay below 128.
SlotScan scan_slot_words(const uint16_t* line, const int8_t* selectors, unsigned masked, const WordLayout& layout,
                         Levels levels);

// The same search one slot at a time: the reference the fast one must match.
SlotScan scan_slot_words_stepwise(const uint16_t* line, const int8_t* selectors, unsigned masked,
                                  const WordLayout& layout, Levels levels);

}  // namespace tsl
