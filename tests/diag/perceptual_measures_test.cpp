/*
 * Checks the perceptual picture difference and the field flicker against fixed figures, and the
 * eye model beneath them by its properties. Painters fill interleaved RGB pictures, which go to
 * the measures with their width, the scored rows and the viewing distance in samples per degree.
 * The eye model tests cover the blur kernels, the mirroring at the picture's edges and the slopes
 * of the Lab conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "diag/perceptual_measures.h"
#include "image/eye_model.h"

namespace tsl {
namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int first_row = 1;
// The last row is included, so rows 1 to 198 are scored and the outermost row on either side is
// left out.
constexpr int last_row = 198;

using Painter = std::function<void(int x, int y, uint8_t* rgb)>;

std::vector<uint8_t> painted(const Painter& paint) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) paint(x, y, rgb.data() + (static_cast<size_t>(y) * width + x) * 3);
    }
    return rgb;
}

std::vector<uint8_t> flat(uint8_t grey) {
    return painted([grey](int, int, uint8_t* p) { p[0] = p[1] = p[2] = grey; });
}

std::vector<uint8_t> checkerboard(bool inverted) {
    return painted([inverted](int x, int y, uint8_t* p) {
        // Pixel (0, 0) is black in the plain board and white in the inverted one, so the two
        // boards differ at every pixel.
        p[0] = p[1] = p[2] = ((x + y) % 2 == 0) != inverted ? 0 : 255;
    });
}

uint8_t to_three_bits(uint8_t c) {
    // Rounds to the nearest of eight levels and spreads them over the byte again: 128 gives 3.51,
    // so level 4, which becomes 146. Black and white stay as they are.
    const long level = std::lround(c * 7 / 255.0);
    return static_cast<uint8_t>(std::lround(level * 255 / 7.0));
}

std::vector<uint8_t> ramp(bool three_bits) {
    return painted([three_bits](int x, int y, uint8_t* p) {
        p[0] = static_cast<uint8_t>(x * 255 / 319);
        p[1] = static_cast<uint8_t>(y * 255 / 199);
        p[2] = 128;
        if (three_bits) {
            for (int c = 0; c < 3; ++c) p[c] = to_three_bits(p[c]);
        }
    });
}

struct ReferenceCase {
    const char* name;
    std::function<std::vector<uint8_t>()> shown, source;
    double samples_per_degree;
    double expected;
};

TEST(Scielab, GivesTheReferenceFigures) {
    const ReferenceCase cases[] = {
        {"ramp at three bits", [] { return ramp(true); }, [] { return ramp(false); }, 16, 10.8192},
        {"ramp at three bits, seen farther", [] { return ramp(true); }, [] { return ramp(false); }, 32, 10.3951},
        {"checkerboard against its mean grey", [] { return checkerboard(false); }, [] { return flat(188); }, 16, 6.5126},
        {"two flat greys", [] { return flat(128); }, [] { return flat(188); }, 16, 22.6611},
        {"identical pictures", [] { return ramp(false); }, [] { return ramp(false); }, 16, 0.0},
    };
    for (const ReferenceCase& c : cases) {
        // More samples per degree mean a wider blur, so the same pair of ramps scores lower when
        // seen from farther away: 10.3951 against 10.8192.
        EXPECT_NEAR(scielab_difference(c.shown(), c.source(), width, first_row, last_row, c.samples_per_degree),
                    c.expected, 0.0005)
            << c.name;
    }
}

TEST(Scielab, FlickerOfACheckerboardAgainstItsInverse) {
    EXPECT_NEAR(field_flicker(checkerboard(false), checkerboard(true), width, first_row, last_row, 16), 11.2633,
                0.0005);
    // Equal inputs go through the same arithmetic, so the difference is exactly zero and needs no
    // tolerance.
    EXPECT_EQ(field_flicker(checkerboard(false), checkerboard(false), width, first_row, last_row, 16), 0.0);
}

// A tiny pair worked out by hand: one pixel of a 1 x 1 picture is not
// blurred at all (every tap mirrors onto it), so the figure is plain CIELAB
// Delta E. White against black is 100.
TEST(Scielab, OnePixelIsPlainDeltaE) {
    const std::vector<uint8_t> white = {255, 255, 255}, black = {0, 0, 0};
    EXPECT_NEAR(scielab_difference(white, black, 1, 0, 0, 16), 100.0, 1e-3);
    const Triple lab = lab_from_opponent(opponent_from_bytes(255, 255, 255));
    EXPECT_NEAR(lab[0], 100.0, 1e-3);
    EXPECT_NEAR(lab[1], 0.0, 1e-3);
    EXPECT_NEAR(lab[2], 0.0, 1e-3);
}

TEST(EyeModel, KernelsHaveTheTapsOfTheGeometryAndSumToOne) {
    const struct {
        double samples_per_degree;
        size_t taps;
    } geometries[] = {{16, 15}, {32, 31}, {8, 7}, {1, 1}, {15.5, 15}};
    for (const auto& g : geometries) {
        for (int channel = 0; channel < 3; ++channel) {
            const std::vector<double> k = eye_kernel(channel, g.samples_per_degree);
            ASSERT_EQ(k.size(), g.taps) << g.samples_per_degree;
            double sum = 0.0;
            for (double tap : k) sum += tap;
            EXPECT_NEAR(sum, 1.0, 1e-12);
            for (size_t i = 0; i < k.size(); ++i) EXPECT_DOUBLE_EQ(k[i], k[k.size() - 1 - i]);
        }
    }
}

TEST(EyeModel, MirrorsWithoutRepeatingTheEdge) {
    const struct {
        // Indices repeat with a period of 2 * (length - 1). For length 5 that is 8, so -9 becomes
        // 7, which reflects to 8 - 7 = 1, and 12 becomes 4. Length 1 has a period of zero and must
        // give 0 for any position.
        int at, length, index;
    } cases[] = {{-1, 5, 1}, {-2, 5, 2}, {5, 5, 3}, {6, 5, 2}, {-9, 5, 1}, {12, 5, 4}, {3, 1, 0}, {-1, 2, 1}};
    for (const auto& c : cases) EXPECT_EQ(mirrored_index(c.at, c.length), c.index) << c.at << " of " << c.length;
}

// The Jacobian is the slope of lab_from_opponent: compared with differences.
TEST(EyeModel, LabJacobianIsTheSlope) {
    // The second point is so dark that it falls on the straight part of the CIELAB curve, where
    // the slope follows another formula than the cube root.
    const Triple points[] = {opponent_from_bytes(200, 120, 40), opponent_from_bytes(10, 10, 12),
                             opponent_from_bytes(90, 200, 250)};
    for (const Triple& o : points) {
        const std::array<Triple, 3> j = lab_jacobian(o);
        for (int c = 0; c < 3; ++c) {
            Triple up = o, down = o;
            up[c] += 1e-6;
            down[c] -= 1e-6;
            const Triple a = lab_from_opponent(up), b = lab_from_opponent(down);
            // Rows are Lab components and columns are opponent channels. The tolerance is relative
            // for steep slopes and absolute near zero, where a purely relative one would shrink to
            // nothing.
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(j[r][c], (a[r] - b[r]) / 2e-6, 1e-3 * (1 + std::fabs(j[r][c])));
        }
    }
}

}  // namespace
}  // namespace tsl
