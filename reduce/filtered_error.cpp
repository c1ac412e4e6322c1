#include "reduce/filtered_error.h"

#include <algorithm>

namespace tsl {

FoldedKernel::FoldedKernel(const std::vector<double>& kernel, int length)
    : radius_(static_cast<int>(kernel.size() / 2)) {
    weights_.assign(static_cast<size_t>(length) * taps(), 0.0f);
    for (int p = 0; p < length; ++p) {
        float* out = weights_.data() + static_cast<size_t>(p) * taps();
        for (int q = std::max(0, p - radius_); q <= std::min(length - 1, p + radius_); ++q) {
            // every tap of the filter at q that reads p, through the mirror
            double sum = 0.0;
            for (int t = -radius_; t <= radius_; ++t) {
                if (mirrored_index(q + t, length) == p) sum += kernel[static_cast<size_t>(t + radius_)];
            }
            out[q - p + radius_] = static_cast<float>(sum);
        }
    }
}

FilteredError::FilteredError(int width, int height, double samples_per_degree, std::vector<Symmetric3> weights)
    : width_(width), height_(height), weights_(std::move(weights)) {
    for (int c = 0; c < 3; ++c) {
        kernels_[c] = eye_kernel(c, samples_per_degree);
        rows_.emplace_back(kernels_[c], width);
        columns_.emplace_back(kernels_[c], height);
    }
    radius_ = rows_[0].radius();
    const size_t pixels = static_cast<size_t>(width) * height;
    for (int c = 0; c < 3; ++c) {
        error_[c].assign(pixels, 0.0f);
        weighted_[c].assign(pixels, 0.0f);
    }
    work_out_curvature();
}

// curvature(p)[c][d] = sum over q of K_c(q, p) K_d(q, p) W_q[c][d]; the
// kernels are separable, so rows first, then columns.
void FilteredError::work_out_curvature() {
    static constexpr int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    const int taps = 2 * radius_ + 1;
    std::vector<Symmetric3> along_rows(weights_.size());
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Symmetric3 sum{};
            for (int t = 0; t < taps; ++t) {
                const int qx = x - radius_ + t;
                if (qx < 0 || qx >= width_) continue;
                const Symmetric3& w = weights_[index(qx, y)];
                for (int k = 0; k < 6; ++k) {
                    sum[k] += rows_[pair[k][0]].weights(x)[t] * rows_[pair[k][1]].weights(x)[t] * w[k];
                }
            }
            along_rows[index(x, y)] = sum;
        }
    }
    curvature_.assign(weights_.size(), Symmetric3{});
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            Symmetric3 sum{};
            for (int t = 0; t < taps; ++t) {
                const int qy = y - radius_ + t;
                if (qy < 0 || qy >= height_) continue;
                const Symmetric3& w = along_rows[index(x, qy)];
                for (int k = 0; k < 6; ++k) {
                    sum[k] += columns_[pair[k][0]].weights(y)[t] * columns_[pair[k][1]].weights(y)[t] * w[k];
                }
            }
            curvature_[index(x, y)] = sum;
        }
    }
}

void FilteredError::set_difference(const std::array<std::vector<double>, 3>& difference) {
    for (int c = 0; c < 3; ++c) {
        std::vector<double> plane = difference[c];
        filter_plane(plane, width_, height_, kernels_[c]);
        std::transform(plane.begin(), plane.end(), error_[c].begin(), [](double v) { return static_cast<float>(v); });
    }
    for (size_t i = 0; i < weights_.size(); ++i) {
        const Vector3 u = times(weights_[i], Vector3{error_[0][i], error_[1][i], error_[2][i]});
        for (int c = 0; c < 3; ++c) weighted_[c][i] = u[c];
    }
}

void FilteredError::add(int x, int y, const Vector3& delta) {
    const int x0 = std::max(0, x - radius_), x1 = std::min(width_ - 1, x + radius_);
    const int y0 = std::max(0, y - radius_), y1 = std::min(height_ - 1, y + radius_);
    const float* across[3] = {rows_[0].weights(x), rows_[1].weights(x), rows_[2].weights(x)};
    const float* down[3] = {columns_[0].weights(y), columns_[1].weights(y), columns_[2].weights(y)};
    for (int qy = y0; qy <= y1; ++qy) {
        const int ty = qy - y + radius_;
        const float row_delta[3] = {delta[0] * down[0][ty], delta[1] * down[1][ty], delta[2] * down[2][ty]};
        for (int qx = x0; qx <= x1; ++qx) {
            const int tx = qx - x + radius_;
            const Vector3 d{row_delta[0] * across[0][tx], row_delta[1] * across[1][tx], row_delta[2] * across[2][tx]};
            const size_t i = index(qx, qy);
            const Vector3 u = times(weights_[i], d);
            for (int c = 0; c < 3; ++c) {
                error_[c][i] += d[c];
                weighted_[c][i] += u[c];
            }
        }
    }
}

Vector3 FilteredError::gradient(int x, int y) const {
    const int x0 = std::max(0, x - radius_), x1 = std::min(width_ - 1, x + radius_);
    const int y0 = std::max(0, y - radius_), y1 = std::min(height_ - 1, y + radius_);
    Vector3 g{};
    for (int c = 0; c < 3; ++c) {
        const float* across = rows_[c].weights(x) + (x0 - x + radius_);
        const float* down = columns_[c].weights(y);
        float sum = 0.0f;
        for (int qy = y0; qy <= y1; ++qy) {
            const float* u = weighted_[c].data() + index(x0, qy);
            float line = 0.0f;
            for (int i = 0; i <= x1 - x0; ++i) line += across[i] * u[i];
            sum += down[qy - y + radius_] * line;
        }
        g[c] = sum;
    }
    return g;
}

double FilteredError::change(const Vector3& g, const Symmetric3& h, const Vector3& d) const {
    const double linear = g[0] * d[0] + g[1] * d[1] + g[2] * d[2];
    const double square = h[0] * d[0] * d[0] + h[1] * d[1] * d[1] + h[2] * d[2] * d[2] +
                          2.0f * (h[3] * d[0] * d[1] + h[4] * d[0] * d[2] + h[5] * d[1] * d[2]);
    return 2.0 * linear + square;
}

double FilteredError::cost() const {
    double sum = 0.0;
    for (size_t i = 0; i < weights_.size(); ++i) {
        sum += static_cast<double>(error_[0][i]) * weighted_[0][i] + static_cast<double>(error_[1][i]) * weighted_[1][i] +
               static_cast<double>(error_[2][i]) * weighted_[2][i];
    }
    return sum;
}

}  // namespace tsl
