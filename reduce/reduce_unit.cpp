/*
 * Runs the two passes of a field and supplies the colour arithmetic that the methods build on.
 * reduce stores the caller's buffers and tables in members, then calls the virtual build_palettes
 * and remap_pixels, which read them from there. Palette words are packed by compose_word and
 * turned back into fractions by entry_colour, both using the same shifts. The error reports look
 * up the entry a pixel shows and pass the difference on to the error unit.
 */
#include "reduce/reduce_unit.h"

#include <algorithm>
#include <cmath>

#include "image/tslimage.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"

namespace tsl {

// Members are initialised in the order of their declaration. word_layout_ is computed from the
// shift, depth and mask members, so these must stay declared before it.
ReduceUnit::ReduceUnit(TSLImage& image, const ReductionInputs& inputs, int field)
    : image(&image),
      settings(inputs.settings),
      log(inputs.log),
      source_rgb(image.source_rgb()),
      pfm_mask(image.pfm_mask.get()),
      width(static_cast<int16_t>(image.xsize)),
      height(static_cast<int16_t>(image.ysize)),
      field_count(static_cast<int16_t>(image.field_count)),
      colours_per_line(image.colours_per_line),
      depth(image.depth),
      red_shift(image.red_shift),
      green_shift(image.green_shift),
      blue_shift(image.blue_shift),
      channel_mask(image.channel_mask),
      interlace_unit(inputs.interlace_unit),
      dither_unit(inputs.dither_unit),
      error_unit(inputs.error_unit),
      field(field),
      iteration(inputs.iteration),
      max_level((1 << image.depth) - 1),
      word_layout_{red_shift - depth, green_shift - depth, blue_shift - depth, channel_mask} {
    seed = 0;
    const double d = max_level;
    // The table is filled to its full size for every depth. At depth 4, D is 15: level 5 gives
    // 0.333, and levels 16 to 63 are clamped to 1.
    for (int level = 0; level < max_levels; ++level) level_fraction_[level] = std::clamp(level / d, 0.0, 1.0);
    for (int byte = 0; byte < 256; ++byte) byte_fraction_[byte] = static_cast<float>(byte) / 255.0f;
}

ReduceUnit::~ReduceUnit() = default;

void ReduceUnit::reset_pattern_units() {
    if (interlace_unit != nullptr) interlace_unit->reset();
    if (dither_unit != nullptr) dither_unit->reset();
}

// The buffers stay the caller's and must outlive both passes.
void ReduceUnit::reduce(uint8_t* chunky, uint16_t* palette, const int8_t* pct, const uint16_t* dpt) {
    chunkybuffer = chunky;
    palettebuffer = palette;
    pct_table = pct;
    dpt_table = dpt;
    reset_pattern_units();
    build_palettes();
    // The error unit is not reset here between the passes.
    reset_pattern_units();
    remap_pixels();
}

// Levels are not masked, so one above D would spill into the neighbouring channel's bits. With a
// shift of 12 and a depth of 4, level 10 lands as 0xA00.
uint16_t ReduceUnit::compose_word(Levels levels) const {
    return static_cast<uint16_t>(defined_flag | levels.red << (red_shift - depth) |
                                 levels.green << (green_shift - depth) | levels.blue << (blue_shift - depth));
}

// Works on the palette words as they stand at the call, so it can be used while palettes are still
// being built. Without a mask table all 16 slots take part.
uint8_t ReduceUnit::nearest_slot(int16_t x, int16_t y, Levels levels) const {
    const unsigned masked = dpt_table != nullptr ? dpt_table[x] : 0u;
    return scan_slot_words(palettebuffer + static_cast<ptrdiff_t>(y) * colours_per_line, pct_table + x * 16, masked,
                           word_layout_, levels)
        .slot;
}

ChannelColour3d ReduceUnit::entry_colour(uint16_t word) const {
    const Levels levels = word_levels(word);
    return ChannelColour3d{level_fraction_[levels.red], level_fraction_[levels.green], level_fraction_[levels.blue]};
}

// error_unit is used without a check, so callers must make sure there is one.
double ReduceUnit::report_error(int16_t x, int16_t y, uint8_t slot, ChannelColour3d wanted, double weight,
                                bool remap) {
    const ChannelColour3d v = entry_colour(palettebuffer[entry_index(x, y, slot)]);
    const float er = static_cast<float>((wanted.red - v.red) * weight);
    const float eg = static_cast<float>((wanted.green - v.green) * weight);
    const float eb = static_cast<float>((wanted.blue - v.blue) * weight);
    if (remap) {
        error_unit->record_remap_error(x, y, er, eg, eb);
    } else {
        error_unit->record_sampling_error(x, y, er, eg, eb);
    }
    // Squares the rounded floats that were handed over, so the result matches what the error unit
    // received.
    return double(er) * er + double(eg) * eg + double(eb) * eb;
}

double ReduceUnit::report_remap_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, 1.0, true);
}

double ReduceUnit::report_sampling_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, 1.0, false);
}

}  // namespace tsl
