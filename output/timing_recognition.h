#pragma once
// Which built-in display mode a picture file was converted for. Files do not
// name it: each mode has its own picture size or palette layout, so the
// mode is the one whose size and layout read the file whole.

#include <cstdint>
#include <vector>

#include "output/picture_reader.h"
#include "tables/line_timings.h"

namespace tsl {

// The mode that reads the file, or none (damaged, or made with a PCT of
// one's own). `headerless_fields` as in PictureLayout.
const LineTiming* recognise_timing(const std::vector<uint8_t>& file, int32_t headerless_fields = 0);

// The layout a mode's files have.
PictureLayout timing_layout(const LineTiming& timing, int32_t headerless_fields = 0);

}  // namespace tsl
