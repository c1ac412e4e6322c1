/*
 * Checks a running cost, the weighted square of a filtered colour difference, against the same
 * quantity worked out afresh. One test applies each single-pixel change both to a FilteredError
 * and to a plain, unfiltered copy of the difference, comparing predicted with actual change on the
 * way and the total at the end. The other sends single samples through filter_plane to check the
 * folded kernels. In both, filter_plane is the reference, so the two sides must be given the same
 * kernel and spd.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/eye_model.h"
#include "reduce/filtered_error.h"

namespace tsl {
namespace {

// Positive definite weights that differ from pixel to pixel.
std::vector<Symmetric3> varied_weights(int width, int height, std::mt19937& random) {
    std::uniform_real_distribution<float> spread(0.5f, 2.0f), cross(-0.3f, 0.3f);
    std::vector<Symmetric3> weights(static_cast<size_t>(width) * height);
    for (Symmetric3& w : weights) w = Symmetric3{spread(random), spread(random), spread(random), cross(random), cross(random), cross(random)};
    return weights;
}

std::array<std::vector<double>, 3> random_difference(int width, int height, std::mt19937& random) {
    std::uniform_real_distribution<double> value(-0.2, 0.2);
    std::array<std::vector<double>, 3> planes;
    for (auto& plane : planes) {
        plane.resize(static_cast<size_t>(width) * height);
        for (double& v : plane) v = value(random);
    }
    return planes;
}

// The cost worked out from scratch: filter the whole difference, then sum e^T W e.
double cost_from_scratch(std::array<std::vector<double>, 3> difference, const std::vector<Symmetric3>& weights,
                         int width, int height, double spd) {
    // The planes came in by value, so filtering them in place leaves the caller's difference
    // unfiltered.
    for (int c = 0; c < 3; ++c) filter_plane(difference[c], width, height, eye_kernel(c, spd));
    double sum = 0.0;
    for (size_t i = 0; i < weights.size(); ++i) {
        const Vector3 e{static_cast<float>(difference[0][i]), static_cast<float>(difference[1][i]),
                        static_cast<float>(difference[2][i])};
        const Vector3 u = times(weights[i], e);
        sum += e[0] * u[0] + e[1] * u[1] + e[2] * u[2];
    }
    return sum;
}

struct Geometry {
    int width, height;
    double spd;
};

// Single-pixel changes, many of them near the edges where the mirror folds
// the kernel back, keep the cost that filtering everything again gives; the
// predicted change of each is the change that happens, and all of it
// happens within the kernel's reach of the pixel.
TEST(FilteredError, KeptCostFollowsSinglePixelChangesExactly) {
    // The 1 x 1 picture is the extreme case: each mirrored sample can only land on the one pixel
    // there is.
    const Geometry geometries[] = {{40, 30, 16}, {9, 5, 16}, {33, 20, 8}, {1, 1, 16}, {25, 18, 7.5}};
    for (const Geometry& g : geometries) {
        // Seeding again for each geometry keeps its data the same whatever other geometries stand
        // in the list.
        std::mt19937 random(11);
        const std::vector<Symmetric3> weights = varied_weights(g.width, g.height, random);
        std::array<std::vector<double>, 3> difference = random_difference(g.width, g.height, random);
        FilteredError kept(g.width, g.height, g.spd, weights);
        kept.set_difference(difference);
        std::uniform_int_distribution<int> column(0, g.width - 1), row(0, g.height - 1);
        std::uniform_real_distribution<float> step(-0.3f, 0.3f);
        for (int change = 0; change < 60; ++change) {
            // Every third change goes to column 0 and every fourth to the last row, so changes 0,
            // 12, 24, 36 and 48 hit the corner where both meet.
            const int x = change % 3 == 0 ? 0 : column(random), y = change % 4 == 0 ? g.height - 1 : row(random);
            const Vector3 delta{step(random), step(random), step(random)};
            const double before = kept.cost();
            const int r = kept.radius();
            // The bounds are last indices, not one past the end, and are clamped to the picture: x
            // = 0 gives columns 0 to r at most.
            const int x0 = std::max(0, x - r), x1 = std::min(g.width - 1, x + r);
            const int y0 = std::max(0, y - r), y1 = std::min(g.height - 1, y + r);
            const double within_before = kept.cost_within(x0, x1, y0, y1);
            // Gradient and curvature must be read before add, as they describe the cost at the
            // current difference. The cost is quadratic in the difference, so these two terms give
            // the whole change and not just an approximation.
            const float predicted = FilteredError::change(kept.gradient(x, y), kept.curvature(x, y), delta);
            kept.add(x, y, delta);
            EXPECT_NEAR(kept.cost() - before, predicted, 1e-3 * (1.0 + std::fabs(predicted))) << g.width << "x" << g.height;
            EXPECT_NEAR(kept.cost_within(x0, x1, y0, y1) - within_before, kept.cost() - before,
                        1e-3 * (1.0 + std::fabs(predicted)));
            for (int c = 0; c < 3; ++c) difference[c][static_cast<size_t>(y) * g.width + x] += delta[c];
        }
        // Compared only after all 60 changes, so errors that pile up over the updates show here.
        const double expected = cost_from_scratch(difference, weights, g.width, g.height, g.spd);
        EXPECT_NEAR(kept.cost(), expected, 1e-4 * expected) << g.width << "x" << g.height << " at " << g.spd;
    }
}

// A folded kernel is what the mirrored filter does to a single sample.
TEST(FilteredError, FoldedKernelIsTheMirroredFilterOfOneSample) {
    for (const int length : {3, 8, 15, 40}) {
        const std::vector<double> kernel = eye_kernel(0, 16);
        const FoldedKernel folded(kernel, length);
        for (int p = 0; p < length; ++p) {
            std::vector<double> line(static_cast<size_t>(length), 0.0);
            line[static_cast<size_t>(p)] = 1.0;
            filter_plane(line, length, 1, kernel);
            for (int q = 0; q < length; ++q) {
                // Taps are counted from the left end of the kernel's reach, so tap radius() is the
                // sample itself: with radius 2, p = 5 and q = 4 the tap is 1. Outside the taps the
                // filtered line must be zero.
                const int tap = q - p + folded.radius();
                const double weight = tap >= 0 && tap < folded.taps() ? folded.weights(p)[tap] : 0.0;
                EXPECT_NEAR(weight, line[static_cast<size_t>(q)], 1e-6) << "length " << length << ", " << p << " -> " << q;
            }
        }
    }
}

}  // namespace
}  // namespace tsl
