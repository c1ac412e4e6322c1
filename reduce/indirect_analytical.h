#pragma once
// Analytical reduction: every pixel is first associated with all the palette
// entries it could show, then the entries' colours are solved for. Pixels are
// weighted by the perception mask.

#include <cstdio>
#include <memory>

#include "base/log.h"
#include "reduce/reduce_unit.h"

namespace tsl {

// Entries a pixel can show: one per colour register at most.
inline constexpr int max_links_per_pixel = 16;
// The capacity of an entry: more pixels than this cannot link to it.
inline constexpr int max_pixel_references = 200;

class ReduceUnit_INDIRECT_ANALYTICAL : public ReduceUnit {
public:
    ReduceUnit_INDIRECT_ANALYTICAL(TSLImage& image, const ReductionInputs& inputs, int field);
    ~ReduceUnit_INDIRECT_ANALYTICAL() override;

    // As the base reports, each error multiplied by the pixel's weight.
    double report_remap_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) override;
    double report_sampling_error(int16_t x, int16_t y, uint8_t slot, double red, double green, double blue) override;

    uint32_t pixel_count;
    std::unique_ptr<float[]> float_mask;

protected:
    // Clears every pixel's colours and links and computes its weight from
    // the perception mask: the start of every palette pass.
    void prepare_pixels();

    // Samples the dithered and wanted colours of every pixel of rows 1 on, row
    // by row, and calls `link(pixel, entry, slot)` for every unmasked slot from
    // 15 down to 0 (the entry being the palette word that slot shows there).
    template <typename LinkFunction>
    void sample_and_link(LinkFunction link);

    // The palette pass's linking step shared by both methods: samples every
    // pixel and offers it each entry it could show. `add(pixel, entry, slot)`
    // links it and returns the entry's new reference count, or 0 when the
    // entry is full. Prints the verbose frame lines with the largest count.
    template <typename AddLink>
    void link_pixels_to_entries(AddLink add);

    // Remaps rows 1 on in serpentine order from the pixels' stored colours;
    // a pixel without links gets slot 0.
    void remap_best_match();

    // Says the five-line warning for a full entry, the first time the log meets `kind`.
    void warn_full_entry(const char* kind);

    double pixel_weight(int16_t x, int16_t y) const { return float_mask[static_cast<size_t>(y) * width + x]; }

    std::unique_ptr<ChannelColour[]> wanted;     // dithered plus the palette pass's error
    std::unique_ptr<ChannelColour[]> dithered;   // dithered alone
    std::unique_ptr<int16_t[]> link_count;       // entries each pixel is linked to
};

template <typename LinkFunction>
void ReduceUnit_INDIRECT_ANALYTICAL::sample_and_link(LinkFunction link) {
    for (int16_t y = 1; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            const uint32_t pixel = static_cast<uint32_t>(y) * width + x;
            dithered[pixel] = dithered_colour(x, y);
            wanted[pixel] = with_sampling_error(x, y, dithered[pixel]);
            const unsigned mask = dpt_table != nullptr ? dpt_table[x] : 0u;
            for (int s = 15; s >= 0; --s) {
                if ((mask >> s) & 1u) continue;
                link(pixel, static_cast<int32_t>(entry_index(x, y, s)), s);
            }
        }
    }
}

template <typename AddLink>
void ReduceUnit_INDIRECT_ANALYTICAL::link_pixels_to_entries(AddLink add) {
    const bool verbose = log.verbose();
    if (verbose) log.line("generating colour bins...");
    int max_refs = 0;
    sample_and_link([&](uint32_t pixel, int32_t entry, int slot) {
        const int count = add(pixel, entry, slot);
        if (count > max_refs) max_refs = count;
    });
    if (verbose) log.say("max pixel refs per bin = %d\n", max_refs);
}

}  // namespace tsl
