#pragma once
// Methods 3 and 6: every palette entry of the field is a bin holding the
// pixels that could show it. Pixels repeatedly leave the candidate bin where
// they cost most (their weighted distance to the bin's other pixels) until
// each is left in one bin; each bin then takes its pixels' weighted mean.

#include <memory>

#include "reduce/indirect_analytical.h"

namespace tsl {

enum class BalanceQuality { low = 0, high = 1 };

class ReduceUnit_3_BIN_BALANCER : public ReduceUnit_INDIRECT_ANALYTICAL {
public:
    ReduceUnit_3_BIN_BALANCER(TSLImage& image, const ReductionInputs& inputs, int field, BalanceQuality quality);
    ~ReduceUnit_3_BIN_BALANCER() override;

    void build_palettes() override;
    void remap_pixels() override;

    // One reference of a pixel in a bin. `sum` holds the pixel's cost terms
    // against the bin's other references; `nonzero_terms` counts those that
    // are not 0, so that identical colours keep an exact 0 after removals.
    struct Reference {
        uint32_t pixel;
        float cost;
        double sum;
        int32_t nonzero_terms;
    };

    struct Bin {
        int16_t count;
        uint8_t slot;
    };

    void prepare();
    void generate_bins();
    // Computes every reference's sum of terms from scratch (the first cycle).
    void compute_all_sums();
    // Refreshes the costs of every reference of the bin from the held sums.
    void update_bin_cost(int32_t bin);
    // Takes every pixel with two or more candidates out of its costliest bin;
    // true when no pixel had two.
    bool balance_step();
    void bins_to_palette();
    void remap_preassigned();

    // Reading access for the tests.
    const Reference* references(int32_t bin) const { return &refs_[static_cast<size_t>(bin) * max_pixel_references]; }
    const Bin& bin(int32_t index) const { return bins_[index]; }
    int32_t candidate(uint32_t pixel, int k) const { return candidates_[pixel * max_links_per_pixel + k]; }
    int16_t candidate_count(uint32_t pixel) const { return link_count[pixel]; }

    int32_t bin_count;
    BalanceQuality quality;

private:
    Reference* bin_references(int32_t bin) { return &refs_[static_cast<size_t>(bin) * max_pixel_references]; }
    // The cost term of a pair of pixels: (f * f) * squared colour distance,
    // with f = 1 - (1 - wa) * (1 - wb), in float. Symmetric in a and b.
    static float pair_term(const ChannelColour& ua, float wa, const ChannelColour& ub, float wb);
    void remove_reference(int32_t bin, int position);
    void balance();

    std::unique_ptr<Bin[]> bins_;
    std::unique_ptr<Reference[]> refs_;            // max_pixel_references per bin
    std::unique_ptr<int32_t[]> candidates_;        // max_links_per_pixel per pixel
    std::unique_ptr<int16_t[]> reference_of_;      // position of the pixel's reference in each candidate bin
};

}  // namespace tsl
