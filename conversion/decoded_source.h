#pragma once
// A source picture decoded once, for a program that converts it again and
// again with other settings: the picture as decoded, what its decoder said,
// and its last few framings at a screen's size (a changed method or dither
// does not frame it again).

#include <cstddef>
#include <list>
#include <mutex>
#include <string>

#include "base/conversion_options.h"
#include "picture/decoded_picture.h"

namespace tsl {

struct DecodedSource {
    DecodedPicture picture;
    std::string decoder_messages;

    struct AtScreenSize {
        Framing framing;
        int32_t xsize, ysize;
        RgbPicture picture;
        std::string messages;
    };
    static constexpr size_t kept_sizes = 4;
    mutable std::mutex lock;
    mutable std::list<AtScreenSize> at_screen_size;  // the one used most lately first
};

}  // namespace tsl
