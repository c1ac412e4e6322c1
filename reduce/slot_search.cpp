#include "reduce/slot_search.h"

#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsl {

namespace {

int lowest_free_slot(unsigned defined, unsigned masked) {
    const unsigned free = ~defined & ~masked & 0xFFFFu;
    return free != 0 ? __builtin_ctz(free) : -1;
}

}  // namespace

SlotScan scan_slot_words_stepwise(const uint16_t* line, const int8_t* selectors, unsigned masked,
                                  const WordLayout& layout, Levels levels) {
    unsigned defined = 0;
    SlotScan scan{0, false, 0};
    int best = INT_MAX;
    for (int s = 15; s >= 0; --s) {
        const unsigned word = line[selectors[s] * 16 + s];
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

#if defined(__SSE2__)

namespace {

// Eight slots' words side by side, gathered straight into a register.
[[gnu::always_inline]] inline __m128i gather_eight(const uint16_t* line, const int8_t* selectors, int first) {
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

// Squared distances of eight words' levels to the wanted ones. Levels stay
// below 128, so a distance fits in 16 unsigned bits.
__m128i squared_distances(__m128i words, const WordLayout& layout, Levels levels) {
    const __m128i channel = _mm_set1_epi16(static_cast<int16_t>(layout.channel_mask));
    auto squared = [&](int down, int level) {
        const __m128i value = _mm_and_si128(_mm_srl_epi16(words, _mm_cvtsi32_si128(down)), channel);
        const __m128i difference = _mm_sub_epi16(value, _mm_set1_epi16(static_cast<int16_t>(level)));
        return _mm_mullo_epi16(difference, difference);
    };
    return _mm_add_epi16(_mm_add_epi16(squared(layout.red_down, levels.red), squared(layout.green_down, levels.green)),
                         squared(layout.blue_down, levels.blue));
}

// All lanes set where slot first + lane is not taken out by `masked`.
__m128i unmasked_lanes(unsigned masked, int first) {
    const __m128i bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i lane_bits = _mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(masked >> first)), bits);
    return _mm_cmpeq_epi16(lane_bits, _mm_setzero_si128());
}

__m128i smallest_in_every_lane(__m128i keys) {
    keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2)));
    keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_epi16(keys, _mm_shufflelo_epi16(_mm_shufflehi_epi16(keys, _MM_SHUFFLE(2, 3, 0, 1)),
                                                   _MM_SHUFFLE(2, 3, 0, 1)));
}

}  // namespace

SlotScan scan_slot_words(const uint16_t* line, const int8_t* selectors, unsigned masked, const WordLayout& layout,
                         Levels levels) {
    const __m128i low_words = gather_eight(line, selectors, 0);
    const __m128i high_words = gather_eight(line, selectors, 8);
    // defined words have their top bit set: the sign of the 16-bit lane
    const __m128i low_defined = _mm_srai_epi16(low_words, 15);
    const __m128i high_defined = _mm_srai_epi16(high_words, 15);
    const unsigned defined = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low_defined, high_defined)));
    const __m128i low_usable = _mm_and_si128(low_defined, unmasked_lanes(masked, 0));
    const __m128i high_usable = _mm_and_si128(high_defined, unmasked_lanes(masked, 8));

    // Distances as signed keys (distance - 32768, an order-keeping shift);
    // slots that cannot be used get the largest key.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i unusable_key = _mm_set1_epi16(0x7FFF);
    auto keys = [&](__m128i words, __m128i usable) {
        const __m128i key = _mm_xor_si128(squared_distances(words, layout, levels), bias);
        return _mm_or_si128(_mm_and_si128(usable, key), _mm_andnot_si128(usable, unusable_key));
    };
    const __m128i low_keys = keys(low_words, low_usable);
    const __m128i high_keys = keys(high_words, high_usable);
    const __m128i best = smallest_in_every_lane(_mm_min_epi16(low_keys, high_keys));

    // The highest usable slot holding the smallest distance.
    const __m128i low_best = _mm_and_si128(_mm_cmpeq_epi16(low_keys, best), low_usable);
    const __m128i high_best = _mm_and_si128(_mm_cmpeq_epi16(high_keys, best), high_usable);
    const unsigned best_slots = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low_best, high_best)));

    SlotScan scan{0, false, lowest_free_slot(defined, masked)};
    if (best_slots != 0) {
        scan.slot = static_cast<uint8_t>(31 - __builtin_clz(best_slots));
        scan.exact = static_cast<int16_t>(_mm_cvtsi128_si32(best)) == static_cast<int16_t>(0x8000);
    }
    return scan;
}

#else

SlotScan scan_slot_words(const uint16_t* line, const int8_t* selectors, unsigned masked, const WordLayout& layout,
                         Levels levels) {
    return scan_slot_words_stepwise(line, selectors, masked, layout, levels);
}

#endif

}  // namespace tsl
