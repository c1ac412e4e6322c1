/*
 * Gathers the colour sums, the luminance sum and the sum of its squares in one pass over the
 * square, then derives the mean and the deviation from them.
 */
#include "image/flat_surroundings.h"

#include <algorithm>
#include <cmath>

namespace tsl {

Surroundings surroundings(const uint8_t* rgb, int width, int height, size_t stride, int x, int y) {
    constexpr int reach = 2;
    constexpr double samples = (2 * reach + 1) * (2 * reach + 1);
    double luminance = 0.0, squares = 0.0, colour[3] = {0, 0, 0};
    for (int dy = -reach; dy <= reach; ++dy) {
        // At y = 0 the offsets -2, -1 and 0 all read row 0, so there are 25 samples even in a
        // corner.
        const int row = std::clamp(y + dy, 0, height - 1);
        for (int dx = -reach; dx <= reach; ++dx) {
            const uint8_t* p = rgb + (static_cast<size_t>(row) * stride + std::clamp(x + dx, 0, width - 1)) * 3;
            const double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            luminance += l;
            squares += l * l;
            for (int c = 0; c < 3; ++c) colour[c] += p[c];
        }
    }
    const double mean = luminance / samples;
    Surroundings around{};
    for (int c = 0; c < 3; ++c)
        around.mean[c] = static_cast<uint8_t>(std::clamp(std::lround(colour[c] / samples), 0L, 255L));
    // Rounding can leave a flat square's variance slightly below 0, whose root would be NaN.
    around.luminance_deviation = std::sqrt(std::max(squares / samples - mean * mean, 0.0));
    return around;
}

}  // namespace tsl
