#include "reduce/shown_colours.h"

#include <algorithm>
#include <cmath>

#include "image/eye_model.h"
#include "image/planar.h"

namespace tsl {

namespace {

// The viewer's rounding of a channel fraction to a byte.
uint8_t shown_byte(float fraction) {
    const double scaled = fraction * 255.0;
    if (scaled <= 0.0) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<uint8_t>(std::floor(scaled + 0.5));
}

Vector3 contribution(int channel, uint8_t byte) {
    Triple linear{0.0, 0.0, 0.0};
    linear[channel] = linear_light(byte);
    const Triple o = opponent_from_linear(linear);
    return Vector3{static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2])};
}

}  // namespace

ShownColours::ShownColours(int depth, bool shared_bitmap, int field_count)
    : depth_(depth),
      shared_bitmap_(shared_bitmap),
      st_levels_((shared_bitmap ? depth - 1 : depth) == 3),
      displayed_fields_(shared_bitmap || field_count == 2 ? 2 : 1),
      // the packing keeps the top four bits of a five-bit field: at depth 5
      // the lowest bit is not shown
      native_step_(!shared_bitmap && depth == 5 ? 2 : 1) {
    const float top = st_levels_ ? 7.0f : 15.0f;
    for (int c = 0; c < 3; ++c) {
        for (int a = 0; a < 16; ++a) {
            const float fa = static_cast<float>(std::min(a, max_level())) / top;
            alone_[c][a] = contribution(c, shown_byte(fa));
            for (int b = 0; b < 16; ++b) {
                const float fb = static_cast<float>(std::min(b, max_level())) / top;
                blended_[c][a][b] = contribution(c, shown_byte((0.0f + fa + fb) * 0.5f));
            }
        }
    }
}

// Through the converter's own split and packing, then read as the machine
// reads a colour word's nibble.
ShownLevels3 ShownColours::field_levels(uint16_t word, int field, int line) const {
    if (shared_bitmap_) {
        uint16_t slot0 = 0, slot1 = 0;
        split_shared_colour(word, depth_, line, slot0, slot1);
        word = field == 0 ? slot0 : slot1;
    }
    const uint16_t packed = pack_colour_word(word);
    auto level = [&](int shift) {
        const unsigned nibble = (packed >> shift) & 0xFu;
        return static_cast<uint8_t>(st_levels_ ? nibble & 7u : ((nibble & 7u) << 1) | (nibble >> 3));
    };
    return ShownLevels3{level(8), level(4), level(0)};
}

}  // namespace tsl
