/*
 * Gives a pixel a half-step bias whose sign is the parity of the field number plus a pattern term:
 * nothing, the row, the column, their sum or a random bit. Because the field is in the sum,
 * consecutive fields take opposite signs wherever the pattern term is the same.
 */
#include "units/interlace_unit.h"

namespace tsl {

InterlaceUnit::InterlaceUnit(int16_t field, int16_t depth, int16_t field_count)
    : field(field),
      depth(depth),
      field_count(field_count),
      half_step_(static_cast<float>(0.5 / combined_levels(depth, field_count))) {
    seed = interlace_seed;
}

void InterlaceUnit::reset() {
    seed = interlace_seed;
    on_reset();
}

float InterlaceUnit::field_bias(int16_t, int16_t) { return 0.0f; }

float InterlaceUnit::bias_for_parity(int parity) const { return (parity & 1) != 0 ? -half_step_ : half_step_; }

float InterlaceUnit_NONE::field_bias(int16_t, int16_t) { return bias_for_parity(field); }

float InterlaceUnit_HORIZONTAL::field_bias(int16_t, int16_t y) { return bias_for_parity(y + field); }

float InterlaceUnit_VERTICAL::field_bias(int16_t x, int16_t) { return bias_for_parity(x + field); }

float InterlaceUnit_CHECKER::field_bias(int16_t x, int16_t y) { return bias_for_parity(x + y + field); }

// Each call draws once and ignores the coordinates, so fields mirror each other only if each
// starts from the same seed and visits pixels in the same order.
float InterlaceUnit_PRNG::field_bias(int16_t, int16_t) {
    const int bit = static_cast<int>((step() >> 21) & 1);
    return bias_for_parity(bit + field);
}

}  // namespace tsl
