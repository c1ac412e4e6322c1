#pragma once
// What of the loaded picture fills the screen, and in which tone: the crop
// and tone adjustments the settings ask for, then the way the picture is
// brought to the screen size (stretched, fitted with black bars, or filling
// it with a centred crop). With the defaults nothing here changes a pixel.

#include <cstdint>

#include "base/conversion_kinds.h"
#include "source/bitmap.h"

namespace tsl {

struct Framing;


// The crop of a 24-bit bitmap, or nothing with `fits` false when the
// rectangle does not lie inside the picture. Without a crop: nothing, `fits`
// true (the bitmap stays as it is).
Bitmap crop_source(FIBITMAP* source, const Framing& framing, bool& fits);

// Brightness, contrast, saturation and gamma applied in place to a 24-bit
// bitmap; false when all are at their neutral values (nothing done).
bool adjust_tone(FIBITMAP* source, const Framing& framing);

// The 24-bit bitmap brought to width x height as `mode` says; nothing when
// the library fails.
Bitmap fit_to_screen(FIBITMAP* source, int32_t width, int32_t height, Fit mode);

}  // namespace tsl
