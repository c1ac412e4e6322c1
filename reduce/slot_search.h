#pragma once
// The search for the colour register a pixel shows best: of the sixteen
// palette entries its column selects, the unmasked, defined one nearest to
// the wanted levels.

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The sixteen entries one column of one line can show, decoded for the
// search. Slot s shows line[selectors[s] * 16 + s]; bit s of `masked` takes
// slot s out. Channel levels must stay below 32 (five bits, the deepest
// the screen model allows).
class SlotCandidates {
public:
    SlotCandidates() = default;
    SlotCandidates(const uint16_t* line, const int8_t* selectors, unsigned masked, const WordLayout& layout);

    // The result of scanning slots 15 down to 0, skipping masked and
    // undefined ones, stopping at an exact match and keeping the higher slot
    // on ties.
    SlotScan nearest(Levels levels) const;

private:
    [[maybe_unused]] unsigned defined_ = 0;  // (read by the SSE2 scan only)
    unsigned masked_ = 0;
#if defined(__SSE2__)
    // slots 0-7 and 8-15 side by side
    __m128i red_[2]{};
    __m128i green_[2]{};
    __m128i blue_[2]{};
    __m128i usable_[2]{};
#else
    uint16_t words_[16]{};
    WordLayout layout_{};
#endif
};

inline SlotScan scan_slot_words(const uint16_t* line, const int8_t* selectors, unsigned masked, const WordLayout& layout,
                                Levels levels) {
    return SlotCandidates(line, selectors, masked, layout).nearest(levels);
}

// The same search one slot at a time: the reference the fast one must match.
SlotScan scan_slot_words_stepwise(const uint16_t* line, const int8_t* selectors, unsigned masked,
                                  const WordLayout& layout, Levels levels);

// The search with a column's candidates decoded once and reused for the
// next columns of the line while they select the same entries under the same
// mask. The palettes must not change behind its back: after writing an
// entry, call forget().
class CachedSlotSearch {
public:
    CachedSlotSearch(const uint16_t* palettes, int colours_per_line, const int8_t* pct, const uint16_t* dpt,
                     int width, const WordLayout& layout);

    SlotScan nearest(int x, int y, Levels levels);
    void forget() { decoded_line_ = -1; }
    // Whether it searches these palettes under these tables.
    bool searches(const uint16_t* palettes, const int8_t* pct, const uint16_t* dpt) const {
        return palettes == palettes_ && pct == pct_ && dpt == dpt_;
    }

private:
    const uint16_t* palettes_;
    int colours_per_line_;
    const int8_t* pct_;
    const uint16_t* dpt_;
    WordLayout layout_;
    std::vector<int> run_start_;  // per column, the first column of its run of alike columns
    int decoded_line_ = -1;
    int decoded_run_ = -1;
    SlotCandidates decoded_;
    // the last question about the decoded candidates and its answer
    bool answered_ = false;
    Levels asked_{};
    SlotScan answer_{};
};

}  // namespace tsl
