#pragma once
// The words and numbers that name a colour depth on a command line.

#include <string>

namespace tsl {

// The colour depth that a -cd value names (words such as "ste" or "9bit", or
// 3 to 6), or 0 when it names none.
int colour_depth_from_text(const std::string& lowered_text);

}  // namespace tsl
