#pragma once
// A source picture as its decoder gave it, and how the conversion brings it
// to the screen: 24 bits, cropped and toned as the settings say, at the
// screen's size.

#include <cstdint>
#include <memory>
#include <optional>

#include "picture/rgb_picture.h"
#include "picture/rgb_view.h"

namespace tsl {

struct Framing;
class Log;

struct DecodedPicture {
    // The decoded size.
    int32_t width = 0;
    int32_t height = 0;
    // Bits per pixel as the decoder gave them; a picture decoded elsewhere
    // (a browser's decoder, a test card) is 24.
    unsigned bits_per_pixel = 24;
    // Its pixels at 24 bits, where the decoder left them; empty when they
    // could not be brought there.
    RgbView rgb;
    // What holds those pixels.
    std::shared_ptr<const void> owner;
    // The bytes that holds.
    size_t bytes = 0;
};

// A picture already at 24 bits, taken as it is.
DecodedPicture decoded_rgb(RgbPicture rgb);

// The screen's source: the decoded picture cropped and toned as `framing`
// says, then brought to xsize x ysize as its fit mode says. Nothing when the
// picture has no 24-bit pixels or the crop lies outside it (the log says why).
std::optional<RgbPicture> frame_for_screen(const DecodedPicture& decoded, int32_t xsize, int32_t ysize,
                                           const Framing& framing, Log& log);

}  // namespace tsl
