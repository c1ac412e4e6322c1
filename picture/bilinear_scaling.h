#pragma once
// Bilinear scaling of 8-bit RGB pictures, the same bytes as the image
// library's bilinear rescale of a 24-bit bitmap, so that a picture decoded
// elsewhere (a browser's decoder) frames exactly as one the library loaded.
//
// Each destination sample takes the source samples under a tent filter
// centred on it (widened by the shrink factor when shrinking), weights
// normalised, summed in double and rounded to a byte. Rows are scaled first
// when the picture gets narrower or stays as wide, else columns first, the
// other pass reading the rounded bytes of the first; columns are weighed as
// the library stores its rows, bottom up.

#include <cstdint>
#include <vector>

#include "picture/rgb_view.h"

namespace tsl {

// The view brought to new_width x new_height; every side must be at least 1.
RgbPicture scale_bilinear(const RgbView& source, int new_width, int new_height);

// `rgb` holds `width` x `height` pixels, 3 bytes each, rows top down; so
// does the result. Every side must be at least 1.
std::vector<uint8_t> scale_bilinear(const std::vector<uint8_t>& rgb, int width, int height, int new_width,
                                    int new_height);

}  // namespace tsl
