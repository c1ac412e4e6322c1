#pragma once
// Input dither: a per-pixel, per-channel offset added to the source colour
// before it is quantised. Offsets are in channel units (1.0 = full range).

#include <cstdint>

#include "base/lcg.h"

namespace tsl {

class DitherUnit : public LCG {
public:
    DitherUnit(int16_t field, int16_t field_count, int16_t depth, float level);
    virtual ~DitherUnit() = default;

    virtual void on_reset() {}
    // Writes the offsets of pixel (x, y); the caller presets the outputs to 0.
    virtual void offset_at(int16_t x, int16_t y, float& red, float& green, float& blue);

    // Re-seeds from the field number, so both passes of a field see the same sequence.
    void reset();

    int16_t field;
    int16_t field_count;
    int16_t depth;
    float level;

protected:
    int levels() const { return combined_levels(depth, field_count); }
};

// The random units share this draw: one step, then bits 15..22 of the state.
class DitherUnit_PRNG : public DitherUnit {
public:
    using DitherUnit::DitherUnit;
    void offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) override;

protected:
    float draw_offset();
};

class DitherUnit_CPRNG : public DitherUnit_PRNG {
public:
    using DitherUnit_PRNG::DitherUnit_PRNG;
    void offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) override;
};

class DitherUnit_STIPPLE : public DitherUnit {
public:
    using DitherUnit::DitherUnit;
    void offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) override;
};

// Ordered dither over a repeating square threshold matrix.
class DitherUnit_MATRIX : public DitherUnit {
public:
    DitherUnit_MATRIX(int16_t field, int16_t field_count, int16_t depth, float level, int32_t size,
                      const float* matrix);
    void offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) override;

    int32_t size;
    const float* matrix;
    float mean;
    float scale;
};

#define TSL_MATRIX_DITHER(name)                                                  \
    class name : public DitherUnit_MATRIX {                                      \
    public:                                                                      \
        name(int16_t field, int16_t field_count, int16_t depth, float level);    \
    }

TSL_MATRIX_DITHER(DitherUnit_TINY);
TSL_MATRIX_DITHER(DitherUnit_BAYER4);
TSL_MATRIX_DITHER(DitherUnit_BAYER8);
TSL_MATRIX_DITHER(DitherUnit_MESHED);
TSL_MATRIX_DITHER(DitherUnit_PANMAGIC);

#undef TSL_MATRIX_DITHER

}  // namespace tsl
