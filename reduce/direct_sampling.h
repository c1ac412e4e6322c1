#pragma once
// Direct-sampling reduction: pixels are visited in a method-specific order and
// each either finds its colour in the palettes or claims a free entry for it.

#include <optional>
#include <vector>

#include "reduce/reduce_unit.h"

namespace tsl {

class ReduceUnit_DIRECT_SAMPLING : public ReduceUnit {
public:
    using ReduceUnit::ReduceUnit;

    void remap_pixels() override;

    // As nearest_slot, but a colour that no entry holds exactly takes the
    // lowest free unmasked slot, when there is one. Between calls the
    // palettes may change only through this call.
    uint8_t claim_slot(int16_t x, int16_t y, Levels levels);
    // The palette-pass step for one pixel.
    void sample_pixel(int16_t x, int16_t y);

protected:
    void print_method_line(int method, const char* name) const;

private:
    // The palette pass's search: the palettes change only through
    // claim_slot, which tells the search when it writes.
    std::optional<CachedSlotSearch> claim_search_;
};

// Row by row, each row left to right.
class ReduceUnit_0_SIMPLE : public ReduceUnit_DIRECT_SAMPLING {
public:
    using ReduceUnit_DIRECT_SAMPLING::ReduceUnit_DIRECT_SAMPLING;
    void build_palettes() override;
};

// Row by row, the columns of each row in subdivision order.
class ReduceUnit_1_SCAN_SUBDIVISION : public ReduceUnit_DIRECT_SAMPLING {
public:
    using ReduceUnit_DIRECT_SAMPLING::ReduceUnit_DIRECT_SAMPLING;
    void build_palettes() override;
};

// The whole field in the order of a full-period congruential sequence.
class ReduceUnit_2_LCG : public ReduceUnit_DIRECT_SAMPLING {
public:
    using ReduceUnit_DIRECT_SAMPLING::ReduceUnit_DIRECT_SAMPLING;
    void build_palettes() override;
};

// Column by column in subdivision order, each column top to bottom.
class ReduceUnit_4_SCAN_SUBDIVISION2 : public ReduceUnit_DIRECT_SAMPLING {
public:
    using ReduceUnit_DIRECT_SAMPLING::ReduceUnit_DIRECT_SAMPLING;
    void build_palettes() override;
};

// Columns 0..width-1 in bit-reversed order, starting near the middle of the
// line and subdividing it ever more finely.
std::vector<int> subdivision_order(int width);

// The method-2 visiting sequence over pixel numbers: a full-period
// congruential sequence modulo N, the smallest power of two above the pixel
// count, starting near the middle of the field. Numbers from the pixel count
// on are visited too and skipped by the caller.
uint64_t lcg_order_modulus(int64_t pixels);
uint64_t lcg_order_start(int64_t pixels);
inline uint64_t lcg_order_next(uint64_t q, uint64_t modulus) { return (2049u * q + 4651u) & (modulus - 1); }

}  // namespace tsl
