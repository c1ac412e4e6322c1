#include <cstdio>

#include "base/log.h"
#include "base/conversion_options.h"
#include "source/deep_pixels.h"
#include "source/framing.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

void verbose_text(Log& log, const char* text) {
    if (log.verbose()) log.text(text);
}

bool bring_to_24_bits(Bitmap& picture, Log& log) {
    const unsigned bpp = FreeImage_GetBPP(picture.get());
    if (log.verbose()) log.say("check colour depth: %u ", bpp);
    if (bpp != 24) {
        verbose_text(log, "...converting to 24bit RGB... ");
        // Deeper channels are rounded to 8 bits here; the library would drop their low bits.
        FIBITMAP* source = picture.get();
        Bitmap converted(has_deep_pixels(source) ? reduce_to_24_bits(source) : Bitmap(FreeImage_ConvertTo24Bits(source)));
        if (!converted) {
            verbose_text(log, "...failed!\n");
            return false;
        }
        picture = std::move(converted);
    }
    verbose_text(log, "...ok.\n");
    return true;
}

bool bring_to_screen_size(Bitmap& picture, int32_t xsize, int32_t ysize, Fit fit_mode, Log& log) {
    const unsigned width = FreeImage_GetWidth(picture.get());
    const unsigned height = FreeImage_GetHeight(picture.get());
    if (log.verbose()) log.say("check dimensions: %u x %u ", width, height);
    if (width == static_cast<unsigned>(xsize) && height == static_cast<unsigned>(ysize)) {
        verbose_text(log, "...ok.\n");
        return true;
    }
    if (log.verbose()) log.say("...resizing to %d x %d... ", xsize, ysize);
    // stretched (the default), width and height scale independently: the
    // whole display area is filled
    Bitmap rescaled = fit_to_screen(picture.get(), xsize, ysize, fit_mode);
    if (!rescaled) {
        verbose_text(log, "...failed!\n");
        return false;
    }
    picture = std::move(rescaled);
    verbose_text(log, "...ok.\n");
    return true;
}

// The crop and tone the settings ask for, on the 24-bit picture.
bool frame_and_tone(Bitmap& picture, const Framing& framing, Log& log) {
    bool fits = true;
    Bitmap cropped = crop_source(picture.get(), framing, fits);
    if (!fits) {
        log.say("error - crop %dx%d+%d+%d lies outside the %u x %u picture\n", framing.crop_width, framing.crop_height,
                framing.crop_x, framing.crop_y, FreeImage_GetWidth(picture.get()), FreeImage_GetHeight(picture.get()));
        return false;
    }
    if (framing.crop_given) {
        if (!cropped) return false;
        picture = std::move(cropped);
    }
    adjust_tone(picture.get(), framing);
    return true;
}

}  // namespace

bool sanitise_picture(Bitmap& picture, int32_t xsize, int32_t ysize, const Framing& framing, Log& log) {
    if (!picture) return false;
    image_io();
    return bring_to_24_bits(picture, log) && frame_and_tone(picture, framing, log) &&
           bring_to_screen_size(picture, xsize, ysize, framing.fit_mode, log);
}

bool write_reference_png(FIBITMAP* picture, const std::string& path) {
    if (picture == nullptr) return false;
    return image_io().save_png(picture, path);
}

}  // namespace tsl
