/*
 * Keeps a picture's three-channel difference as seen through one blur kernel per channel, and its
 * weighted squared sum as a cost, up to date while single pixels change. The constructor folds the
 * kernels at the picture's edges and works out each pixel's curvature, which depends only on
 * kernels and weights. set_difference then fills the error and the weighted error afresh, and add
 * updates both for one pixel. gradient, cost and cost_within read these planes, so they describe
 * the picture as of the last add.
 */
#include "reduce/filtered_error.h"

#include <algorithm>

namespace tsl {

// Stores the filter turned round: for each position p, how strongly each neighbour q reads p, so a
// change at p can be spread without handling mirrors again. The kernel needs an odd length: 11
// taps give radius 5, and t + radius_ then covers 0 to 10.
FoldedKernel::FoldedKernel(const std::vector<double>& kernel, int length)
    : radius_(static_cast<int>(kernel.size() / 2)) {
    weights_.assign(static_cast<size_t>(length) * lanes(), 0.0f);
    for (int p = 0; p < length; ++p) {
        float* out = weights_.data() + static_cast<size_t>(p) * lanes();
        // Neighbours outside the picture are skipped and their slots stay zero. With radius 5 and
        // p = 0, q runs from 0 to 5 and fills slots 5 to 10.
        for (int q = std::max(0, p - radius_); q <= std::min(length - 1, p + radius_); ++q) {
            // every tap of the filter at q that reads p, through the mirror
            double sum = 0.0;
            // Away from the edges just one tap meets p; near them a mirrored tap can meet it too,
            // and the weights add up.
            for (int t = -radius_; t <= radius_; ++t) {
                if (mirrored_index(q + t, length) == p) sum += kernel[static_cast<size_t>(t + radius_)];
            }
            out[q - p + radius_] = static_cast<float>(sum);
        }
    }
}

FilteredError::FilteredError(int width, int height, double samples_per_degree, std::vector<Symmetric3> weights)
    : width_(width), height_(height) {
    samples_per_degree = std::clamp(samples_per_degree, least_samples_per_degree, most_samples_per_degree);
    for (int c = 0; c < 3; ++c) {
        kernels_[c] = eye_kernel(c, samples_per_degree);
        rows_.emplace_back(kernels_[c], width);
        columns_.emplace_back(kernels_[c], height);
    }
    // One radius and lane count serve all three channels, so the three kernels must be equally
    // long.
    radius_ = rows_[0].radius();
    lanes_ = rows_[0].lanes();
    // a margin of the radius on every side, and on the right the lanes past the last tap
    stride_ = width + 2 * radius_ + (lanes_ - rows_[0].taps());
    // With width 320, radius 5 and 12 lanes for 11 taps, a line is 331 cells. The last pixel's
    // lanes start at cell 319 and end at 330, just inside it.
    const size_t cells = static_cast<size_t>(stride_) * (height + 2 * radius_);
    cells_ = cells;
    for (int k = 0; k < 6; ++k) {
        // Margin weights stay zero, so margin cells add nothing to the curvature, the gradient or
        // the cost.
        weight_planes_[k].assign(cells, 0.0f);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) weight_planes_[k][padded(x, y)] = weights[pixel(x, y)][k];
        }
    }
    for (int c = 0; c < 3; ++c) {
        error_[c].assign(cells, 0.0f);
        weighted_[c].assign(cells, 0.0f);
    }
    work_out_curvature();
}

// curvature(p)[c][d] = sum over q of K_c(q, p) K_d(q, p) W_q[c][d]; the
// kernels are separable, so rows first, then columns.
void FilteredError::work_out_curvature() {
    // The channel pairs in the storage order of Symmetric3, diagonal first; add_row takes its
    // weight planes in the same order.
    static constexpr int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    const int taps = 2 * radius_ + 1;
    std::vector<Symmetric3> along_rows(cells_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Symmetric3 sum{};
            for (int t = 0; t < taps; ++t) {
                const size_t q = padded(x - radius_ + t, y);
                for (int k = 0; k < 6; ++k) {
                    sum[k] += rows_[pair[k][0]].weights(x)[t] * rows_[pair[k][1]].weights(x)[t] * weight_planes_[k][q];
                }
            }
            along_rows[padded(x, y)] = sum;
        }
    }
    curvature_.assign(static_cast<size_t>(width_) * height_, Symmetric3{});
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Symmetric3 sum{};
            for (int t = 0; t < taps; ++t) {
                // Rows above and below the picture were never written in the first step and read
                // as zero.
                const Symmetric3& w = along_rows[padded(x, y - radius_ + t)];
                for (int k = 0; k < 6; ++k) {
                    sum[k] += columns_[pair[k][0]].weights(y)[t] * columns_[pair[k][1]].weights(y)[t] * w[k];
                }
            }
            curvature_[pixel(x, y)] = sum;
        }
    }
}

// Replaces whatever add has built up, its rounding included. The planes have no margin and are
// indexed by pixel().
void FilteredError::set_difference(const std::array<std::vector<double>, 3>& difference) {
    for (int c = 0; c < 3; ++c) {
        std::vector<double> plane = difference[c];
        filter_plane(plane, width_, height_, kernels_[c]);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) error_[c][padded(x, y)] = static_cast<float>(plane[pixel(x, y)]);
        }
    }
    for (size_t i = 0; i < cells_; ++i) {
        const Symmetric3 w{weight_planes_[0][i], weight_planes_[1][i], weight_planes_[2][i],
                           weight_planes_[3][i], weight_planes_[4][i], weight_planes_[5][i]};
        const Vector3 u = times(w, Vector3{error_[0][i], error_[1][i], error_[2][i]});
        for (int c = 0; c < 3; ++c) weighted_[c][i] = u[c];
    }
}

