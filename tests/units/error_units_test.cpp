#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "base/settings.h"
#include "units/error_unit.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// The nine kernels, Atkinson last, on one-field pictures of the given size.
std::vector<std::unique_ptr<ErrorUnit_SPATIAL>> every_spatial_kernel(int16_t width, int16_t height) {
    std::vector<std::unique_ptr<ErrorUnit_SPATIAL>> units;
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_FLOYD>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_JAJUNI>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_ZHIGANG>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_SHIAU1>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_SHIAU2>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_STUCKI>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_BURKES>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_SIERRA>(1, width, height, 1.0f));
    units.push_back(std::make_unique<ErrorUnit_SPATIAL_ATKINSON>(1, width, height, 1.0f));
    return units;
}

// Reads through the plane's const side, which leaves its window of rows as it is.
float red_at(const ErrorUnit& unit, int x, int y) {
    const ErrorPlane& plane = *unit.spatial_plane;
    return plane.cell(x, y)[0];
}

TEST(SpatialError, FloydSpreadsAheadAndMirrorsOnReversedRows) {
    ErrorUnit_SPATIAL_FLOYD unit(1, 20, 10, 1.0f);
    unit.set_direction(1);
    unit.record_remap_error(10, 5, 0.16f, 0.0f, 0.0f);
    EXPECT_EQ(red_at(unit, 11, 5), 0.16f * (7.0f / 16));
    EXPECT_EQ(red_at(unit, 9, 6), 0.16f * (3.0f / 16));
    EXPECT_EQ(red_at(unit, 10, 6), 0.16f * (5.0f / 16));
    EXPECT_EQ(red_at(unit, 11, 6), 0.16f * (1.0f / 16));
    EXPECT_EQ(red_at(unit, 9, 5), 0.0f);

    unit.begin_field(0);
    unit.set_direction(-1);
    unit.record_remap_error(10, 5, 0.16f, 0.0f, 0.0f);
    EXPECT_EQ(red_at(unit, 9, 5), 0.16f * (7.0f / 16));
    EXPECT_EQ(red_at(unit, 11, 6), 0.16f * (3.0f / 16));
    EXPECT_EQ(red_at(unit, 9, 6), 0.16f * (1.0f / 16));
    EXPECT_EQ(red_at(unit, 11, 5), 0.0f);
}

// Every kernel over a serpentine scan of random errors, against the plain
// rule: each cell ahead gets error times weight, mirrored on leftward rows,
// nothing outside the picture. Rows are added in runs away from the sides,
// so the picture is narrow enough to have both kinds of pixel on every row.
TEST(SpatialError, EveryKernelSpreadsAsThePlainRuleOverAWholeScan) {
    const std::vector<std::unique_ptr<ErrorUnit_SPATIAL>> kernels = every_spatial_kernel(12, 6);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> error(-0.5f, 0.5f);
    for (const auto& unit : kernels) {
        const int width = 12, height = 6, half = unit->kernel_width / 2;
        std::vector<float> expected(static_cast<size_t>(width) * height * 3, 0.0f);
        for (int y = 0; y < height; ++y) {
            const int direction = y % 2 == 0 ? 1 : -1;
            unit->set_direction(static_cast<int16_t>(direction));
            for (int n = 0; n < width; ++n) {
                const int x = direction > 0 ? n : width - 1 - n;
                const float channel[3] = {error(random), error(random), error(random)};
                unit->record_remap_error(static_cast<int16_t>(x), static_cast<int16_t>(y), channel[0], channel[1],
                                         channel[2]);
                for (int r = 0; r < unit->kernel_height; ++r) {
                    for (int i = 0; i < unit->kernel_width; ++i) {
                        const int column = x + (i - half) * direction, row = y + r;
                        if (column < 0 || column >= width || row >= height) continue;
                        float* cell = &expected[(static_cast<size_t>(row) * width + column) * 3];
                        for (int c = 0; c < 3; ++c) cell[c] = cell[c] + channel[c] * unit->kernel[r * unit->kernel_width + i];
                    }
                }
            }
            // a finished row gets nothing more (the plane keeps only the rows ahead)
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(unit->spatial_plane->cell(x, y)[c], expected[(static_cast<size_t>(y) * width + x) * 3 + c])
                        << "kernel " << unit->kernel_width << "x" << unit->kernel_height << " at " << x << "," << y;
                }
            }
        }
    }
}

