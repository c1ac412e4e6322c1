#pragma once
// The small linear congruential generator that the unit families share.

#include <cstdint>

namespace tsl {

inline constexpr uint32_t lcg_multiplier = 19387u;
inline constexpr uint32_t lcg_increment = 27791u;

inline uint32_t lcg_next(uint32_t state) { return state * lcg_multiplier + lcg_increment; }

class LCG {
public:
    uint32_t seed = 0;

protected:
    // One step of the generator; returns the new state.
    uint32_t step() { return seed = lcg_next(seed); }
};

// The number of steps the fields of a screen can show together:
// (2^depth - 1) x field count.
inline int combined_levels(int depth, int field_count) { return ((1 << depth) - 1) * field_count; }

}  // namespace tsl
