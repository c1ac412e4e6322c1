#include "reduce/refined_palettes.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "base/log.h"
#include "base/conversion_options.h"
#include "image/perception_mask.h"
#include "image/tslimage.h"
#include "units/error_unit.h"

namespace tsl {

namespace {

float squared_distance(const ChannelColour& a, const ChannelColour& b) {
    const float dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

}  // namespace

ReduceUnit_7_REFINED::ReduceUnit_7_REFINED(TSLImage& image, const ReductionInputs& inputs, int field)
    : ReduceUnit_4_SCAN_SUBDIVISION2(image, inputs, field),
      palette_words_(static_cast<size_t>(height) * static_cast<size_t>(colours_per_line)) {}

void ReduceUnit_7_REFINED::sample_wanted_colours() {
    const size_t pixels = static_cast<size_t>(width) * height;
    wanted_.assign(pixels, ChannelColour{0, 0, 0});
    weight_.assign(pixels, 0.0f);
    const ConversionOptions& s = settings;
    const std::array<float, 256> weights = perception_weights(s.reduction.pfm_gamma, s.reduction.pfm_influence);
    for (int16_t y = 1; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * width + x;
            wanted_[pixel] = with_sampling_error(x, y, dithered_colour(x, y));
            weight_[pixel] = weights[pfm_mask != nullptr ? pfm_mask[pixel] : 255];
        }
    }
}

// Decodes the palette words once per pass, so that the search compares plain floats. It must run
// again after palettebuffer changes, or distances are measured to the old colours.
void ReduceUnit_7_REFINED::update_entry_colours() {
    entry_colour_.resize(palette_words_);
    for (size_t e = 0; e < palette_words_; ++e) {
        const ChannelColour3d c = entry_colour(palettebuffer[e]);
        entry_colour_[e] = ChannelColour{static_cast<float>(c.red), static_cast<float>(c.green),
                                         static_cast<float>(c.blue)};
    }
}

uint8_t ReduceUnit_7_REFINED::nearest_entry(int16_t x, int16_t y, const ChannelColour& wanted, float& distance) const {
    const unsigned mask = dpt_table != nullptr ? dpt_table[x] : 0u;
    uint8_t best_slot = 0;
    distance = FLT_MAX;
    // Going down with a strict comparison keeps the higher slot when two are equally near.
    for (int s = 15; s >= 0; --s) {
        if ((mask >> s) & 1u) continue;
        const size_t e = entry_index(x, y, s);
        if ((palettebuffer[e] & defined_flag) == 0) continue;
        const float d = squared_distance(wanted, entry_colour_[e]);
        if (d < distance) {
            distance = d;
            best_slot = static_cast<uint8_t>(s);
        }
    }
    return best_slot;
}

double ReduceUnit_7_REFINED::assign_pixels() {
    update_entry_colours();
    sums_.assign(palette_words_, EntrySums{0, 0, 0, 0, -1.0, 0});
    double total = 0.0;
    for (int16_t y = 1; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * width + x;
            const ChannelColour& w = wanted_[pixel];
            float distance = 0.0f;
            const uint8_t slot = nearest_entry(x, y, w, distance);
            // A pixel with no defined, unmasked entry has no slot to credit, so it adds nothing to
            // the error or the sums.
            if (distance == FLT_MAX) continue;
            // The weight comes in only after the slot is chosen: it is the same for all of a
            // pixel's entries and could not change which is nearest.
            const double weighted = static_cast<double>(distance) * weight_[pixel];
            total += weighted;
            EntrySums& chosen = sums_[entry_index(x, y, slot)];
            chosen.red += w.red * weight_[pixel];
            chosen.green += w.green * weight_[pixel];
            chosen.blue += w.blue * weight_[pixel];
            chosen.weight += weight_[pixel];
            // the worst fit a still unused entry could take over
            const unsigned mask = dpt_table != nullptr ? dpt_table[x] : 0u;
            for (int s = 0; s < 16; ++s) {
                if ((mask >> s) & 1u) continue;
                EntrySums& candidate = sums_[entry_index(x, y, s)];
                if (weighted > candidate.worst_error) {
                    candidate.worst_error = weighted;
                    candidate.worst_pixel = static_cast<uint32_t>(pixel);
                }
            }
        }
    }
    return total;
}

void ReduceUnit_7_REFINED::move_entries() {
    for (size_t e = 0; e < palette_words_; ++e) {
        const EntrySums& sum = sums_[e];
        ChannelColour target;
        // For example, pixels wanting red 2 with weight 1 and red 6 with weight 3 move the entry
        // to (2 + 18) / 4 = 5.
        if (sum.weight > 0.0) {
            target = ChannelColour{static_cast<float>(sum.red / sum.weight), static_cast<float>(sum.green / sum.weight),
                                   static_cast<float>(sum.blue / sum.weight)};
        } else if (sum.worst_error > 0.0) {
            target = wanted_[sum.worst_pixel];
        } else {
            // Reached by entries that no pixel can show, whose worst error is still -1, and by
            // those whose pixels all fit with no weighted error. Their words stay as they are.
            continue;
        }
        palettebuffer[e] = compose_word(target_levels(target));
    }
}

void ReduceUnit_7_REFINED::build_palettes() {
    ReduceUnit_4_SCAN_SUBDIVISION2::build_palettes();
    if (log.verbose()) log.say("refining field %d palettes...\n", field);
    sample_wanted_colours();
    std::vector<uint16_t> best(palettebuffer, palettebuffer + palette_words_);
    double best_error = DBL_MAX;
    for (int round = 0; round < max_refinement_rounds; ++round) {
        const double error = assign_pixels();
        // With errors of 100, 80 and 85 the third round stops here, and the palettes that measured
        // 80 are the ones kept.
        if (error >= best_error) break;  // the last move made it no better
        best_error = error;
        best.assign(palettebuffer, palettebuffer + palette_words_);
        move_entries();  // entry levels are rounded, so the next round may be worse
    }
    // Also drops the move made at the end of the last permitted round, which was never measured.
    std::copy(best.begin(), best.end(), palettebuffer);
}

void ReduceUnit_7_REFINED::remap_pixels() {
    // The decoded colours may still belong to a rejected move, since the best palettes were copied
    // back after the last measurement.
    update_entry_colours();
    for (int16_t y = 1; y < height; ++y) {
        // Odd lines run left to right and even ones right to left. The error unit is told before
        // the line's first pixel, so its direction agrees with the walk.
        const int16_t direction = (y & 1) != 0 ? 1 : -1;
        if (error_unit != nullptr) error_unit->set_direction(direction);
        int16_t x = direction > 0 ? 0 : static_cast<int16_t>(width - 1);
        for (int16_t n = 0; n < width; ++n, x = static_cast<int16_t>(x + direction)) {
            // the palette pass's error (the other field's, with field feedback)
            // and the remap's (diffused, with spatial feedback): one of them is 0
            const ChannelColour w = with_remap_error(x, y, with_sampling_error(x, y, dithered_colour(x, y)));
            float distance = 0.0f;
            const uint8_t slot = nearest_entry(x, y, w, distance);
            if (error_unit != nullptr) report_remap_error(x, y, slot, w.red, w.green, w.blue);
            chunkybuffer[static_cast<size_t>(y) * width + x] = slot;
        }
    }
}

}  // namespace tsl
