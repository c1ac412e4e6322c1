/*
 * Holds the per-pixel state and the remap pass that the linking methods share. A palette pass has
 * to start with prepare_pixels, which clears the colours and link counts and works out the weights
 * that both error reports multiply by. Linking then fills dithered, wanted and link_count.
 * remap_best_match reads dithered and link_count again once the palette words are final, so the
 * source is not sampled a second time.
 */
#include "reduce/indirect_analytical.h"

#include <algorithm>
#include <cstdio>

#include "base/allocation.h"
#include "base/log.h"
#include "base/conversion_options.h"
#include "image/perception_mask.h"
#include "units/error_unit.h"

namespace tsl {

ReduceUnit_INDIRECT_ANALYTICAL::ReduceUnit_INDIRECT_ANALYTICAL(TSLImage& image, const ReductionInputs& inputs,
                                                               int field)
    : ReduceUnit(image, inputs, field), pixel_count(static_cast<uint32_t>(width) * static_cast<uint32_t>(height)) {
    float_mask.reset(allocate_buffer<float>(pixel_count, "float mask"));
    wanted.reset(allocate_buffer<ChannelColour>(pixel_count, "pixel records"));
    dithered.reset(allocate_buffer<ChannelColour>(pixel_count, "pixel records"));
    link_count.reset(allocate_buffer<int16_t>(pixel_count, "pixel records"));
}

ReduceUnit_INDIRECT_ANALYTICAL::~ReduceUnit_INDIRECT_ANALYTICAL() = default;

void ReduceUnit_INDIRECT_ANALYTICAL::prepare_pixels() {
    // Linking starts at row 1, so row 0 keeps these zeros and counts as unlinked. Elsewhere a
    // count left from an earlier pass would make a new link land too far along the pixel's list.
    std::fill(link_count.get(), link_count.get() + pixel_count, int16_t{0});
    std::fill(wanted.get(), wanted.get() + pixel_count, ChannelColour{0, 0, 0});
    std::fill(dithered.get(), dithered.get() + pixel_count, ChannelColour{0, 0, 0});
    const ConversionOptions& s = settings;
    const std::array<float, 256> weights = perception_weights(s.reduction.pfm_gamma, s.reduction.pfm_influence);
    for (uint32_t i = 0; i < pixel_count; ++i) {
        // without a mask (it is made for every method that uses this base) every pixel weighs alike
        float_mask[i] = weights[pfm_mask != nullptr ? pfm_mask[i] : 255];
    }
}

// The weight scales the error before it is squared: at weight 0.5 an error of 0.2 is recorded as
// 0.1 and adds 0.01 to the result, not 0.04.
double ReduceUnit_INDIRECT_ANALYTICAL::report_remap_error(int16_t x, int16_t y, uint8_t slot, double red,
                                                          double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, pixel_weight(x, y), true);
}

double ReduceUnit_INDIRECT_ANALYTICAL::report_sampling_error(int16_t x, int16_t y, uint8_t slot, double red,
                                                             double green, double blue) {
    return report_error(x, y, slot, {red, green, blue}, pixel_weight(x, y), false);
}

void ReduceUnit_INDIRECT_ANALYTICAL::remap_best_match() {
    // Row 0 of chunkybuffer is not written here, whatever the height.
    if (height < 2) return;
    CachedSlotSearch search = cached_slot_search();
    for (int16_t y = 1; y < height; ++y) {
        // Odd rows run left to right and even rows right to left. The error unit has to know the
        // direction before the row's first pixel asks for its error.
        const int16_t direction = (y & 1) != 0 ? 1 : -1;
        if (error_unit != nullptr) error_unit->set_direction(direction);
        int16_t x = direction > 0 ? 0 : static_cast<int16_t>(width - 1);
        for (int16_t n = 0; n < width; ++n, x = static_cast<int16_t>(x + direction)) {
            const size_t pixel = static_cast<size_t>(y) * width + x;
            uint8_t slot = 0;
            // A pixel has no links when all its slots are masked or all its entries were full. It
            // then reports no error.
            if (link_count[pixel] > 0) {
                // The carried error is part of w, which both picks the slot and is reported, so
                // pixels must be handled one at a time in this order.
                const ChannelColour w = with_remap_error(x, y, dithered[pixel]);
                slot = search.nearest(x, y, target_levels(w)).slot;
                if (error_unit != nullptr) report_remap_error(x, y, slot, w.red, w.green, w.blue);
            }
            chunkybuffer[pixel] = slot;
        }
    }
}

void ReduceUnit_INDIRECT_ANALYTICAL::warn_full_entry(const char* kind) {
    // The kind is only the key for saying this once; it does not appear in the text.
    if (!log.first_time(kind)) return;
    log.warning_say(
                 "error - number of possible pixel references per colour has exceeded fixed limit of (%d)\n"
                 "\tthis will cause some pixel positions to remain unprocessed and will display incorrect colours\n"
                 "\teither uses more colour changes per scan to reduce the pixel->colour refcount\n"
                 "\tor rebuild from source with larger 'max_pixel_references',\n"
                 "\tor use a reduction method which does not use pixel<->colour association (-m 0,1,2,4)\n",
                 max_pixel_references);
}

}  // namespace tsl
