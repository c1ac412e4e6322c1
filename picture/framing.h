#pragma once
// What of the decoded picture fills the screen, and in which tone: the crop
// and tone adjustments the settings ask for, then the way the picture is
// brought to the screen size (stretched, fitted with black bars, or filling
// it with a centred crop). With the defaults nothing here changes a pixel.

#include <cstdint>
#include <optional>

#include "base/conversion_kinds.h"
#include "picture/rgb_picture.h"
#include "picture/rgb_view.h"

namespace tsl {

struct Framing;

// The crop of a picture, or nothing with `fits` false when the rectangle
// does not lie inside the picture. Without a crop: nothing, `fits` true (the
// picture stays as it is).
std::optional<RgbView> crop_source(const RgbView& source, const Framing& framing, bool& fits);

// Whether brightness, contrast, saturation and gamma are all at their neutral values.
bool tone_is_neutral(const Framing& framing);

// Brightness, contrast, saturation and gamma applied in place; false when
// all are at their neutral values (nothing done).
bool adjust_tone(RgbPicture& source, const Framing& framing);

// The picture brought to width x height as `mode` says.
RgbPicture fit_to_screen(const RgbView& source, int32_t width, int32_t height, Fit mode);

}  // namespace tsl