namespace {

// One row of a pixel's change: the kernel's spread of it (the row's deltas
// times the taps across) added to the error and, through the weights W, to
// the weighted error. The planes never overlap, which lets the lanes go side
// by side.
void add_row(int lanes, const float (&delta)[3], const float* __restrict across0, const float* __restrict across1,
             const float* __restrict across2, float* __restrict e0, float* __restrict e1, float* __restrict e2,
             float* __restrict u0, float* __restrict u1, float* __restrict u2, const float* __restrict wxx,
             const float* __restrict wyy, const float* __restrict wzz, const float* __restrict wxy,
             const float* __restrict wxz, const float* __restrict wyz) {
    for (int tx = 0; tx < lanes; ++tx) {
        const float d0 = delta[0] * across0[tx], d1 = delta[1] * across1[tx], d2 = delta[2] * across2[tx];
        e0[tx] += d0, e1[tx] += d1, e2[tx] += d2;
        // The same deltas go through W here, so the weighted error stays W times the error without
        // being recomputed from it.
        u0[tx] += wxx[tx] * d0 + wxy[tx] * d1 + wxz[tx] * d2;
        u1[tx] += wxy[tx] * d0 + wyy[tx] * d1 + wyz[tx] * d2;
        u2[tx] += wxz[tx] * d0 + wyz[tx] * d1 + wzz[tx] * d2;
    }
}

}  // namespace

// Taps outside the picture have zero weight and land in the margin, which
// therefore stays zero.
void FilteredError::add(int x, int y, const Vector3& delta) {
    // The change is linear, so adding the negated delta takes it back, up to rounding.
    const int taps = 2 * radius_ + 1;
    const float* across[3] = {rows_[0].weights(x), rows_[1].weights(x), rows_[2].weights(x)};
    const float* down[3] = {columns_[0].weights(y), columns_[1].weights(y), columns_[2].weights(y)};
    for (int ty = 0; ty < taps; ++ty) {
        const float row_delta[3] = {delta[0] * down[0][ty], delta[1] * down[1][ty], delta[2] * down[2][ty]};
        const size_t line = padded(x - radius_, y - radius_ + ty);
        auto at = [&](std::vector<float>& plane) { return plane.data() + line; };
        auto weight = [&](int k) { return static_cast<const float*>(weight_planes_[k].data() + line); };
        add_row(lanes_, row_delta, across[0], across[1], across[2], at(error_[0]), at(error_[1]), at(error_[2]),
                at(weighted_[0]), at(weighted_[1]), at(weighted_[2]), weight(0), weight(1), weight(2), weight(3),
                weight(4), weight(5));
    }
}

// Columns are summed down first, lane by lane (which vectorises), then
// across once.
Vector3 FilteredError::gradient(int x, int y) const {
    // The result is half the cost's slope: changing the pixel by d changes the cost by 2 g·d +
    // d·Hd, H being its curvature. In one channel with error 3, weight 2 and a single tap of 1, g
    // is 6 and H is 2; d = -1 gives -12 + 2 = -10, from 18 down to 8.
    const int taps = 2 * radius_ + 1;
    Vector3 g{};
    // lanes_ must not exceed this size, as the loops below fill that many floats.
    float column[max_taps + 3];
    for (int c = 0; c < 3; ++c) {
        const float* down = columns_[c].weights(y);
        const float* u = weighted_[c].data() + padded(x - radius_, y - radius_);
        for (int tx = 0; tx < lanes_; ++tx) column[tx] = 0.0f;
        for (int ty = 0; ty < taps; ++ty, u += stride_) {
            const float d = down[ty];
            for (int tx = 0; tx < lanes_; ++tx) column[tx] += d * u[tx];
        }
        const float* across = rows_[c].weights(x);
        float sum = 0.0f;
        for (int tx = 0; tx < lanes_; ++tx) sum += across[tx] * column[tx];
        g[c] = sum;
    }
    return g;
}

double FilteredError::cost() const {
    double sum = 0.0;
    // Runs over the margin too, which holds zeros.
    for (size_t i = 0; i < cells_; ++i) {
        sum += static_cast<double>(error_[0][i]) * weighted_[0][i] + static_cast<double>(error_[1][i]) * weighted_[1][i] +
               static_cast<double>(error_[2][i]) * weighted_[2][i];
    }
    return sum;
}

double FilteredError::cost_within(int x0, int x1, int y0, int y1) const {
    double sum = 0.0;
    for (int y = y0; y <= y1; ++y) {
        const size_t start = padded(x0, y);
        // Both ends count: x0 = 3 and x1 = 5 take three cells. A pixel's change is fully covered
        // only when the window holds its whole kernel reach.
        for (size_t i = start; i <= start + static_cast<size_t>(x1 - x0); ++i) {
            sum += static_cast<double>(error_[0][i]) * weighted_[0][i] +
                   static_cast<double>(error_[1][i]) * weighted_[1][i] + static_cast<double>(error_[2][i]) * weighted_[2][i];
        }
    }
    return sum;
}

}  // namespace tsl
