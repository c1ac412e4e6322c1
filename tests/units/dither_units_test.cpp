/*
 * Checks the offsets that the dither units add per pixel and channel. The random units are
 * compared with known draws, the stipple and matrix units with values worked out from the pixel
 * position. Most units here are built for two fields and four bits, which gives the divisor 30, or
 * 2 * (16 - 1). The random units carry a seed from call to call, so their results depend on the
 * number of calls since construction or reset, not on the coordinates.
 */
#include <gtest/gtest.h>

#include <memory>

#include "units/dither_unit.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// The first draws after reset, from the documented generator.
TEST(DitherPrng, FirstDrawsOfBothFields) {
    // One row for each field, in draw order. The first draw of field 0 is 203, so the offset is
    // (203 / 255 - 0.5) / 30, about 0.00987.
    const int expected[2][6] = {{203, 209, 109, 65, 131, 140}, {214, 168, 213, 197, 118, 136}};
    for (int16_t field = 0; field < 2; ++field) {
        DitherUnit_PRNG unit(field, 2, 4, 1.0f);
        unit.reset();
        for (int k : expected[field]) {
            float r = 0, g = 0, b = 0;
            // The pixel stays the same on purpose: each call takes the next draw. One draw serves
            // all three channels, so green and blue must equal red.
            unit.offset_at(0, 0, r, g, b);
            EXPECT_EQ(r, static_cast<float>((k / 255.0 - 0.5) * 1.0 / 30)) << field << " " << k;
            EXPECT_EQ(g, r);
            EXPECT_EQ(b, r);
        }
    }
}

// The constructor must leave the same seed as reset does, and the two fields must start from
// different ones. The draw in between moves the seed, so the last check shows that reset really
// brings it back.
TEST(DitherPrng, ResetSeedsFromTheField) {
    DitherUnit_PRNG field0(0, 2, 4, 1.0f);
    DitherUnit_PRNG field1(1, 2, 4, 1.0f);
    EXPECT_EQ(field0.seed, 0xC1894B75u);
    EXPECT_EQ(field1.seed, 0xC189509Au);
    float r, g, b;
    field0.offset_at(3, 3, r, g, b);
    field0.reset();
    EXPECT_EQ(field0.seed, 0xC1894B75u);
}

// The expected numbers are the first three draws of field 0 in the PRNG test, here spent on red,
// green and blue of a single pixel. No reset is called, so the constructor must have seeded the
// unit.
TEST(DitherCprng, ThreeDrawsGiveTheThreeChannels) {
    DitherUnit_CPRNG unit(0, 2, 4, 1.0f);
    float r = 0, g = 0, b = 0;
    unit.offset_at(0, 0, r, g, b);
    EXPECT_EQ(r, static_cast<float>((203 / 255.0 - 0.5) / 30));
    EXPECT_EQ(g, static_cast<float>((209 / 255.0 - 0.5) / 30));
    EXPECT_EQ(b, static_cast<float>((109 / 255.0 - 0.5) / 30));
}

// The sign follows x + y: plus a quarter step where it is even, minus where it is odd.
TEST(DitherStipple, AlternatesByPixelParity) {
    DitherUnit_STIPPLE unit(0, 2, 4, 1.0f);
    const float d = static_cast<float>(0.25 / 30);
    float r, g, b;
    unit.offset_at(0, 0, r, g, b);
    EXPECT_EQ(r, d);
    unit.offset_at(1, 0, r, g, b);
    EXPECT_EQ(r, -d);
    unit.offset_at(0, 1, r, g, b);
    EXPECT_EQ(b, -d);
}

// The case holds a factory instead of a unit, so that each test builds its own and the parameter
// stays copyable.
struct MatrixCase {
    const char* name;
    std::function<std::unique_ptr<DitherUnit_MATRIX>()> make;
    float mean;
    float scale;
    int16_t x, y;
    float value;  // matrix value at (x, y)
};

