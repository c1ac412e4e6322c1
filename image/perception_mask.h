#pragma once
// The perception filter mask: one byte per screen pixel saying how much a
// colour error there matters to the eye (high in flat areas, low in busy ones).

#include <cstdint>

namespace tsl {

// The weight of a mask byte under the gamma and influence settings, in [0, 1].
float perception_weight(uint8_t mask_byte, float gamma, float influence);

// The internal mask byte of one pixel from its eight neighbours, read from a
// top-down RGB picture with edge pixels reusing their border neighbours.
uint8_t internal_mask_byte(const uint8_t* rgb, int width, int height, int x, int y);

}  // namespace tsl
