/*
 * Turns sRGB bytes into opponent channels and those into CIELAB, and builds and applies the blur
 * of an opponent channel. Colours go from linear light through XYZ to the opponent channels; the
 * way back inverts only the second matrix, since CIELAB starts from XYZ. The blur stands apart
 * from the colour maths: eye_kernel makes the taps for one channel and filter_plane runs them over
 * a plane. The light table and the inverse matrix are built on first use and shared by later
 * calls.
 */
#include "image/eye_model.h"

#include <cmath>

namespace tsl {

namespace {

// sRGB (D65) linear light to XYZ.
constexpr double rgb_to_xyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                     {0.2126729, 0.7151522, 0.0721750},
                                     {0.0193339, 0.1191920, 0.9503041}};
// XYZ to the opponent channels: luminance, red-green, blue-yellow.
constexpr double xyz_to_opponent[3][3] = {{0.2787336, 0.7218031, -0.1065520},
                                          {-0.4487736, 0.2898056, 0.0771569},
                                          {0.0859513, -0.5899859, 0.5011089}};
// XYZ of D65 white; dividing by it gives white L = 100 and a = b = 0.
constexpr Triple white_point = {0.95047, 1.0, 1.08883};

// The eye's sensitivity per opponent channel: Gaussian lobes of a spread in
// degrees of visual angle, each with its weight.
struct Lobe {
    // The distance at which the lobe falls to 1/e of its peak, not a standard deviation:
    // eye_kernel uses exp(-x * x) without a factor 1/2.
    double spread_degrees;
    double weight;
};
// Indexed by channel in the order of xyz_to_opponent's rows. The weights of each row sum to 1, so
// a flat plane keeps its level when filtered.
const std::vector<Lobe> channel_lobes[3] = {
    {{0.05, 1.003270}, {0.225, 0.114416}, {7.0, -0.117686}},
    {{0.0685, 0.616725}, {0.826, 0.383275}},
    {{0.092, 0.567885}, {0.6451, 0.432115}},
};

using Matrix = std::array<Triple, 3>;

Triple times(const double (&m)[3][3], const Triple& v) {
    Triple out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Triple times(const Matrix& m, const Triple& v) {
    Triple out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

// Cofactors over the determinant, which must not be zero; the fixed matrix passed here meets that.
Matrix inverse(const double (&m)[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix out{};
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return out;
}

const Matrix& opponent_to_xyz() {
    static const Matrix m = inverse(xyz_to_opponent);
    return m;
}

// CIELAB's companding function and its slope; below (6/29)^3 it is linear,
// negative values included.
constexpr double lab_delta = 6.0 / 29.0;
// Both pieces give 6/29 at the threshold: the linear one is 2/29 + 4/29 there.
double lab_f(double t) {
    if (t > lab_delta * lab_delta * lab_delta) return std::cbrt(t);
    return t / (3.0 * lab_delta * lab_delta) + 4.0 / 29.0;
}
// Must switch at the same threshold as lab_f. The linear piece also keeps the slope finite at 0,
// where the cube root's would be infinite.
double lab_f_slope(double t) {
    if (t > lab_delta * lab_delta * lab_delta) return 1.0 / (3.0 * std::cbrt(t) * std::cbrt(t));
    return 1.0 / (3.0 * lab_delta * lab_delta);
}

}  // namespace

double linear_light(uint8_t channel) {
    const double v = channel / 255.0;
    // Bytes 0 to 10 take the linear piece: 10/255 is 0.0392, 11/255 is 0.0431.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

const std::array<double, 256>& linear_light_table() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = linear_light(static_cast<uint8_t>(i));
        return t;
    }();
    return table;
}

Triple opponent_from_linear(const Triple& linear) { return times(xyz_to_opponent, times(rgb_to_xyz, linear)); }

Triple opponent_from_bytes(uint8_t red, uint8_t green, uint8_t blue) {
    const std::array<double, 256>& light = linear_light_table();
    return opponent_from_linear(Triple{light[red], light[green], light[blue]});
}

Triple lab_from_opponent(const Triple& opponent) {
    const Triple xyz = times(opponent_to_xyz(), opponent);
    const double fx = lab_f(xyz[0] / white_point[0]);
    const double fy = lab_f(xyz[1] / white_point[1]);
    const double fz = lab_f(xyz[2] / white_point[2]);
    // Black has all three at 4/29, so L is 116 * 4/29 - 16 = 0.
    return Triple{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

std::array<Triple, 3> lab_jacobian(const Triple& opponent) {
    const Triple xyz = times(opponent_to_xyz(), opponent);
    // The second division by the white point is the chain rule's inner derivative, as lab_f is
    // applied to X divided by white X.
    const double sx = lab_f_slope(xyz[0] / white_point[0]) / white_point[0];
    const double sy = lab_f_slope(xyz[1] / white_point[1]) / white_point[1];
    const double sz = lab_f_slope(xyz[2] / white_point[2]) / white_point[2];
    // d(L, a, b) / d(X, Y, Z), then through the inverse opponent matrix
    const double by_xyz[3][3] = {{0.0, 116.0 * sy, 0.0}, {500.0 * sx, -500.0 * sy, 0.0}, {0.0, 200.0 * sy, -200.0 * sz}};
    const Matrix& back = opponent_to_xyz();
    std::array<Triple, 3> out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[r][c] = by_xyz[r][0] * back[0][c] + by_xyz[r][1] * back[1][c] + by_xyz[r][2] * back[2][c];
        }
    }
    return out;
}

std::vector<double> eye_kernel(int channel, double samples_per_degree) {
    // Always odd, so there is a middle tap: 16 samples per degree give 2 * 8 - 1 = 15 taps, 7 on
    // each side. The argument must be above 0, or the count would turn negative.
    const int taps = 2 * static_cast<int>(std::ceil(samples_per_degree / 2.0)) - 1;
    const int half = (taps - 1) / 2;
    std::vector<double> kernel(static_cast<size_t>(taps), 0.0);
    for (const Lobe& lobe : channel_lobes[channel]) {
        const double spread = lobe.spread_degrees * samples_per_degree;
        std::vector<double> g(kernel.size());
        double sum = 0.0;
        for (int i = 0; i < taps; ++i) {
            const double x = (i - half) / spread;
            g[static_cast<size_t>(i)] = std::exp(-x * x);
            sum += g[static_cast<size_t>(i)];
        }
        // Each lobe is divided by its own sum over the taps, so a lobe wider than the window still
        // contributes exactly its weight.
        for (size_t i = 0; i < kernel.size(); ++i) kernel[i] += lobe.weight * g[i] / sum;
    }
    return kernel;
}

int mirrored_index(int at, int length) {
    // The period below would be 0 and the remainder undefined.
    if (length == 1) return 0;
    const int period = 2 * (length - 1);
    at %= period;
    // C++ remainders keep the sign of `at`. With length 5 the period is 8: -1 becomes 7 and reads
    // 1, while 5 reads 3. Positions several lengths outside fold back too.
    if (at < 0) at += period;
    return at < length ? at : period - at;
}

namespace {

// Filters `count` samples `step` apart in place; `source` holds, for every
// position from -half to count - 1 + half, the sample it reads.
void filter_line(double* samples, int count, size_t step, const std::vector<double>& kernel,
                 const std::vector<int>& source, std::vector<double>& line) {
    const int half = static_cast<int>(kernel.size() / 2);
    line.resize(static_cast<size_t>(count) + 2 * static_cast<size_t>(half));
    // The whole line is copied out before any sample is written, as later sums still need the
    // unfiltered values.
    for (size_t i = 0; i < line.size(); ++i) line[i] = samples[static_cast<size_t>(source[i]) * step];
    for (int x = 0; x < count; ++x) {
        double sum = 0.0;
        // line starts at position -half, so x + k is centred on x. The taps aren't flipped, which
        // makes no difference to the symmetric kernels of eye_kernel.
        for (size_t k = 0; k < kernel.size(); ++k) sum += kernel[k] * line[static_cast<size_t>(x) + k];
        samples[static_cast<size_t>(x) * step] = sum;
    }
}

std::vector<int> mirrored_sources(int count, int half) {
    std::vector<int> source(static_cast<size_t>(count) + 2 * static_cast<size_t>(half));
    for (size_t i = 0; i < source.size(); ++i) source[i] = mirrored_index(static_cast<int>(i) - half, count);
    return source;
}

}  // namespace

// The kernel needs an odd number of taps. Source positions are worked out once per direction and
// the line buffer is reused, so the passes don't repeat the mirroring or allocate for each line.
void filter_plane(std::vector<double>& plane, int width, int height, const std::vector<double>& kernel) {
    const int half = static_cast<int>(kernel.size() / 2);
    std::vector<double> line;
    const std::vector<int> across = mirrored_sources(width, half), down = mirrored_sources(height, half);
    for (int y = 0; y < height; ++y) filter_line(plane.data() + static_cast<size_t>(y) * width, width, 1, kernel, across, line);
    // The columns read what the row pass left, and neighbouring samples of a column lie `width`
    // apart.
    for (int x = 0; x < width; ++x) filter_line(plane.data() + x, height, static_cast<size_t>(width), kernel, down, line);
}

}  // namespace tsl
