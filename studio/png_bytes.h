#pragma once
// Pictures for the page: top-down RGB as PNG file bytes.

#include <cstdint>
#include <vector>

namespace tsl::studio {

// The PNG file of a width x height top-down RGB picture; empty when the
// image library fails.
std::vector<uint8_t> png_of(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace tsl::studio
