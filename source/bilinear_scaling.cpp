/*
 * Resizes an interleaved 8-bit RGB picture in two passes, one along the rows and one along the
 * columns. Each pass first builds a table saying which source samples a destination sample reads
 * and with what weights, then applies it to the three channels alike. Results are rounded to bytes
 * between the passes, so their order can affect the final values. Lengths must be positive, since
 * the scale divides by them.
 */
#include "source/bilinear_scaling.h"

#include <algorithm>
#include <cstddef>

namespace tsl {

namespace {

// The source samples one destination sample reads, and their weights.
struct Contributions {
    int first;
    std::vector<double> weights;
};

// Sample centres lie at half positions. Going from 4 samples to 2, sample 0 has centre 1 and reach
// 2, reads sources 0 to 2 with weights 0.375, 0.375 and 0.125, and after division by their total
// 0.875 uses 3/7, 3/7 and 1/7.
std::vector<Contributions> contributions(int destination_length, int source_length) {
    const double scale = static_cast<double>(destination_length) / source_length;
    // shrinking widens the tent over the source by the shrink factor
    const double reach = scale < 1.0 ? 1.0 / scale : 1.0;
    const double squeeze = scale < 1.0 ? scale : 1.0;
    std::vector<Contributions> table(static_cast<size_t>(destination_length));
    for (int u = 0; u < destination_length; ++u) {
        const double centre = u / scale + 0.5 / scale;
        const int first = std::max(0, static_cast<int>(centre - reach + 0.5));
        const int end = std::min(static_cast<int>(centre + reach + 0.5), source_length);
        Contributions& entry = table[static_cast<size_t>(u)];
        entry.first = first;
        double total = 0.0;
        for (int i = first; i < end; ++i) {
            const double distance = std::abs(squeeze * (i + 0.5 - centre));
            const double weight = squeeze * (distance < 1.0 ? 1.0 - distance : 0.0);
            entry.weights.push_back(weight);
            total += weight;
        }
        // The weights need not add up to 1, for instance where the tent is cut off at the
        // picture's edge. Dividing by the total keeps a flat colour unchanged.
        if (total > 0.0 && total != 1.0) {
            for (double& weight : entry.weights) weight /= total;
        }
        while (entry.weights.size() > 1 && entry.weights.back() == 0.0) entry.weights.pop_back();
    }
    return table;
}

// Adding 0.5 before the truncating cast rounds to nearest, and the clamp comes before narrowing so
// that a value cannot wrap.
uint8_t rounded_byte(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value + 0.5), 0, 255)); }

std::vector<uint8_t> scale_rows(const std::vector<uint8_t>& rgb, int width, int height, int new_width) {
    const std::vector<Contributions> table = contributions(new_width, width);
    std::vector<uint8_t> scaled(static_cast<size_t>(new_width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &rgb[static_cast<size_t>(y) * width * 3];
        uint8_t* out = &scaled[static_cast<size_t>(y) * new_width * 3];
        for (int x = 0; x < new_width; ++x) {
            const Contributions& c = table[static_cast<size_t>(x)];
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0.0;
                for (size_t k = 0; k < c.weights.size(); ++k) sum += c.weights[k] * row[(c.first + k) * 3 + channel];
                out[x * 3 + channel] = rounded_byte(sum);
            }
        }
    }
    return scaled;
}

std::vector<uint8_t> scale_columns(const std::vector<uint8_t>& rgb, int width, int height, int new_height) {
    const std::vector<Contributions> table = contributions(new_height, height);
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * new_height * 3);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < new_height; ++y) {
        // rows counted from the bottom, as the library counts them
        const Contributions& c = table[static_cast<size_t>(new_height - 1 - y)];
        uint8_t* out = &scaled[static_cast<size_t>(y) * stride];
        for (size_t at = 0; at < stride; ++at) {
            double sum = 0.0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                // The table entry and the source row are both mirrored, which leaves the picture
                // upright. From 4 rows to 2, the top row uses entry 1, whose first is 1, and reads
                // rows 2, 1 and 0.
                const size_t source_row = static_cast<size_t>(height - 1 - (c.first + static_cast<int>(k)));
                sum += c.weights[k] * rgb[source_row * stride + at];
            }
            out[at] = rounded_byte(sum);
        }
    }
    return scaled;
}

}  // namespace

std::vector<uint8_t> scale_bilinear(const std::vector<uint8_t>& rgb, int width, int height, int new_width,
                                    int new_height) {
    // Narrowing first leaves the column pass fewer samples to compute; when widening, the rows are
    // stretched last for the same reason.
    if (new_width <= width) {
        return scale_columns(scale_rows(rgb, width, height, new_width), new_width, height, new_height);
    }
    return scale_rows(scale_columns(rgb, width, height, new_height), width, new_height, new_width);
}

}  // namespace tsl