// A plane keeping a window of rows reads every row as zero until it is
// written, and hands a row's storage down the picture only once the window
// has moved past it.
TEST(ErrorPlaneWindow, RowsReadZeroUntilWrittenAndMoveDownTheirSlots) {
    ErrorPlane plane(4, 10, 2);
    plane.cell(1, 0)[0] = 1.0f;
    plane.cell(1, 1)[0] = 2.0f;
    EXPECT_EQ(plane.cell(1, 0)[0], 1.0f);
    const ErrorPlane& seen = plane;
    EXPECT_EQ(seen.cell(1, 2)[0], 0.0f);  // not yet written, and row 0 is still kept
    EXPECT_EQ(plane.cell(1, 0)[0], 1.0f);
    plane.cell(1, 2)[0] += 3.0f;           // row 2 takes row 0's slot, cleared
    EXPECT_EQ(plane.cell(1, 2)[0], 3.0f);
    EXPECT_EQ(plane.cell(1, 1)[0], 2.0f);
    EXPECT_EQ(plane.cell(3, 3)[2], 0.0f);  // row 3 takes row 1's slot, cleared
    plane.clear();
    EXPECT_EQ(plane.cell(1, 0)[0], 0.0f);
}

TEST(SpatialError, SharesOutsideTheImageAreDropped) {
    ErrorUnit_SPATIAL_STUCKI unit(1, 4, 2, 1.0f);
    unit.record_remap_error(0, 1, 1.0f, 1.0f, 1.0f);  // last row: nothing below
    EXPECT_EQ(red_at(unit, 1, 1), 8.0f / 42);
    EXPECT_EQ(red_at(unit, 2, 1), 4.0f / 42);
    EXPECT_EQ(red_at(unit, 0, 0), 0.0f);
    unit.record_remap_error(3, 0, 1.0f, 0.0f, 0.0f);  // right edge
    EXPECT_EQ(red_at(unit, 3, 1), 8.0f / 42);
    EXPECT_EQ(red_at(unit, 1, 1), 8.0f / 42 + 2.0f / 42);
}

TEST(SpatialError, GainIsLevelOverFieldsAndOnlyRemapReads) {
    ErrorUnit_SPATIAL_FLOYD two(2, 4, 4, 1.0f), one(1, 4, 4, 1.0f);
    two.spatial_plane->cell(1, 1)[1] = 0.25f;
    one.spatial_plane->cell(1, 1)[1] = 0.25f;
    float r, g, b;
    two.remap_error(1, 1, r, g, b);
    EXPECT_EQ(g, 0.125f);
    one.remap_error(1, 1, r, g, b);
    EXPECT_EQ(g, 0.25f);
    one.sampling_error(1, 1, r, g, b);
    EXPECT_EQ(g, 0.0f);
}

TEST(SpatialError, AtkinsonKeepsThreeQuarters) {
    ErrorUnit_SPATIAL_ATKINSON unit(1, 9, 9, 1.0f);
    unit.record_remap_error(4, 4, 1.0f, 0.0f, 0.0f);
    float total = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) total += red_at(unit, x, y);
    EXPECT_FLOAT_EQ(total, 0.75f);
}

TEST(SpatialError, EveryKernelButAtkinsonSumsToOne) {
    std::vector<std::unique_ptr<ErrorUnit_SPATIAL>> units = every_spatial_kernel(9, 9);
    units.pop_back();  // Atkinson, last, keeps three quarters
    for (auto& unit : units) {
        unit->record_remap_error(4, 4, 1.0f, 0.0f, 0.0f);
        double total = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) total += red_at(*unit, x, y);
        EXPECT_NEAR(total, 1.0, 1e-6);
        EXPECT_EQ(red_at(*unit, 3, 4), 0.0f);  // nothing behind the current pixel
    }
}

TEST(FieldError, MagnitudeRampsOverAllFieldPasses) {
    ErrorUnit_FIELD unit(2, 2, 2, 1.0f);
    const float expected[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    int pass = 0;
    for (int16_t i = 0; i < 3; ++i) {
        unit.set_iteration(i, 3);
        for (int16_t f = 0; f < 2; ++f) {
            unit.begin_field(f);
            EXPECT_FLOAT_EQ(unit.magnitude, expected[pass++]);
        }
    }
    ErrorUnit_FIELD single(1, 2, 2, 0.5f);
    single.set_iteration(0, 1);
    single.begin_field(0);
    EXPECT_EQ(single.magnitude, 0.5f);
}

TEST(FieldError, ReadsTheOtherFieldAndKeepsTheLastRecord) {
    ErrorUnit_FIELD unit(2, 2, 2, 0.5f);
    unit.set_iteration(0, 1);
    unit.begin_field(0);
    unit.record_sampling_error(1, 0, 0.4f, 0.2f, -0.2f);
    unit.record_remap_error(1, 0, 0.2f, 0.1f, -0.1f);
    float r, g, b;
    unit.sampling_error(1, 0, r, g, b);  // field 0 reads plane 1, still empty
    EXPECT_EQ(r, 0.0f);
    unit.begin_field(1);
    unit.sampling_error(1, 0, r, g, b);
    EXPECT_EQ(r, 0.2f * 0.5f);
    EXPECT_EQ(b, -0.1f * 0.5f);
    unit.remap_error(1, 0, r, g, b);
    EXPECT_EQ(r, 0.0f);
}

}  // namespace
}  // namespace tsl
