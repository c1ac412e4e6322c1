/*
 * Fills a screen's source bitmap, then reworks it in place, so load_source() has to come before
 * sanitise_source().
 */
#include "conversion/screen_source.h"

#include "base/conversion_options.h"
#include "image/tslimage.h"
#include "source/source_intake.h"

namespace tsl {

bool load_source(TSLImage& screen, int32_t type, Log& log) {
    Bitmap picture = load_picture(screen.source_path, type, CardGeometry{screen.depth, screen.field_count}, log);
    if (!picture) return false;
    // Reached only after a successful load; a failure keeps the previous bitmap.
    screen.source_bitmap = std::move(picture);
    return true;
}

bool sanitise_source(TSLImage& screen, const ConversionOptions& settings, Log& log) {
    return sanitise_picture(screen.source_bitmap, screen.xsize, screen.ysize, settings.framing, log);
}

}  // namespace tsl
