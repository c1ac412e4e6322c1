#pragma once
// A picture file's ROM image for the page, as tslrom makes it.

#include <cstdint>
#include <vector>

#include "studio/reply.h"

namespace tsl::studio {

// The image into `image` and an empty reply; or why there is none.
Reply rom_image_of(const std::vector<uint8_t>& picture_file, std::vector<uint8_t>& image);

}  // namespace tsl::studio
