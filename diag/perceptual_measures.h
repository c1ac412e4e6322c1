#pragma once
// How different a displayed picture looks from its source to the eye at a
// viewing distance (S-CIELAB): both pictures in the eye's opponent channels,
// each channel blurred as the eye blurs it, compared as CIELAB Delta E. A fine
// dither that the eye merges into the level between its colours scores as
// that level; a band scores as the step it is. Pictures are top-down 8-bit
// sRGB of one size; rows `first_row` to `last_row` (inclusive) are scored,
// as a picture of their own (the filter mirrors at their edges).

#include <cstdint>
#include <vector>

namespace tsl {

// Delta E of the filtered pictures at each pixel of the scored rows, row by row.
std::vector<double> scielab_map(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                                int first_row, int last_row, double samples_per_degree);

// Mean Delta E of the filtered pictures: the mean of that map.
double scielab_difference(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                          int first_row, int last_row, double samples_per_degree);

// How much two alternating fields flicker: the mean difference of the
// filtered fields' CIELAB lightness.
double field_flicker(const std::vector<uint8_t>& field0, const std::vector<uint8_t>& field1, int width, int first_row,
                     int last_row, double samples_per_degree);

}  // namespace tsl
