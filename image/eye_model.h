#pragma once
// How the eye sees a picture from a distance: sRGB colours in an opponent
// colour space (one luminance and two colour-difference channels), each
// blurred by the eye's spatial sensitivity at the viewing distance, and read
// back as CIELAB, where equal distances look about equally different.

#include <array>
#include <cstdint>
#include <vector>

namespace tsl {

using Triple = std::array<double, 3>;

// The viewing geometry when none is given: samples per degree of visual
// angle (a 320-pixel-wide picture 21 cm wide, seen from about 60 cm).
inline constexpr double default_samples_per_degree = 16.0;
// The viewing geometries the tools accept.
inline constexpr double least_samples_per_degree = 1.0;
inline constexpr double most_samples_per_degree = 200.0;

// A channel byte of sRGB as linear light, 0..1.
double linear_light(uint8_t channel);
// The linear light of every channel byte, for looking up.
const std::array<double, 256>& linear_light_table();

// Opponent channels of linear-light sRGB.
Triple opponent_from_linear(const Triple& linear);
Triple opponent_from_bytes(uint8_t red, uint8_t green, uint8_t blue);
// CIELAB (D65 white) of opponent channels.
Triple lab_from_opponent(const Triple& opponent);
// How CIELAB changes with the opponent channels at `opponent`: row i holds
// the derivatives of L, a or b.
std::array<Triple, 3> lab_jacobian(const Triple& opponent);

// The eye's 1-D filter of one opponent channel at a viewing geometry: an odd
// number of taps centred on the middle one, summing to 1. Filtering a picture
// runs it along rows, then along columns.
std::vector<double> eye_kernel(int channel, double samples_per_degree);

// Filters a plane of `width` x `height` doubles in place along rows, then
// columns, mirroring outside it without repeating the edge sample.
void filter_plane(std::vector<double>& plane, int width, int height, const std::vector<double>& kernel);

// The index a mirrored read of position `at` takes in a line of `length`
// samples (-1 reads 1, length reads length - 2).
int mirrored_index(int at, int length);

}  // namespace tsl
