#pragma once
// The built-in test cards: 320 x 200 pictures made instead of loaded.

#include <cstdint>

#include "picture/rgb_picture.h"

namespace tsl {

class Log;

// Test card `card` for a screen of `depth` bits a channel and `field_count`
// fields: 0 plain ramp, 1 quantised ramp, 2 noise; any other number prints a
// warning and makes the plain ramp. The top row stays black.
RgbPicture make_test_card(int32_t card, int depth, int field_count, Log& log);

}  // namespace tsl
