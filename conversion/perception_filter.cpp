// The conversion's perception filter: the user's mask picture, or the
// internal mask of the source; its preview in the work picture, saved with
// the diagnostics.

#include "base/log.h"
#include "base/conversion_options.h"
#include "conversion/conversion.h"
#include "image/perception_mask.h"
#include "image/tslimage.h"
#include "picture/picture_files.h"

namespace tsl {

namespace {

// The mask itself is made in any case; only the preview depends on a work picture. It is saved at
// once because the diagnostic passes later draw over the same picture.
void build_internal_mask(TSLImage& screen, const ConversionOptions& s, Log& log, const PictureFiles& files) {
    if (log.verbose()) log.line("generating internal perception filter mask...");
    internal_mask(screen.source_rgb(), screen.xsize, screen.ysize, screen.pfm_mask.get());
    if (screen.work_picture.empty()) return;
    draw_mask_preview(screen.work_picture, screen.pfm_mask.get(), s.reduction.pfm_gamma, s.reduction.pfm_influence);
    if (s.diagnostics) files.save_png(screen.work_picture, "pcfmask.png");
}

}  // namespace

// Allocates one zeroed byte per pixel, then fills it from the user's file or from the source. No
// preview is drawn for a mask that was read from a file.
void Conversion::create_perception_filter() {
    screen.pfm_mask.reset(new uint8_t[static_cast<size_t>(screen.xsize) * screen.ysize]());
    const std::string& path = settings.reduction.pfm_source;
    if (path.empty()) {
        build_internal_mask(screen, settings, log, files);
        return;
    }
    if (log.verbose()) log.say("reading user defined perception filter mask... [%s]\n", path.c_str());
    // A failed read is not fatal: the warning is logged and the internal mask is written into the
    // same buffer.
    if (!files.read_mask(path, screen.xsize, screen.ysize, screen.pfm_mask.get(), log)) {
        log.say("warning - could not read perception filter mask [%s] - using the internal mask\n", path.c_str());
        build_internal_mask(screen, settings, log, files);
    }
}

}  // namespace tsl
