#pragma once
// Method 7: palettes seeded by scan subdivision over columns (method 4),
// then refined: every pixel takes the nearest of the entries it can show,
// every entry moves to the weighted mean of the colours its pixels want, and
// again while the field's weighted error falls; the best palettes seen are
// kept. Entries no pixel chose are moved to the pixel that fits worst among
// those that can show them. The remap takes the nearest entry by colour.

#include <memory>
#include <vector>

#include "reduce/direct_sampling.h"

namespace tsl {

// The most refinement rounds a field gets.
inline constexpr int max_refinement_rounds = 12;

class ReduceUnit_7_REFINED : public ReduceUnit_4_SCAN_SUBDIVISION2 {
public:
    ReduceUnit_7_REFINED(TSLImage& image, const ReductionInputs& inputs, int field);
    void build_palettes() override;
    void remap_pixels() override;

    // The colours every pixel wants in the palette pass, and their weights
    // from the perception mask; taken once, before the rounds.
    void sample_wanted_colours();
    // Gives every pixel the nearest entry it can show and sums what the
    // entries' pixels want; returns the field's weighted squared error with
    // the palettes as they are.
    double assign_pixels();
    // Moves every chosen entry to the weighted mean of its pixels' colours,
    // and every unchosen one to the worst fit among the pixels that can show it.
    void move_entries();

private:
    struct EntrySums {
        double red, green, blue, weight;
        double worst_error;      // of the pixels that can show the entry
        uint32_t worst_pixel;
    };

    void update_entry_colours();
    // The nearest defined, unmasked slot to `wanted` at (x, y), and its
    // squared distance; slot 0 and a huge distance when none is defined.
    uint8_t nearest_entry(int16_t x, int16_t y, const ChannelColour& wanted, float& distance) const;

    std::vector<ChannelColour> wanted_;
    std::vector<float> weight_;
    std::vector<ChannelColour> entry_colour_;  // per palette word, while it is defined
    std::vector<EntrySums> sums_;
    size_t palette_words_;
};

}  // namespace tsl
