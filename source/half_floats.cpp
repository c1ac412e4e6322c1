// The image library's TIFF decoder reads 16-bit floating-point samples
// through Imath's conversion table. The table is defined here instead, so
// that the program needs neither Imath's shared library nor, with it, the
// shared C++ runtime at every start. Every 16-bit float converts exactly to
// a 32-bit one, so the table holds the same values as Imath's.

#include "source/half_floats.h"

#include <array>
#include <cstdint>

void tsl::keep_half_float_table() {}

#if TSL5_DEFERRED_DECODERS

namespace {

// The bits of the 32-bit float equal to the 16-bit float with bits `half`.
constexpr uint32_t widened_half(uint32_t half) {
    const uint32_t sign = (half & 0x8000u) << 16;
    int exponent = static_cast<int>((half >> 10) & 0x1Fu);
    uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0x1F) return sign | 0x7F800000u | (mantissa << 13);  // infinities and NaNs, payload kept
    if (exponent == 0) {
        if (mantissa == 0) return sign;  // signed zero
        // subnormal: shift the mantissa up until its leading one is the hidden bit
        exponent = 1;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        mantissa &= 0x3FFu;
    }
    return sign | (static_cast<uint32_t>(exponent + 127 - 15) << 23) | (mantissa << 13);
}

// Laid out as Imath's union of the bits and the float.
union HalfToFloat {
    uint32_t i;
    float f;
};

constexpr std::array<HalfToFloat, 65536> widened_halves() {
    std::array<HalfToFloat, 65536> table{};
    for (uint32_t half = 0; half < table.size(); ++half) table[half].i = widened_half(half);
    return table;
}

constexpr std::array<HalfToFloat, 65536> half_table = widened_halves();

}  // namespace

extern "C" {
extern const HalfToFloat* const imath_half_to_float_table;
const HalfToFloat* const imath_half_to_float_table = half_table.data();
}

#endif
