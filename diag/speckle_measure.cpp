/*
 * Each scored pixel is first tested for flatness on the source alone, and only flat pixels have
 * their displayed colour compared with the mean source colour around them. The result is the share
 * of flat pixels that fail, so busy areas affect neither count.
 */
#include "diag/speckle_measure.h"

#include <algorithm>
#include <cmath>

#include "image/eye_model.h"
#include "image/flat_surroundings.h"

namespace tsl {

namespace {

constexpr double flat_deviation = 3.0;
constexpr double speck_distance = 25.0;

Triple lab_of_bytes(uint8_t red, uint8_t green, uint8_t blue) {
    return lab_from_opponent(opponent_from_bytes(red, green, blue));
}

}  // namespace

double speckle_percentage(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width, int height,
                          int first_row, int last_row) {
    long flat = 0, specks = 0;
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = 0; x < width; ++x) {
            const Surroundings around = surroundings(source.data(), width, height, static_cast<size_t>(width), x, y);
            // A deviation of exactly 3 is already too busy.
            if (around.luminance_deviation >= flat_deviation) continue;
            ++flat;
            const Triple reference = lab_of_bytes(around.mean[0], around.mean[1], around.mean[2]);
            const uint8_t* s = &shown[(static_cast<size_t>(y) * width + x) * 3];
            const Triple displayed = lab_of_bytes(s[0], s[1], s[2]);
            // Lightness, element 0, is left out: a grey dot on a grey wall is no speck however
            // dark it is.
            if (std::hypot(displayed[1] - reference[1], displayed[2] - reference[2]) > speck_distance) ++specks;
        }
    }
    return flat == 0 ? 0.0 : 100.0 * static_cast<double>(specks) / static_cast<double>(flat);
}

}  // namespace tsl
