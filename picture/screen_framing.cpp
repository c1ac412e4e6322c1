/*
 * Turns a decoded picture into the screen's source in three steps: check that its pixels are
 * available, crop and tone them, then bring them to size. Pixels are read in the decoder's buffer
 * until toning or the last step copies them, and the returned picture owns its bytes. If either of
 * the first two steps fails, the later ones do not run.
 */
#include "base/conversion_options.h"
#include "base/log.h"
#include "picture/decoded_picture.h"
#include "picture/framing.h"

namespace tsl {

namespace {

void verbose_text(Log& log, const char* text) {
    if (log.verbose()) log.text(text);
}

bool at_24_bits(const DecodedPicture& decoded, Log& log) {
    if (log.verbose()) log.say("check colour depth: %u ", decoded.bits_per_pixel);
    // The depth only selects the message; no conversion happens here, and the empty view alone
    // decides failure.
    if (decoded.bits_per_pixel != 24) verbose_text(log, "...converting to 24bit RGB... ");
    if (decoded.rgb.empty()) {
        verbose_text(log, "...failed!\n");
        return false;
    }
    verbose_text(log, "...ok.\n");
    return true;
}

// The crop and tone the settings ask for, read in place where no tone is
// asked for; else the toned copy goes in `toned`, which the result views.
std::optional<RgbView> frame_and_tone(const RgbView& picture, const Framing& framing, RgbPicture& toned, Log& log) {
    bool fits = true;
    const std::optional<RgbView> cropped = crop_source(picture, framing, fits);
    // Has to be tested before `cropped`, which is empty both for a bad crop and for no crop.
    if (!fits) {
        log.say("error - crop %dx%d+%d+%d lies outside the %u x %u picture\n", framing.crop_width,
                framing.crop_height, framing.crop_x, framing.crop_y, static_cast<unsigned>(picture.width),
                static_cast<unsigned>(picture.height));
        return std::nullopt;
    }
    const RgbView framed = cropped ? *cropped : picture;
    if (tone_is_neutral(framing)) return framed;
    // Copying after the crop means that just the kept pixels are copied and toned.
    toned = copy_of(framed);
    adjust_tone(toned, framing);
    return view_of(toned);
}

RgbPicture at_screen_size(const RgbView& picture, int32_t xsize, int32_t ysize, Fit fit_mode, Log& log) {
    if (log.verbose()) {
        log.say("check dimensions: %u x %u ", static_cast<unsigned>(picture.width),
                static_cast<unsigned>(picture.height));
    }
    // At the exact size the fit mode makes no difference, so resampling is skipped.
    if (picture.width == xsize && picture.height == ysize) {
        verbose_text(log, "...ok.\n");
        return copy_of(picture);
    }
    if (log.verbose()) log.say("...resizing to %d x %d... ", xsize, ysize);
    // stretched (the default), width and height scale independently: the
    // whole display area is filled
    RgbPicture fitted = fit_to_screen(picture, xsize, ysize, fit_mode);
    verbose_text(log, "...ok.\n");
    return fitted;
}

}  // namespace

DecodedPicture decoded_rgb(RgbPicture rgb) {
    DecodedPicture decoded;
    decoded.width = rgb.width;
    decoded.height = rgb.height;
    // Must be read before the move below takes the pixel vector away.
    decoded.bytes = rgb.pixels.size();
    // The picture reaches its final place before the view is taken, so the view's pointer stays
    // valid. Copies of the result share the pixels through `owner`.
    auto owner = std::make_shared<const RgbPicture>(std::move(rgb));
    decoded.rgb = view_of(*owner);
    decoded.owner = std::move(owner);
    return decoded;
}

std::optional<RgbPicture> frame_for_screen(const DecodedPicture& decoded, int32_t xsize, int32_t ysize,
                                           const Framing& framing, Log& log) {
    if (!at_24_bits(decoded, log)) return std::nullopt;
    // Declared here because `framed` may point into it until the last step has finished.
    RgbPicture toned;
    const std::optional<RgbView> framed = frame_and_tone(decoded.rgb, framing, toned, log);
    if (!framed) return std::nullopt;
    return at_screen_size(*framed, xsize, ysize, framing.fit_mode, log);
}

}  // namespace tsl
