#pragma once
// What the target screen shows for a stored picture: every pixel's register
// from the bitplanes, the palette the PCT selects for it at its column, and
// the colour word's channels as the machine shows them.

#include <array>
#include <cstdint>
#include <vector>

#include "output/picture_reader.h"

namespace tsl {

enum class ShownLevels { ste, st };  // 4-bit STE channels, or the 3 bits an ST shows

struct DisplaySetup {
    const int8_t* pct;  // picture width rows of 16 selectors
    PictureLayout layout;
    ShownLevels levels = ShownLevels::ste;
};

// A colour word as the machine shows it, as RGB bytes.
std::array<uint8_t, 3> shown_rgb(uint16_t word, ShownLevels levels);

// Top-down RGB bytes of one field, or (field < 0) of the display, the mean of
// the fields as the eye blends them.
std::vector<uint8_t> render_picture(const StoredPicture& picture, const DisplaySetup& setup, int field);

// The register of pixel (x, y) in a framebuffer of interleaved bitplanes.
int pixel_register(const std::vector<uint16_t>& bitmap, int width, int x, int y);

}  // namespace tsl
