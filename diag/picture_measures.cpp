/*
 * measure_picture splits both pictures into one plane per channel and sums squared errors and SSIM
 * over the three channels before dividing once at the end. The blurred score repeats the squared
 * error on box-blurred copies of the same planes. Planes hold only the scored rows, so the blur
 * and the SSIM windows never see pixels outside them.
 */
#include "diag/picture_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsl {

namespace {

constexpr int ssim_window = 7;

// One channel of the scored rows as doubles, row after row.
struct Plane {
    int width;
    int height;
    std::vector<double> values;

    // Clamping repeats the edge pixels, which lets box_blurred read one pixel beyond each side.
    double at(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return values[static_cast<size_t>(y) * width + x];
    }
};

Plane channel_plane(const std::vector<uint8_t>& rgb, int width, int first_row, int rows, int channel) {
    Plane plane{width, rows, std::vector<double>(static_cast<size_t>(width) * rows)};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            plane.values[static_cast<size_t>(y) * width + x] =
                rgb[(static_cast<size_t>(first_row + y) * width + x) * 3 + channel];
        }
    }
    return plane;
}

Plane box_blurred(const Plane& plane) {
    // The result goes into a separate plane because later pixels still need the unblurred
    // neighbours.
    Plane blurred{plane.width, plane.height, std::vector<double>(plane.values.size())};
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            double sum = 0.0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) sum += plane.at(x + dx, y + dy);
            }
            // Corners also divide by 9, since clamped reads supply the missing neighbours.
            blurred.values[static_cast<size_t>(y) * plane.width + x] = sum / 9.0;
        }
    }
    return blurred;
}

// Both planes must have the same size; only the length of `a` bounds the loop.
double squared_error_sum(const Plane& a, const Plane& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.values.size(); ++i) sum += (a.values[i] - b.values[i]) * (a.values[i] - b.values[i]);
    return sum;
}

double psnr_of(double squared_errors, double samples) {
    const double mse = squared_errors / samples;
    // Identical pictures have no error and score infinity, which callers must be ready to handle.
    // Otherwise a mean squared error of 65.025 gives 30 dB.
    if (mse == 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The sum of SSIM over every window position, and the number of positions.
double ssim_sum(const Plane& a, const Plane& b, long& positions) {
    // c1 and c2 keep the divisor above zero in black or uniform windows. Uniform windows of 100
    // and 110 have no variance, so only the means count: 22006.5 / 22106.5, about 0.995.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255);
    constexpr double c2 = (0.03 * 255) * (0.03 * 255);
    constexpr double n = ssim_window * ssim_window;
    double sum = 0.0;
    // Windows must fit entirely, so a plane 8 wide and 10 high has 2 x 4 positions and one with
    // fewer than 7 rows or columns has none.
    for (int y = 0; y + ssim_window <= a.height; ++y) {
        for (int x = 0; x + ssim_window <= a.width; ++x) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int dy = 0; dy < ssim_window; ++dy) {
                for (int dx = 0; dx < ssim_window; ++dx) {
                    const double va = a.at(x + dx, y + dy), vb = b.at(x + dx, y + dy);
                    sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
                }
            }
            const double ma = sa / n, mb = sb / n;
            // Variances and covariance come from the running sums, which saves a second pass over
            // the window once the means are known.
            const double va = (saa - n * ma * ma) / (n - 1), vb = (sbb - n * mb * mb) / (n - 1);
            const double cov = (sab - n * ma * mb) / (n - 1);
            sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            // Added to the caller's total, not reset, so it ends up counting the positions of all
            // three channels.
            ++positions;
        }
    }
    return sum;
}

}  // namespace

PictureMeasures measure_picture(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                                int height, int first_row, int last_row) {
    // Rows outside the picture are cut off. At least one row must remain, because the planes are
    // sized from this count.
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, height - 1);
    const int rows = last_row - first_row + 1;
    double plain = 0.0, blurred = 0.0, ssim = 0.0;
    long positions = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const Plane a = channel_plane(shown, width, first_row, rows, channel);
        const Plane b = channel_plane(source, width, first_row, rows, channel);
        plain += squared_error_sum(a, b);
        blurred += squared_error_sum(box_blurred(a), box_blurred(b));
        ssim += ssim_sum(a, b, positions);
    }
    // One divisor for all channels makes this the PSNR of the pooled error, not the mean of three
    // PSNR values.
    const double samples = 3.0 * width * rows;
    return PictureMeasures{psnr_of(plain, samples), psnr_of(blurred, samples),
                           positions > 0 ? ssim / static_cast<double>(positions) : 0.0};
}

}  // namespace tsl
