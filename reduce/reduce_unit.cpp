#include "reduce/reduce_unit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "image/tslimage.h"
#include "source/image_io.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"

namespace tsl {

ReduceUnit::ReduceUnit(TSLImage& image, int field)
    : image(&image),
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
      interlace_unit(image.interlace_unit.get()),
      dither_unit(image.dither_unit.get()),
      error_unit(image.error_unit.get()),
      io(&image_io()),
      field(field),
      iteration(image.iteration),
      max_level((1 << image.depth) - 1) {
    seed = 0;
}

ReduceUnit::~ReduceUnit() = default;

void ReduceUnit::reset_pattern_units() {
    if (interlace_unit != nullptr) interlace_unit->reset();
    if (dither_unit != nullptr) dither_unit->reset();
}

void ReduceUnit::reduce(uint8_t* chunky, uint16_t* palette, const int8_t* pct, const uint16_t* dpt) {
    chunkybuffer = chunky;
    palettebuffer = palette;
    pct_table = pct;
    dpt_table = dpt;
    reset_pattern_units();
    build_palettes();
    reset_pattern_units();
    remap_pixels();
}

ChannelColour ReduceUnit::dithered_colour(int16_t x, int16_t y) {
    const uint8_t* rgb = source_rgb + (static_cast<size_t>(y) * width + x) * 3;
    const float bias = interlace_unit != nullptr ? interlace_unit->field_bias(x, y) : 0.0f;
    float offset_red = 0.0f, offset_green = 0.0f, offset_blue = 0.0f;
    if (dither_unit != nullptr) dither_unit->offset_at(x, y, offset_red, offset_green, offset_blue);
    return ChannelColour{(rgb[0] / 255.0f + bias) + offset_red, (rgb[1] / 255.0f + bias) + offset_green,
                         (rgb[2] / 255.0f + bias) + offset_blue};
}

ChannelColour ReduceUnit::with_sampling_error(int16_t x, int16_t y, ChannelColour colour) {
    if (error_unit == nullptr) return colour;
    float er = 0.0f, eg = 0.0f, eb = 0.0f;
    error_unit->sampling_error(x, y, er, eg, eb);
    return ChannelColour{colour.red + er, colour.green + eg, colour.blue + eb};
}

ChannelColour ReduceUnit::with_remap_error(int16_t x, int16_t y, ChannelColour colour) {
    if (error_unit == nullptr) return colour;
    float er = 0.0f, eg = 0.0f, eb = 0.0f;
    error_unit->remap_error(x, y, er, eg, eb);
    return ChannelColour{colour.red + er, colour.green + eg, colour.blue + eb};
}

Levels ReduceUnit::target_levels(ChannelColour wanted) const {
    const float d = static_cast<float>(max_level);
    auto level = [d](float w) {
        const float t = std::clamp(w * d, 0.0f, d);
        // the 0.5 is added in double: in float 0.49999997 would round up a level
        return static_cast<int>(std::floor(static_cast<double>(t) + 0.5));
    };
    return Levels{level(wanted.red), level(wanted.green), level(wanted.blue)};
}

uint16_t ReduceUnit::compose_word(Levels levels) const {
    return static_cast<uint16_t>(defined_flag | levels.red << (red_shift - depth) |
                                 levels.green << (green_shift - depth) | levels.blue << (blue_shift - depth));
}

ReduceUnit::SlotScan ReduceUnit::scan_slots(int16_t x, int16_t y, Levels levels) const {
    const unsigned mask = dpt_table != nullptr ? dpt_table[x] : 0u;
    const uint16_t* line = palettebuffer + static_cast<ptrdiff_t>(y) * colours_per_line;
    const int8_t* selectors = pct_table + x * 16;
    SlotScan scan{0, false, -1};
    int best = INT_MAX;
    for (int s = 15; s >= 0; --s) {
        if ((mask >> s) & 1u) continue;
        const uint16_t word = line[selectors[s] * 16 + s];
        if ((word & defined_flag) == 0) {
            scan.free_slot = s;  // scanning downwards, the last one noted is the lowest
            continue;
        }
        const Levels entry = word_levels(word);
        const int dr = entry.red - levels.red, dg = entry.green - levels.green, db = entry.blue - levels.blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            scan.slot = static_cast<uint8_t>(s);
            if (distance == 0) {
                scan.exact = true;
                return scan;
            }
            best = distance;
        }
    }
    return scan;
}

uint8_t ReduceUnit::nearest_slot(int16_t x, int16_t y, Levels levels) const { return scan_slots(x, y, levels).slot; }

ChannelColour3d ReduceUnit::entry_colour(uint16_t word) const {
    const Levels levels = word_levels(word);
    const double d = max_level;
    auto channel = [d](int level) { return std::clamp(level / d, 0.0, 1.0); };
    return ChannelColour3d{channel(levels.red), channel(levels.green), channel(levels.blue)};
}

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
    return double(er) * er + double(eg) * eg + double(eb) * eb;
}

double ReduceUnit::report_remap_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, 1.0, true);
}

double ReduceUnit::report_sampling_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, 1.0, false);
}

}  // namespace tsl
