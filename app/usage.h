#pragma once

#include <cstdio>

namespace tsl {

inline constexpr const char* banner_text = "Tessaline ST/e image renderer v5.12 R2";

// Writes the usage text, ending with "press any key...", to `out`.
void write_usage(std::FILE* out);

}  // namespace tsl
