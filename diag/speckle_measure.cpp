#include "diag/speckle_measure.h"

#include <algorithm>
#include <cmath>

#include "image/eye_model.h"

namespace tsl {

namespace {

constexpr int square_reach = 2;  // a 5 x 5 square
constexpr double flat_deviation = 3.0;
constexpr double speck_distance = 25.0;

double luminance(const uint8_t* rgb) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; }

Triple lab_of_bytes(uint8_t red, uint8_t green, uint8_t blue) {
    return lab_from_opponent(opponent_from_bytes(red, green, blue));
}

uint8_t rounded_byte(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

double speckle_percentage(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width, int height,
                          int first_row, int last_row) {
    auto at = [width](int x, int y) { return (static_cast<size_t>(y) * width + x) * 3; };
    long flat = 0, specks = 0;
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0}, luma = 0, luma_squares = 0;
            for (int dy = -square_reach; dy <= square_reach; ++dy) {
                const int row = std::clamp(y + dy, 0, height - 1);
                for (int dx = -square_reach; dx <= square_reach; ++dx) {
                    const uint8_t* p = &source[at(std::clamp(x + dx, 0, width - 1), row)];
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                    const double l = luminance(p);
                    luma += l;
                    luma_squares += l * l;
                }
            }
            constexpr double n = (2 * square_reach + 1) * (2 * square_reach + 1);
            const double mean = luma / n;
            const double variance = std::max(luma_squares / n - mean * mean, 0.0);
            if (std::sqrt(variance) >= flat_deviation) continue;
            ++flat;
            const Triple reference =
                lab_of_bytes(rounded_byte(sum[0] / n), rounded_byte(sum[1] / n), rounded_byte(sum[2] / n));
            const uint8_t* s = &shown[at(x, y)];
            const Triple displayed = lab_of_bytes(s[0], s[1], s[2]);
            if (std::hypot(displayed[1] - reference[1], displayed[2] - reference[2]) > speck_distance) ++specks;
        }
    }
    return flat == 0 ? 0.0 : 100.0 * static_cast<double>(specks) / static_cast<double>(flat);
}

}  // namespace tsl
