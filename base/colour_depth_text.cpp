/*
 * Tries the known words first and falls back to a leading number from 3 to 6.
 */
#include "base/colour_depth_text.h"

#include "base/text_numbers.h"

namespace tsl {

int colour_depth_from_text(const std::string& lowered) {
    if (lowered.find("ste") != std::string::npos) return 4;
    // Tested as whole words because, read as numbers, 4096 and 12 fall outside 3 to 6 and would
    // give 0.
    if (lowered == "4096" || lowered == "12bit") return 4;
    if (lowered == "stfm" || lowered == "stf" || lowered == "st" || lowered == "512" || lowered == "9bit") return 3;
    const int64_t number = read_leading_integer(lowered);
    return number >= 3 && number <= 6 ? static_cast<int>(number) : 0;
}

}  // namespace tsl
