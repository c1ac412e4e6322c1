#pragma once
// The perception filter mask: one byte per screen pixel saying how much a
// colour error there matters to the eye (high in flat areas, low in busy ones).

#include <array>
#include <cstdint>

#include "picture/rgb_picture.h"

namespace tsl {

// The weight of a mask byte under the gamma and influence settings, in [0, 1].
float perception_weight(uint8_t mask_byte, float gamma, float influence);
// perception_weight of every mask byte, for looking up instead of a power per pixel.
std::array<float, 256> perception_weights(float gamma, float influence);

// The internal mask byte of one pixel from its eight neighbours, read from a
// top-down RGB picture with edge pixels reusing their border neighbours.
uint8_t internal_mask_byte(const uint8_t* rgb, int width, int height, int x, int y);

// The internal mask bytes of the whole picture, top-down, the same as
// internal_mask_byte gives pixel by pixel.
void internal_mask(const uint8_t* rgb, int width, int height, uint8_t* mask);

// The weights of the mask as greys, into a picture of the mask's size.
void draw_mask_preview(RgbPicture& picture, const uint8_t* mask, float gamma, float influence);

}  // namespace tsl
