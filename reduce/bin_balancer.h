#pragma once
// Methods 3 and 6: every palette entry of the field is a bin holding the
// pixels that could show it. Pixels repeatedly leave the candidate bin where
// they cost most (their weighted distance to the bin's other pixels) until
// each is left in one bin; each bin then takes its pixels' weighted mean.

#include <functional>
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
    void update_all_costs();
    // Takes every pixel with two or more candidates out of its costliest bin;
    // true when no pixel had two.
    bool balance_step();
    void bins_to_palette();
    void remap_preassigned();

    // Reading access for the tests.
    uint32_t reference_pixel(int32_t bin, int position) const { return refs_.pixel[slot_of(bin, position)]; }
    float reference_cost(int32_t bin, int position) const { return refs_.cost[slot_of(bin, position)]; }
    const Bin& bin(int32_t index) const { return bins_[index]; }
    int32_t candidate(uint32_t pixel, int k) const { return candidates_[pixel * max_links_per_pixel + k]; }
    int16_t candidate_count(uint32_t pixel) const { return link_count[pixel]; }

    int32_t bin_count;
    BalanceQuality quality;

private:
    // The references of every bin, max_pixel_references places per bin, as
    // columns, so that the loops over a bin's references read them in order.
    // A reference holds its pixel, the pixel's colour and 1 - weight, its
    // cost, and in `sum` its cost terms against the bin's other references;
    // `nonzero_terms` counts those that are not 0, so that identical colours
    // keep an exact 0 after removals.
    struct ReferenceColumns {
        std::unique_ptr<uint32_t[]> pixel;
        std::unique_ptr<float[]> red, green, blue, complement;
        std::unique_ptr<float[]> cost;
        std::unique_ptr<double[]> sum;
        std::unique_ptr<int32_t[]> nonzero_terms;
    };
    static size_t slot_of(int32_t bin, int position) {
        return static_cast<size_t>(bin) * max_pixel_references + static_cast<size_t>(position);
    }
    // One bin's columns that its sums are worked out from, from its first reference on.
    struct BinColumns {
        const float *red, *green, *blue, *complement;
        double* sums;
        int32_t* nonzero_terms;
    };
    BinColumns columns_of(int32_t bin);
    void add_reference(int32_t bin, uint32_t pixel);
    void compute_bin_sums(int32_t bin);
    // The first bin of the second half, when the bins are shared out in two.
    int32_t half_of_the_bins() const { return bin_count / 2; }
    // Runs `work` on every bin, each half of the bins on a thread of its own.
    void for_each_bin_side_by_side(const std::function<void(int32_t)>& work);
    // The pixel's link to its costliest candidate bin, or -1 when it has fewer than two.
    int costliest_link(uint32_t pixel) const;
    // Drops the pixel's link `k` once its reference has left that bin.
    void drop_link(uint32_t pixel, int k);
    bool balance_step_in_order();
    bool balance_step_side_by_side();
    // Copies the reference at `from` over the one at `to`, in every column.
    void move_reference(int32_t bin, int from, int to);
    void remove_reference(int32_t bin, int position);
    void balance();

    std::unique_ptr<Bin[]> bins_;
    ReferenceColumns refs_;
    std::unique_ptr<int32_t[]> candidates_;        // max_links_per_pixel per pixel
    std::unique_ptr<int16_t[]> reference_of_;
    std::unique_ptr<int8_t[]> chosen_link_;        // per pixel, in a step of the low quality      // position of the pixel's reference in each candidate bin
};

}  // namespace tsl
