#pragma once
// A reduction unit reduces one field: the palette pass chooses every line's
// palette colours, the remap pass gives every pixel a colour register. A pixel
// shows the palette entry that the PCT selects for its register at its column.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "reduce/slot_search.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"
#include "base/lcg.h"

namespace tsl {

struct ConversionOptions;
class Log;
class TSLImage;
class InterlaceUnit;
class DitherUnit;
class ErrorUnit;

// What a reduction unit reads besides the screen: the conversion's settings
// and log, the units of this field pass (any may be missing) and the
// error-feedback iteration.
struct ReductionInputs {
    const ConversionOptions& settings;
    Log& log;
    InterlaceUnit* interlace_unit;
    DitherUnit* dither_unit;
    ErrorUnit* error_unit;
    int32_t iteration;
};


// A colour in channel units (1.0 = the full range of a channel).
struct ChannelColour {
    float red;
    float green;
    float blue;
};

// A wanted colour as the error reports take it.
struct ChannelColour3d {
    double red;
    double green;
    double blue;
};

class ReduceUnit : public LCG {
public:
    ReduceUnit(TSLImage& image, const ReductionInputs& inputs, int field);
    virtual ~ReduceUnit();
    ReduceUnit(const ReduceUnit&) = delete;
    ReduceUnit& operator=(const ReduceUnit&) = delete;

    virtual void build_palettes() = 0;
    virtual void remap_pixels() = 0;
    // Hand a chosen pixel's error (wanted minus entry colour) to the error unit;
    // return the squared error.
    virtual double report_remap_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue);
    virtual double report_sampling_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue);

    // Both passes, with the interlace and dither units reset before each.
    void reduce(uint8_t* chunkybuffer, uint16_t* palettebuffer, const int8_t* pct_table, const uint16_t* dpt_table);

    // The unmasked, defined slot nearest to the levels (15 down to 0; an exact
    // match ends the search, ties keep the higher slot); 0 when none.
    uint8_t nearest_slot(int16_t x, int16_t y, Levels levels) const;

    // Palette colour word of the given levels, with the defined flag.
    uint16_t compose_word(Levels levels) const;
    // Target levels of a wanted colour: each channel times D, clamped to
    // [0, D], rounded half up.
    Levels target_levels(ChannelColour wanted) const {
        const float d = static_cast<float>(max_level);
        auto level = [d](float w) {
            const float t = std::clamp(w * d, 0.0f, d);
            // the 0.5 is added in double: in float 0.49999997 would round up a level;
            // t is never negative, so truncating is the floor (and needs no call)
            return static_cast<int>(static_cast<double>(t) + 0.5);
        };
        return Levels{level(wanted.red), level(wanted.green), level(wanted.blue)};
    }

    TSLImage* image;
    // The conversion's settings and log.
    const ConversionOptions& settings;
    Log& log;
    const uint8_t* source_rgb;  // top-down RGB bytes of the sanitised source
    const uint8_t* pfm_mask;
    int16_t width;
    int16_t height;
    int16_t field_count;
    int16_t colours_per_line;
    int32_t depth;
    int16_t red_shift;
    int16_t green_shift;
    int16_t blue_shift;
    uint16_t channel_mask;
    InterlaceUnit* interlace_unit;
    DitherUnit* dither_unit;
    ErrorUnit* error_unit;
    uint8_t* chunkybuffer = nullptr;
    uint16_t* palettebuffer = nullptr;
    const int8_t* pct_table = nullptr;
    const uint16_t* dpt_table = nullptr;
    int32_t field;
    int32_t iteration;

protected:
    // Source colour plus interlace bias plus dither offset, from the units in
    // that order.
    ChannelColour dithered_colour(int16_t x, int16_t y);
    // The colour plus the error the error unit supplies for the palette pass
    // or the remap pass (unchanged without an error unit).
    ChannelColour with_sampling_error(int16_t x, int16_t y, ChannelColour colour);
    ChannelColour with_remap_error(int16_t x, int16_t y, ChannelColour colour);
    // Index of the palette word that slot s shows at pixel (x, y).
    size_t entry_index(int16_t x, int16_t y, int slot) const {
        return static_cast<size_t>(y) * colours_per_line + pct_table[x * 16 + slot] * 16 + slot;
    }
    Levels word_levels(uint16_t word) const {
        return Levels{(word >> (red_shift - depth)) & channel_mask, (word >> (green_shift - depth)) & channel_mask,
                      (word >> (blue_shift - depth)) & channel_mask};
    }

    // The register search that reuses a column's decoded candidates.
    CachedSlotSearch cached_slot_search() const {
        return CachedSlotSearch(palettebuffer, colours_per_line, pct_table, dpt_table, width, word_layout_);
    }
    void reset_pattern_units();
    // Reports wanted minus entry colour, each error times `weight`, to the
    // error unit's remap or sampling record; returns the squared error.
    double report_error(int16_t x, int16_t y, uint8_t slot, ChannelColour3d wanted, double weight, bool remap);
    // The colour of a palette entry, level / D per channel, in [0, 1].
    ChannelColour3d entry_colour(uint16_t word) const;

    int max_level;  // D = 2^depth - 1

private:
    static constexpr int max_levels = 64;  // of a channel of up to 6 bits
    double level_fraction_[max_levels];    // level / D, clamped to [0, 1]
    float byte_fraction_[256];             // a source byte / 255, as the float division gives it
    WordLayout word_layout_;
};

// The per-pixel steps, inline: they run for every pixel of both passes.

inline ChannelColour ReduceUnit::dithered_colour(int16_t x, int16_t y) {
    const uint8_t* rgb = source_rgb + (static_cast<size_t>(y) * width + x) * 3;
    const float bias = interlace_unit != nullptr ? interlace_unit->field_bias(x, y) : 0.0f;
    float offset_red = 0.0f, offset_green = 0.0f, offset_blue = 0.0f;
    if (dither_unit != nullptr) dither_unit->offset_at(x, y, offset_red, offset_green, offset_blue);
    return ChannelColour{(byte_fraction_[rgb[0]] + bias) + offset_red, (byte_fraction_[rgb[1]] + bias) + offset_green,
                         (byte_fraction_[rgb[2]] + bias) + offset_blue};
}

inline ChannelColour ReduceUnit::with_sampling_error(int16_t x, int16_t y, ChannelColour colour) {
    if (error_unit == nullptr) return colour;
    float er = 0.0f, eg = 0.0f, eb = 0.0f;
    error_unit->sampling_error(x, y, er, eg, eb);
    return ChannelColour{colour.red + er, colour.green + eg, colour.blue + eb};
}

inline ChannelColour ReduceUnit::with_remap_error(int16_t x, int16_t y, ChannelColour colour) {
    if (error_unit == nullptr) return colour;
    float er = 0.0f, eg = 0.0f, eb = 0.0f;
    error_unit->remap_error(x, y, er, eg, eb);
    return ChannelColour{colour.red + er, colour.green + eg, colour.blue + eb};
}

}  // namespace tsl
