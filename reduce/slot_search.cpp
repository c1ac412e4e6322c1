/*
 * Finds, for one pixel, the nearest usable palette entry and the lowest free slot. The sixteen
 * candidate words are first gathered through the column's selectors, then compared with the wanted
 * levels, either eight lanes at a time with SSE2 or in a plain loop. Both ways must agree on ties,
 * exactness and free slots, so a change to one needs the same change in the other. The cached
 * search sits on top and avoids repeated gathering along runs of alike columns, and repeated
 * comparison when the same levels are asked for again.
 */
#include "reduce/slot_search.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace tsl {

namespace {

// A slot is free when it is neither defined nor masked: defined 0x0007 and masked 0x0008 leave
// 0xFFF0, so slot 4 is returned. The zero test is needed because __builtin_ctz has no defined
// result for 0.
int lowest_free_slot(unsigned defined, unsigned masked) {
    const unsigned free = ~defined & ~masked & 0xFFFFu;
    return free != 0 ? __builtin_ctz(free) : -1;
}

// Runs through all sixteen slots even after an exact match, because the free slot depends on the
// complete defined mask. A later slot cannot displace an exact one, as no distance is below 0.
// With nothing usable, best stays at INT_MAX, giving slot 0 and not exact.
SlotScan scan_words_stepwise(const uint16_t* words, unsigned masked, const WordLayout& layout, Levels levels) {
    unsigned defined = 0;
    SlotScan scan{0, false, 0};
    int best = INT_MAX;
    for (int s = 15; s >= 0; --s) {
        const unsigned word = words[s];
        if ((word & defined_flag) == 0) continue;
        defined |= 1u << s;
        if (((masked >> s) & 1u) != 0) continue;
        const int dr = static_cast<int>((word >> layout.red_down) & layout.channel_mask) - levels.red;
        const int dg = static_cast<int>((word >> layout.green_down) & layout.channel_mask) - levels.green;
        const int db = static_cast<int>((word >> layout.blue_down) & layout.channel_mask) - levels.blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            scan.slot = static_cast<uint8_t>(s);
        }
    }
    scan.exact = best == 0;
    scan.free_slot = lowest_free_slot(defined, masked);
    return scan;
}

}  // namespace

// A selector picks a group of sixteen words and the slot fixes the place within it: selector 2 at
// slot 5 reads line[37].
SlotScan scan_slot_words_stepwise(const uint16_t* line, const int8_t* selectors, unsigned masked,
                                  const WordLayout& layout, Levels levels) {
    uint16_t words[16];
    for (int s = 0; s < 16; ++s) words[s] = line[selectors[s] * 16 + s];
    return scan_words_stepwise(words, masked, layout, levels);
}

#if defined(__SSE2__)

namespace {

// Eight slots' words side by side, gathered straight into a register.
[[gnu::always_inline]] inline __m128i gather_eight(const uint16_t* line, const int8_t* selectors, int first) {
    // The lane number of _mm_insert_epi16 must be a compile-time constant, hence eight written-out
    // calls.
    __m128i words = _mm_setzero_si128();
    words = _mm_insert_epi16(words, line[selectors[first + 0] * 16 + first + 0], 0);
    words = _mm_insert_epi16(words, line[selectors[first + 1] * 16 + first + 1], 1);
    words = _mm_insert_epi16(words, line[selectors[first + 2] * 16 + first + 2], 2);
    words = _mm_insert_epi16(words, line[selectors[first + 3] * 16 + first + 3], 3);
    words = _mm_insert_epi16(words, line[selectors[first + 4] * 16 + first + 4], 4);
    words = _mm_insert_epi16(words, line[selectors[first + 5] * 16 + first + 5], 5);
    words = _mm_insert_epi16(words, line[selectors[first + 6] * 16 + first + 6], 6);
    words = _mm_insert_epi16(words, line[selectors[first + 7] * 16 + first + 7], 7);
    return words;
}

// The layout is known only at run time, so the shift count goes in a register. With down 5 and
// mask 31, the word 0x82A3 gives 21.
__m128i channel_of(__m128i words, int down, unsigned channel_mask) {
    return _mm_and_si128(_mm_srl_epi16(words, _mm_cvtsi32_si128(down)),
                         _mm_set1_epi16(static_cast<int16_t>(channel_mask)));
}

// All lanes set where slot first + lane is not taken out by `masked`.
__m128i unmasked_lanes(unsigned masked, int first) {
    // Each lane tests its own bit of the shifted mask. With masked 0x0005 and first 0, lanes 0 and
    // 2 hold 1 and 4 and compare unequal to zero, so they are cleared while the other six are set.
    const __m128i bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i lane_bits = _mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(masked >> first)), bits);
    return _mm_cmpeq_epi16(lane_bits, _mm_setzero_si128());
}

__m128i squared_difference(__m128i values, int level) {
    const __m128i difference = _mm_sub_epi16(values, _mm_set1_epi16(static_cast<int16_t>(level)));
    return _mm_mullo_epi16(difference, difference);
}

// Takes minima against copies with the 64-bit halves swapped, then the 32-bit pairs, then
// neighbouring lanes. After the three steps each lane has met all eight, so any lane can be read.
__m128i smallest_in_every_lane(__m128i keys) {
    keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2)));
    keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_epi16(keys, _mm_shufflelo_epi16(_mm_shufflehi_epi16(keys, _MM_SHUFFLE(2, 3, 0, 1)),
                                                   _MM_SHUFFLE(2, 3, 0, 1)));
}

}  // namespace