class MatrixDither : public testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixDither, MeanScaleAndOffsetFollowTheMatrix) {
    const auto unit = GetParam().make();
    EXPECT_FLOAT_EQ(unit->mean, GetParam().mean);
    EXPECT_FLOAT_EQ(unit->scale, GetParam().scale);
    float r = 0, g = 0, b = 0;
    unit->offset_at(GetParam().x, GetParam().y, r, g, b);
    // Uses the unit's own mean and scale, and the same order of float operations, so that the
    // result can be compared exactly. For tiny at (3, 0) this is (2 - 4) / 4.5, about -0.444, and
    // the offset about -0.0074.
    const float weighted = ((GetParam().value - unit->mean) * unit->scale) * 1.0f;
    EXPECT_EQ(r, static_cast<float>(weighted * 0.5 / 30));
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
}

// Several positions lie past the matrix edge to check that it repeats: bayer4 at (4, 4) must read
// the 0 that stands at (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Matrices, MatrixDither,
    testing::Values(
        MatrixCase{"tiny", [] { return std::make_unique<DitherUnit_TINY>(0, 2, 4, 1.0f); }, 4.0f, 1 / 4.5f, 3, 0, 2},
        MatrixCase{"tiny-wrap", [] { return std::make_unique<DitherUnit_TINY>(0, 2, 4, 1.0f); }, 4.0f, 1 / 4.5f, 5, 7,
                   1},
        MatrixCase{"bayer4", [] { return std::make_unique<DitherUnit_BAYER4>(0, 2, 4, 1.0f); }, 7.5f, 0.125f, 4, 4, 0},
        MatrixCase{"bayer4-b", [] { return std::make_unique<DitherUnit_BAYER4>(1, 2, 4, 1.0f); }, 7.5f, 0.125f, 1, 3,
                   7},
        MatrixCase{"meshed", [] { return std::make_unique<DitherUnit_MESHED>(0, 2, 4, 1.0f); }, 7.5f, 0.125f, 3, 2, 5},
        MatrixCase{"panmagic", [] { return std::make_unique<DitherUnit_PANMAGIC>(0, 2, 4, 1.0f); }, 7.4375f,
                   1 / 8.0625f, 2, 3, 3},
        MatrixCase{"bayer8", [] { return std::make_unique<DitherUnit_BAYER8>(0, 2, 4, 1.0f); }, 32.5f, 1 / 32.0f, 7,
                   7, 22}),
                         [](const testing::TestParamInfo<MatrixDither::ParamType>& info) {
                             const auto& p = info.param;
                             // Names such as tiny-wrap hold a hyphen, which GoogleTest does not
                             // accept in a test name.
                             return test::readable_case_name(info.index, std::string(p.name));
                         });

// The smallest entry, 0, gives (0 - 7.5) * 0.125 * 0.5 = -0.46875 of a step.
TEST(MatrixDither, Bayer4ExtremeIsJustUnderHalfAStep) {
    DitherUnit_BAYER4 unit(0, 2, 4, 1.0f);
    float r, g, b;
    unit.offset_at(0, 0, r, g, b);
    EXPECT_FLOAT_EQ(r, -0.46875f / 30);
}

// The level is a plain factor, so -1 mirrors the offset exactly. With one field the divisor is 15
// instead of 30, which doubles it.
TEST(MatrixDither, LevelScalesAndInvertsAndOneFieldDoubles) {
    DitherUnit_BAYER4 zero(0, 2, 4, 0.0f), inverted(0, 2, 4, -1.0f), normal(0, 2, 4, 1.0f), single(0, 1, 4, 1.0f);
    float z, i, n, s, unused;
    zero.offset_at(1, 0, z, unused, unused);
    inverted.offset_at(1, 0, i, unused, unused);
    normal.offset_at(1, 0, n, unused, unused);
    single.offset_at(1, 0, s, unused, unused);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(i, -n);
    EXPECT_FLOAT_EQ(s, 2 * n);
}

}  // namespace
}  // namespace tsl
