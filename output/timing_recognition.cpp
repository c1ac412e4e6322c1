/*
 * Tries the built-in timings in table order and returns the first whose layout reads the file to
 * exactly that timing's width and height.
 */
#include "output/timing_recognition.h"

#include <string>

namespace tsl {

PictureLayout timing_layout(const LineTiming& timing, int32_t headerless_fields) {
    return PictureLayout{timing.npalettes, timing.nskips, timing.width, headerless_fields};
}

const LineTiming* recognise_timing(const std::vector<uint8_t>& file, int32_t headerless_fields) {
    for (const LineTiming& timing : line_timings()) {
        // Failed attempts are normal during the search, so their error text is dropped.
        std::string ignored;
        const std::optional<StoredPicture> picture = read_picture(file, timing_layout(timing, headerless_fields), ignored);
        if (picture && picture->width == timing.width && picture->height == timing.height) return &timing;
    }
    return nullptr;
}

}  // namespace tsl
