/*
 * Rebuilds RGB pixels from a stored picture's bitplanes and palettes. For each pixel,
 * render_picture has field_colour fetch the register, use it with the column to look up a palette
 * selector, and turn the selected colour word into channel fractions. These stay fractions until
 * the fields have been averaged, and only then become bytes. The bitmaps, palettes and selector
 * table must match the width and layout given, as the lookups do not check upper bounds.
 */
#include "output/picture_display.h"

#include <cmath>

namespace tsl {

namespace {

struct Colour {
    float red, green, blue;
};

uint8_t to_byte(float value) {
    const double scaled = value * 255.0;
    if (scaled <= 0.0) return 0;
    if (scaled >= 255.0) return 255;
    // Rounds to the nearest byte: 0.5 scales to 127.5 and gives 128.
    return static_cast<uint8_t>(std::floor(scaled + 0.5));
}

// A channel nibble as the machine shows it, as a fraction of the full range.
float channel(uint16_t word, int shift, ShownLevels levels) {
    const unsigned nibble = (word >> shift) & 0xF;
    // An ST ignores bit 3, so nibble 8 shows as 0 there but as 1/15 on an STE.
    if (levels == ShownLevels::st) return static_cast<float>(nibble & 7) / 7.0f;
    const unsigned value = ((nibble & 7) << 1) | (nibble >> 3);  // STE order: the low bit is on top
    return static_cast<float>(value) / 15.0f;
}

Colour field_colour(const StoredPicture& picture, const DisplaySetup& setup, int field, int x, int y) {
    const int groups = picture.width / 16;
    if (x >= groups * 16) return Colour{0, 0, 0};  // pixels past the last whole group are not stored
    const int reg = pixel_register(picture.bitmaps[field], picture.width, x, y);
    const int selector = setup.pct[x * 16 + reg];
    const long long index = static_cast<long long>(y) * setup.layout.npalettes * 16 + selector * 16 + reg;
    if (index < 0) return Colour{0, 0, 0};  // the line above the first one
    const uint16_t word = picture.palettes[field][static_cast<size_t>(index)];
    return Colour{channel(word, 8, setup.levels), channel(word, 4, setup.levels), channel(word, 0, setup.levels)};
}

}  // namespace

std::array<uint8_t, 3> shown_rgb(uint16_t word, ShownLevels levels) {
    return {to_byte(channel(word, 8, levels)), to_byte(channel(word, 4, levels)), to_byte(channel(word, 0, levels))};
}

int pixel_register(const std::vector<uint16_t>& bitmap, int width, int x, int y) {
    const size_t group = (static_cast<size_t>(y) * static_cast<size_t>(width / 16) + static_cast<size_t>(x / 16)) * 4;
    // The leftmost pixel of a group is in bit 15. At width 320, pixel (18, 1) is bit 13 of the
    // four words starting at (20 + 1) * 4 = 84. The caller keeps x inside the whole groups.
    const int bit = 15 - x % 16;
    int reg = 0;
    for (int plane = 0; plane < 4; ++plane) reg |= ((bitmap[group + plane] >> bit) & 1) << plane;
    return reg;
}

std::vector<uint8_t> render_picture(const StoredPicture& picture, const DisplaySetup& setup, int field) {
    std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * picture.height * 3);
    const int first = field < 0 ? 0 : field;
    const int last = field < 0 ? picture.field_count - 1 : field;
    // Averaging before rounding means one rounding per channel: full in one field and dark in the
    // other gives 0.5, or 128.
    const float share = 1.0f / static_cast<float>(last - first + 1);
    uint8_t* out = rgb.data();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x, out += 3) {
            Colour sum{0, 0, 0};
            for (int f = first; f <= last; ++f) {
                const Colour c = field_colour(picture, setup, f, x, y);
                sum.red += c.red;
                sum.green += c.green;
                sum.blue += c.blue;
            }
            out[0] = to_byte(sum.red * share);
            out[1] = to_byte(sum.green * share);
            out[2] = to_byte(sum.blue * share);
        }
    }
    return rgb;
}

}  // namespace tsl
