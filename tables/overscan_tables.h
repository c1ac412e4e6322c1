#pragma once
// The line timing of the full-screen overscan display: a 416-pixel line whose
// three palettes are written in bursts between the border switches.

#include <cstdint>

namespace tsl {

inline constexpr int overscan_width = 416;
inline constexpr int overscan_height = 274;

// 416 rows of 16 selectors, as builtin_pct.
extern const int8_t* const overscan_pct;
// 416 masks, as builtin_dpt.
extern const uint16_t* const overscan_dpt;

}  // namespace tsl
