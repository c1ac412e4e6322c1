/*
 * Checks the half-step bias that interlace units give a pixel, whose sign depends on the field
 * and, by unit, on the row, the column, both or a random bit. Its size comes from the channel
 * depth and the number of fields.
 */
#include <gtest/gtest.h>

#include "units/interlace_unit.h"

namespace tsl {
namespace {

// The sign is plus where x + y is even in field 0, as at (5, 7) with its sum of 12, and the other
// field has the opposite sign.
TEST(Interlace, CheckerBiasFlipsByPixelAndField) {
    const float h = static_cast<float>(0.5 / 30);
    InterlaceUnit_CHECKER field0(0, 4, 2), field1(1, 4, 2);
    EXPECT_EQ(field0.field_bias(0, 0), h);
    EXPECT_EQ(field1.field_bias(0, 0), -h);
    EXPECT_EQ(field0.field_bias(1, 0), -h);
    EXPECT_EQ(field0.field_bias(0, 1), -h);
    EXPECT_EQ(field0.field_bias(5, 7), h);
}

// The divisor is the field count times the highest channel value: 2 * 7 = 14 for three bits, 2 *
// 31 = 62 for five, and 1 * 15 for four bits in one field.
TEST(Interlace, HalfStepFollowsDepthAndFieldCount) {
    EXPECT_EQ(InterlaceUnit_NONE(0, 3, 2).field_bias(0, 0), static_cast<float>(0.5 / 14));
    EXPECT_EQ(InterlaceUnit_NONE(1, 5, 2).field_bias(9, 9), -static_cast<float>(0.5 / 62));
    EXPECT_EQ(InterlaceUnit_NONE(0, 4, 1).field_bias(3, 1), static_cast<float>(0.5 / 15));
    InterlaceUnit_CHECKER one_field(0, 4, 1);
    EXPECT_EQ(one_field.field_bias(1, 0), -static_cast<float>(0.5 / 15));
}

TEST(Interlace, RowsAndColumnsAlternate) {
    InterlaceUnit_HORIZONTAL rows(0, 4, 2);
    InterlaceUnit_VERTICAL columns(0, 4, 2);
    EXPECT_EQ(rows.field_bias(0, 2), rows.field_bias(9, 2));
    EXPECT_EQ(rows.field_bias(0, 2), -rows.field_bias(0, 3));
    EXPECT_EQ(columns.field_bias(4, 0), columns.field_bias(4, 9));
    EXPECT_EQ(columns.field_bias(4, 0), -columns.field_bias(5, 0));
}

TEST(Interlace, PrngBitsAfterResetAndComplementaryFields) {
    const int bits[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    InterlaceUnit_PRNG field0(0, 4, 2), field1(1, 4, 2);
    field0.field_bias(0, 0);  // advance, then reset
    field0.reset();
    field1.reset();
    const float h = static_cast<float>(0.5 / 30);
    // Both units must be called once per turn to stay in step. They draw the same bits, and the
    // field only flips the sign, so the two biases cancel at each pixel.
    for (int bit : bits) {
        EXPECT_EQ(field0.field_bias(0, 0), bit ? -h : h);
        EXPECT_EQ(field1.field_bias(0, 0), bit ? h : -h);
    }
    EXPECT_EQ(InterlaceUnit_PRNG(0, 4, 2).seed, 0xA1794BE4u);
}

}  // namespace
}  // namespace tsl