SlotCandidates::SlotCandidates(const uint16_t* line, const int8_t* selectors, unsigned masked,
                               const WordLayout& layout)
    : masked_(masked) {
    const __m128i words[2] = {gather_eight(line, selectors, 0), gather_eight(line, selectors, 8)};
    // defined words have their top bit set: the sign of the 16-bit lane
    const __m128i defined[2] = {_mm_srai_epi16(words[0], 15), _mm_srai_epi16(words[1], 15)};
    // Packing keeps 0 and -1 as bytes, slots 0-7 first, so bit s of the mask stands for slot s.
    // Masked slots are included here and left out only in usable_.
    defined_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(defined[0], defined[1])));
    for (int half = 0; half < 2; ++half) {
        red_[half] = channel_of(words[half], layout.red_down, layout.channel_mask);
        green_[half] = channel_of(words[half], layout.green_down, layout.channel_mask);
        blue_[half] = channel_of(words[half], layout.blue_down, layout.channel_mask);
        usable_[half] = _mm_and_si128(defined[half], unmasked_lanes(masked, 8 * half));
    }
}

SlotScan SlotCandidates::nearest(Levels levels) const {
    // Each usable slot's key is its squared distance times 16 plus 15 minus
    // the slot: the smallest key is the smallest distance, and among equal
    // distances the highest slot. Levels stay below 32, so a key fits in 16
    // unsigned bits; as signed keys (key - 32768, an order-keeping shift) the
    // smallest is found with signed minima. Slots that cannot be used get
    // the largest key, which no usable slot reaches.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i unusable_key = _mm_set1_epi16(0x7FFF);
    // The low four bits of a key hold 15 minus the slot. At distance 5, slot 12 has key 83 and
    // slot 9 has key 86, so slot 12 wins, and 15 - (83 & 15) gives 12 back.
    const __m128i slot_codes[2] = {_mm_setr_epi16(15, 14, 13, 12, 11, 10, 9, 8), _mm_setr_epi16(7, 6, 5, 4, 3, 2, 1, 0)};
    __m128i keys[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i distance =
            _mm_add_epi16(_mm_add_epi16(squared_difference(red_[half], levels.red),
                                        squared_difference(green_[half], levels.green)),
                          squared_difference(blue_[half], levels.blue));
        // The largest distance is 3 * 31 * 31 = 2883, making the largest key 46143, still below
        // the 65535 kept for unusable slots.
        const __m128i key = _mm_xor_si128(_mm_or_si128(_mm_slli_epi16(distance, 4), slot_codes[half]), bias);
        keys[half] = _mm_or_si128(_mm_and_si128(usable_[half], key), _mm_andnot_si128(usable_[half], unusable_key));
    }
    const __m128i best = smallest_in_every_lane(_mm_min_epi16(keys[0], keys[1]));
    // Undoes the bias, so that the unusable key 0x7FFF reads as 0xFFFF and the test below can tell
    // that no slot was usable.
    const unsigned best_key = (static_cast<unsigned>(_mm_cvtsi128_si32(best)) & 0xFFFFu) ^ 0x8000u;

    SlotScan scan{0, false, lowest_free_slot(defined_, masked_)};
    if (best_key != 0xFFFFu) {
        scan.slot = static_cast<uint8_t>(15 - (best_key & 15u));
        scan.exact = (best_key >> 4) == 0;
    }
    return scan;
}

#else

SlotCandidates::SlotCandidates(const uint16_t* line, const int8_t* selectors, unsigned masked,
                               const WordLayout& layout)
    : masked_(masked), layout_(layout) {
    for (int s = 0; s < 16; ++s) words_[s] = line[selectors[s] * 16 + s];
}

SlotScan SlotCandidates::nearest(Levels levels) const { return scan_words_stepwise(words_, masked_, layout_, levels); }

#endif

// Only the pointers are kept, so the palettes and tables must outlive the search. The runs are
// worked out once, here, and forget() does not renew them, so pct and dpt must not change
// afterwards. If columns 0 to 2 are alike and column 3 differs, the starts are 0, 0, 0, 3.
CachedSlotSearch::CachedSlotSearch(const uint16_t* palettes, int colours_per_line, const int8_t* pct,
                                       const uint16_t* dpt, int width, const WordLayout& layout)
    : palettes_(palettes),
      colours_per_line_(colours_per_line),
      pct_(pct),
      dpt_(dpt),
      layout_(layout),
      run_start_(static_cast<size_t>(width)) {
    for (int x = 0; x < width; ++x) {
        const bool alike = x > 0 && std::memcmp(pct + x * 16, pct + (x - 1) * 16, 16) == 0 &&
                           (dpt == nullptr || dpt[x] == dpt[x - 1]);
        run_start_[static_cast<size_t>(x)] = alike ? run_start_[static_cast<size_t>(x - 1)] : x;
    }
}

SlotScan CachedSlotSearch::nearest(int x, int y, Levels levels) {
    const int run = run_start_[static_cast<size_t>(x)];
    // Any column of a run can stand for the others, since their selectors and masks are equal.
    // After forget() the line is -1, which no valid y equals, so the words are gathered again.
    if (y != decoded_line_ || run != decoded_run_) {
        const unsigned masked = dpt_ != nullptr ? dpt_[x] : 0u;
        decoded_ = SlotCandidates(palettes_ + static_cast<std::ptrdiff_t>(y) * colours_per_line_, pct_ + x * 16, masked,
                                  layout_);
        decoded_line_ = y;
        decoded_run_ = run;
        // The stored answer belongs to the previous candidates and must not be returned for the
        // new ones, even if the levels are the same.
        answered_ = false;
    } else if (answered_ && levels.red == asked_.red && levels.green == asked_.green && levels.blue == asked_.blue) {
        return answer_;  // neighbours often want the same levels
    }
    answer_ = decoded_.nearest(levels);
    asked_ = levels;
    answered_ = true;
    return answer_;
}

}  // namespace tsl
