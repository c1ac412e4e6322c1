// The conversion sequence of a screen image: work bitmap, perception mask and
// error unit, then every error-feedback iteration over every field, then the
// packing into bitplanes and target colour words.

#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/settings.h"
#include "image/planar.h"
#include "image/tslimage.h"
#include "reduce/reduce_unit.h"
#include "source/image_io.h"
#include "units/error_unit.h"

namespace tsl {

namespace {
// Methods above this one weight pixels by the perception mask.
constexpr int last_unweighted_method = 2;
}  // namespace

bool TSLImage::generate() {
    const ConversionSettings& s = settings();
    if (s.pct_table == nullptr) return true;
    image_io();
    work_bitmap.reset(FreeImage_Allocate(xsize, ysize, 24, 0, 0, 0));
    if (s.method > last_unweighted_method) {
        if (s.verbose) std::puts("creating perception filter...");
        create_perception_filter();
    }
    if (s.verbose) std::puts("generating image...");
    create_error_unit();
    return convert();
}

bool TSLImage::convert() {
    const ConversionSettings& s = settings();
    const size_t pixels = static_cast<size_t>(xsize) * ysize;
    for (int f = 0; f < field_count; ++f) {
        chunkybuffer[f].reset(allocate_or_fail<uint8_t>(pixels, "chunky buffer"));
    }
    iteration = 0;
    for (int i = 0; i < settings().error_iters; ++i) {
        if (s.verbose && s.error_iters > 1) std::printf("error iteration %d... \n", i);
        if (error_unit) error_unit->set_iteration(static_cast<int16_t>(i), static_cast<int16_t>(s.error_iters));
        for (int f = 0; f < field_count; ++f) {
            if (error_unit) error_unit->begin_field(static_cast<int16_t>(f));
            reduce_field(chunkybuffer[f].get(), palettebuffer[f].get(), f);
        }
        if (s.diagnostics) run_diagnostics();
        ++iteration;
    }
    for (int f = 0; f < field_count; ++f) encode_planar_field(*this, f);
    for (auto& chunky : chunkybuffer) chunky.reset();
    pack_palettes(*this);
    return true;
}

void TSLImage::reduce_field(uint8_t* chunky, uint16_t* palette, int field) {
    std::memset(palette, 0, static_cast<size_t>(palettebuffer_words) * sizeof(uint16_t));
    create_interlace_unit(field);
    create_dither_unit(field);
    create_reduce_unit(field);
    reduce_unit->reduce(chunky, palette, settings().pct_table, settings().dpt_table);
}

}  // namespace tsl
