#pragma once
// Interlace: a bias of half a combined step, up in one field and down in the
// other, by a spatial pattern, so that the alternating fields show the level
// between two that either field holds.

#include <cstdint>

#include "base/lcg.h"

namespace tsl {

inline constexpr uint32_t interlace_seed = 0xA1794BE4u;

class InterlaceUnit : public LCG {
public:
    InterlaceUnit(int16_t field, int16_t depth, int16_t field_count);
    virtual ~InterlaceUnit() = default;

    virtual void on_reset() {}
    // The bias added to all three channels of pixel (x, y).
    virtual float field_bias(int16_t x, int16_t y);

    void reset();

    int16_t field;
    int16_t depth;
    int16_t field_count;

protected:
    // +h for an even parity, -h for an odd one.
    float bias_for_parity(int parity) const;

private:
    float half_step_;  // h: half a step of the levels both fields together show
};

class InterlaceUnit_NONE : public InterlaceUnit {
public:
    using InterlaceUnit::InterlaceUnit;
    float field_bias(int16_t x, int16_t y) override;
};

class InterlaceUnit_HORIZONTAL : public InterlaceUnit {
public:
    using InterlaceUnit::InterlaceUnit;
    float field_bias(int16_t x, int16_t y) override;
};

class InterlaceUnit_VERTICAL : public InterlaceUnit {
public:
    using InterlaceUnit::InterlaceUnit;
    float field_bias(int16_t x, int16_t y) override;
};

class InterlaceUnit_CHECKER : public InterlaceUnit {
public:
    using InterlaceUnit::InterlaceUnit;
    float field_bias(int16_t x, int16_t y) override;
};

class InterlaceUnit_PRNG : public InterlaceUnit {
public:
    using InterlaceUnit::InterlaceUnit;
    float field_bias(int16_t x, int16_t y) override;
};

}  // namespace tsl
