#pragma once
// Pictures for the page: top-down RGB as PNG file bytes, and bytes as base64.

#include <cstdint>
#include <string>
#include <vector>

namespace tsl::studio {

// The PNG file of a width x height top-down RGB picture; empty when the
// image library fails.
std::vector<uint8_t> png_of(const std::vector<uint8_t>& rgb, int width, int height);

std::string base64_of(const std::vector<uint8_t>& bytes);

}  // namespace tsl::studio
