#include <cstdio>

#include "base/log.h"
#include "base/settings.h"
#include "image/tslimage.h"
#include "source/deep_pixels.h"
#include "source/framing.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

void verbose_text(Log& log, const char* text) {
    if (log.verbose()) log.text(text);
}

bool bring_to_24_bits(TSLImage& image) {
    Log& log = image.log;
    const unsigned bpp = FreeImage_GetBPP(image.source_bitmap.get());
    if (log.verbose()) log.say("check colour depth: %u ", bpp);
    if (bpp != 24) {
        verbose_text(log, "...converting to 24bit RGB... ");
        // Deeper channels are rounded to 8 bits here; the library would drop their low bits.
        FIBITMAP* source = image.source_bitmap.get();
        Bitmap converted(has_deep_pixels(source) ? reduce_to_24_bits(source) : Bitmap(FreeImage_ConvertTo24Bits(source)));
        if (!converted) {
            verbose_text(log, "...failed!\n");
            return false;
        }
        image.source_bitmap = std::move(converted);
    }
    verbose_text(log, "...ok.\n");
    return true;
}

bool bring_to_screen_size(TSLImage& image) {
    Log& log = image.log;
    const unsigned width = FreeImage_GetWidth(image.source_bitmap.get());
    const unsigned height = FreeImage_GetHeight(image.source_bitmap.get());
    if (log.verbose()) log.say("check dimensions: %u x %u ", width, height);
    if (width == static_cast<unsigned>(image.xsize) && height == static_cast<unsigned>(image.ysize)) {
        verbose_text(log, "...ok.\n");
        return true;
    }
    if (log.verbose()) log.say("...resizing to %d x %d... ", image.xsize, image.ysize);
    // stretched (the default), width and height scale independently: the
    // whole display area is filled
    Bitmap rescaled = fit_to_screen(image.source_bitmap.get(), image.xsize, image.ysize, image.settings.fit_mode);
    if (!rescaled) {
        verbose_text(log, "...failed!\n");
        return false;
    }
    image.source_bitmap = std::move(rescaled);
    verbose_text(log, "...ok.\n");
    return true;
}

// The crop and tone the settings ask for, on the 24-bit picture.
bool frame_and_tone(TSLImage& image) {
    const ConversionSettings& s = image.settings;
    bool fits = true;
    Bitmap cropped = crop_source(image.source_bitmap.get(), s, fits);
    if (!fits) {
        image.log.say("error - crop %dx%d+%d+%d lies outside the %u x %u picture\n", s.crop_width, s.crop_height,
                    s.crop_x, s.crop_y, FreeImage_GetWidth(image.source_bitmap.get()),
                    FreeImage_GetHeight(image.source_bitmap.get()));
        return false;
    }
    if (s.crop_given) {
        if (!cropped) return false;
        image.source_bitmap = std::move(cropped);
    }
    adjust_tone(image.source_bitmap.get(), s);
    return true;
}

}  // namespace

bool sanitise_source(TSLImage& image) {
    if (!image.source_bitmap) return false;
    image_io();
    return bring_to_24_bits(image) && frame_and_tone(image) && bring_to_screen_size(image);
}

bool write_reference_png(TSLImage& image, const std::string& path) {
    if (!image.source_bitmap) return false;
    return image_io().save_png(image.source_bitmap.get(), path);
}

}  // namespace tsl
