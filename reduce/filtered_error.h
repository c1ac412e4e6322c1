#pragma once
// A picture's error as the eye sees it, kept up to date while single pixels
// change: the difference between shown and wanted opponent colours, filtered
// by the eye's kernels (mirrored at the picture's edges, as the measure
// does), and weighted at every pixel by a 3 x 3 matrix that turns it into
// squared CIELAB distance there. The cost is the sum over the pixels of
// e^T W e. A pixel's change touches only the pixels within the kernel's
// radius, so pixels 2 radius + 1 apart can change independently.

#include <array>
#include <cstddef>
#include <vector>

#include "image/eye_model.h"

namespace tsl {

// A symmetric 3 x 3 matrix: xx, yy, zz, xy, xz, yz.
using Symmetric3 = std::array<float, 6>;
using Vector3 = std::array<float, 3>;

// How a pixel at one position of a line spreads over the positions of that
// line, mirrored edges folded in: for position p, the weights of positions
// p - radius ... p + radius (zero outside the line).
class FoldedKernel {
public:
    FoldedKernel(const std::vector<double>& kernel, int length);
    int radius() const { return radius_; }
    int taps() const { return 2 * radius_ + 1; }
    // The taps rounded up to whole groups of four, the rest zero: loops over
    // them vectorise without a remainder.
    int lanes() const { return (taps() + 3) / 4 * 4; }
    const float* weights(int position) const { return weights_.data() + static_cast<size_t>(position) * lanes(); }

private:
    int radius_;
    std::vector<float> weights_;
};

class FilteredError {
public:
    // The widest kernel kept: 2 ceil(200 / 2) - 1 taps, the farthest viewing
    // geometry the tools accept.
    static constexpr int max_taps = 199;

    // `weights`: one matrix per pixel, row-major over width x height. The
    // geometry is held to the range the tools accept.
    FilteredError(int width, int height, double samples_per_degree, std::vector<Symmetric3> weights);

    // Starts from a whole difference image (three planes of width x height).
    void set_difference(const std::array<std::vector<double>, 3>& difference);
    // Pixel (x, y)'s difference changes by `delta`.
    void add(int x, int y, const Vector3& delta);
    // The cost's change when pixel (x, y)'s difference changes by `delta`
    // is 2 gradient . delta + delta^T curvature delta.
    Vector3 gradient(int x, int y) const;
    const Symmetric3& curvature(int x, int y) const { return curvature_[pixel(x, y)]; }
    static float change(const Vector3& g, const Symmetric3& h, const Vector3& d) {
        const float linear = g[0] * d[0] + g[1] * d[1] + g[2] * d[2];
        const float square = h[0] * d[0] * d[0] + h[1] * d[1] * d[1] + h[2] * d[2] * d[2] +
                             2.0f * (h[3] * d[0] * d[1] + h[4] * d[0] * d[2] + h[5] * d[1] * d[2]);
        return 2.0f * linear + square;
    }
    double cost() const;
    // The cost's share of columns x0..x1 of rows y0..y1.
    double cost_within(int x0, int x1, int y0, int y1) const;

    int width() const { return width_; }
    int height() const { return height_; }
    int radius() const { return radius_; }
    const FoldedKernel& row_kernel(int channel) const { return rows_[channel]; }
    const FoldedKernel& column_kernel(int channel) const { return columns_[channel]; }
    // The weighted error u = W e of a channel, and one entry of the weights,
    // from pixel (x, y) on along its row; pixels up to the radius outside the
    // picture read zeros.
    const float* weighted_row(int channel, int x, int y) const { return weighted_[channel].data() + padded(x, y); }
    const float* weight_row(int entry, int x, int y) const { return weight_planes_[entry].data() + padded(x, y); }

private:
    // The kept planes have a margin of the radius on every side, so that a
    // kernel's taps never need a bounds check.
    size_t padded(int x, int y) const { return static_cast<size_t>(y + radius_) * stride_ + (x + radius_); }
    size_t pixel(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }
    void work_out_curvature();

    int width_, height_, radius_ = 0, lanes_ = 0, stride_ = 0;
    size_t cells_ = 0;  // of every padded plane
    std::array<std::vector<double>, 3> kernels_;
    std::vector<FoldedKernel> rows_, columns_;  // one a channel
    std::array<std::vector<float>, 6> weight_planes_;  // padded, a plane per entry of W
    std::vector<Symmetric3> curvature_;  // not padded
    std::array<std::vector<float>, 3> error_;
    std::array<std::vector<float>, 3> weighted_;
};

// W e for a symmetric W.
inline Vector3 times(const Symmetric3& w, const Vector3& e) {
    return Vector3{w[0] * e[0] + w[3] * e[1] + w[4] * e[2], w[3] * e[0] + w[1] * e[1] + w[5] * e[2],
                   w[4] * e[0] + w[5] * e[1] + w[2] * e[2]};
}

}  // namespace tsl
