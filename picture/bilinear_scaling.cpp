/*
 * Works out, for each destination column or row, which source samples it reads and with what
 * weights, then applies these tables in two passes, one per direction. The first pass produces a
 * complete 8-bit picture, and the second reads it through a view. Because rounding happens between
 * them, swapping the passes can change the resulting bytes.
 */
#include "picture/bilinear_scaling.h"

#include <algorithm>
#include <cstddef>

namespace tsl {

namespace {

// The source samples one destination sample reads, and their weights.
struct Contributions {
    // weights[k] belongs to source sample first + k.
    int first;
    // Trailing zeros are trimmed, though never the last remaining entry.
    std::vector<double> weights;
};

std::vector<Contributions> contributions(int destination_length, int source_length) {
    const double scale = static_cast<double>(destination_length) / source_length;
    // shrinking widens the tent over the source by the shrink factor
    const double reach = scale < 1.0 ? 1.0 / scale : 1.0;
    // Turns a distance in source samples into tent units, so the weight falls to zero at `reach`.
    // Used again as a factor, it keeps the sum of a full tent near 1.
    const double squeeze = scale < 1.0 ? scale : 1.0;
    std::vector<Contributions> table(static_cast<size_t>(destination_length));
    for (int u = 0; u < destination_length; ++u) {
        // Halving 4 samples to 2, entry 0 has centre 1 and reach 2, so it reads samples 0 to 2
        // with weights 0.375, 0.375 and 0.125. Divided by their sum, 0.875, these become 3/7, 3/7
        // and 1/7.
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
        // Near an edge part of the tent falls outside the source. Without this division a flat
        // colour would darken there.
        if (total > 0.0 && total != 1.0) {
            for (double& weight : entry.weights) weight /= total;
        }
        while (entry.weights.size() > 1 && entry.weights.back() == 0.0) entry.weights.pop_back();
    }
    return table;
}

// 127.5 becomes 128. The clamp must come before the narrowing cast, which would otherwise wrap.
uint8_t rounded_byte(double value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value + 0.5), 0, 255)); }

// Each row of the view to `new_width` pixels.
RgbPicture scale_rows(const RgbView& source, int new_width) {
    const std::vector<Contributions> table = contributions(new_width, source.width);
    RgbPicture scaled(new_width, source.height);
    for (int y = 0; y < source.height; ++y) {
        uint8_t* out = scaled.at(0, y);
        for (int x = 0; x < new_width; ++x, out += 3) {
            const Contributions& c = table[static_cast<size_t>(x)];
            const uint8_t* in = source.pixel(c.first, y);
            double red = 0.0, green = 0.0, blue = 0.0;
            for (const double weight : c.weights) {
                red += weight * in[source.red];
                green += weight * in[source.green];
                blue += weight * in[source.blue];
                in += source.pixel_step;
            }
            out[0] = rounded_byte(red);
            out[1] = rounded_byte(green);
            out[2] = rounded_byte(blue);
        }
    }
    return scaled;
}

// Each column of the view to `new_height` pixels.
RgbPicture scale_columns(const RgbView& source, int new_height) {
    const std::vector<Contributions> table = contributions(new_height, source.height);
    RgbPicture scaled(source.width, new_height);
    // One running sum per output byte of a row, so source rows are read in storage order instead
    // of walking down each column.
    std::vector<double> sums(static_cast<size_t>(source.width) * 3);
    for (int y = 0; y < new_height; ++y) {
        // rows counted from the bottom, as the library counts them
        const Contributions& c = table[static_cast<size_t>(new_height - 1 - y)];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const double weight = c.weights[k];
            // Sample numbers also count from the bottom. Halving 4 rows, output row 0 uses table
            // entry 1, whose samples 1 to 3 are rows 2 to 0 from the top.
            const uint8_t* in = source.pixel(0, source.height - 1 - (c.first + static_cast<int>(k)));
            for (size_t x = 0; x < static_cast<size_t>(source.width); ++x, in += source.pixel_step) {
                sums[3 * x] += weight * in[source.red];
                sums[3 * x + 1] += weight * in[source.green];
                sums[3 * x + 2] += weight * in[source.blue];
            }
        }
        uint8_t* out = scaled.at(0, y);
        for (size_t at = 0; at < sums.size(); ++at) out[at] = rounded_byte(sums[at]);
    }
    return scaled;
}

}  // namespace

RgbPicture scale_bilinear(const RgbView& source, int new_width, int new_height) {
    // The intermediate picture is a temporary that lives until the whole return expression ends,
    // so the view into it stays valid. At equal width each table entry is one sample of weight 1,
    // and the row pass merely repacks the pixels.
    if (new_width <= source.width) return scale_columns(view_of(scale_rows(source, new_width)), new_height);
    return scale_rows(view_of(scale_columns(source, new_height)), new_width);
}

std::vector<uint8_t> scale_bilinear(const std::vector<uint8_t>& rgb, int width, int height, int new_width,
                                    int new_height) {
    // Pixel step and channel order keep the view's defaults, which match packed red, green, blue.
    RgbView view;
    view.width = width;
    view.height = height;
    view.top_row = rgb.data();
    view.row_step = static_cast<ptrdiff_t>(width) * 3;
    return scale_bilinear(view, new_width, new_height).pixels;
}

}  // namespace tsl
