#include "reduce/bin_balancer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/allocation.h"
#include "base/log.h"
#include "base/conversion_options.h"
#include "units/error_unit.h"

namespace tsl {

ReduceUnit_3_BIN_BALANCER::ReduceUnit_3_BIN_BALANCER(TSLImage& image, const ReductionInputs& inputs, int field,
                                                     BalanceQuality quality)
    : ReduceUnit_INDIRECT_ANALYTICAL(image, inputs, field),
      bin_count(colours_per_line * height),
      quality(quality) {
    log.say("ps: %d, nb: %d\n", colours_per_line, bin_count);
    bins_.reset(allocate_buffer<Bin>(static_cast<size_t>(bin_count), "colour reduction bins"));
    // only the first `count` references of a bin and links of a pixel are ever read
    refs_.reset(allocate_uncleared_buffer<Reference>(static_cast<size_t>(bin_count) * max_pixel_references,
                                                      "colour reduction bins"));
    candidates_.reset(
        allocate_uncleared_buffer<int32_t>(size_t{pixel_count} * max_links_per_pixel, "pixel records"));
    reference_of_.reset(
        allocate_uncleared_buffer<int16_t>(size_t{pixel_count} * max_links_per_pixel, "pixel records"));
}

ReduceUnit_3_BIN_BALANCER::~ReduceUnit_3_BIN_BALANCER() = default;

void ReduceUnit_3_BIN_BALANCER::build_palettes() {
    prepare();
    generate_bins();
    balance();
    bins_to_palette();
}

void ReduceUnit_3_BIN_BALANCER::prepare() {
    if (log.verbose()) {
        const bool high = quality == BalanceQuality::high;
        log.say("reducing field %d of %d / method %d (balancing solver / Q:%s)...\n", field, field_count,
                    high ? 6 : 3, high ? "HIGH" : "LOW");
    }
    std::fill(bins_.get(), bins_.get() + bin_count, Bin{0, 0});
    prepare_pixels();
}

void ReduceUnit_3_BIN_BALANCER::generate_bins() {
    link_pixels_to_entries([&](uint32_t pixel, int32_t bin_index, int slot) {
        Bin& target = bins_[bin_index];
        target.slot = static_cast<uint8_t>(slot);
        if (target.count >= max_pixel_references) {
            warn_full_entry("full colour bin");
            return 0;
        }
        bin_references(bin_index)[target.count] = Reference{pixel, 0.0f, 0.0, 0};
        const size_t link = size_t{pixel} * max_links_per_pixel + static_cast<size_t>(link_count[pixel]++);
        candidates_[link] = bin_index;
        reference_of_[link] = target.count++;
        return static_cast<int>(target.count);
    });
}

float ReduceUnit_3_BIN_BALANCER::pair_term(const ChannelColour& ua, float wa, const ChannelColour& ub, float wb) {
    const float f = 1.0f - (1.0f - wa) * (1.0f - wb);
    const float dr = ub.red - ua.red, dg = ub.green - ua.green, db = ub.blue - ua.blue;
    const float d2 = (dr * dr + dg * dg) + db * db;
    return (f * f) * d2;
}

void ReduceUnit_3_BIN_BALANCER::compute_all_sums() {
    // The bin's colours and weights side by side, so that the terms of one
    // reference against all later ones are computed in one vectorisable loop
    // (the same float operations in the same order as pair_term).
    float red[max_pixel_references], green[max_pixel_references], blue[max_pixel_references];
    float complement[max_pixel_references];  // 1 - weight
    float terms[max_pixel_references];
    for (int32_t b = 0; b < bin_count; ++b) {
        Reference* refs = bin_references(b);
        const int n = bins_[b].count;
        for (int i = 0; i < n; ++i) {
            const ChannelColour& c = wanted[refs[i].pixel];
            red[i] = c.red;
            green[i] = c.green;
            blue[i] = c.blue;
            complement[i] = 1.0f - float_mask[refs[i].pixel];
            refs[i].sum = 0.0;
            refs[i].nonzero_terms = 0;
        }
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                const float f = 1.0f - complement[i] * complement[j];
                const float dr = red[j] - red[i], dg = green[j] - green[i], db = blue[j] - blue[i];
                terms[j] = (f * f) * ((dr * dr + dg * dg) + db * db);
            }
            // terms are never negative, so adding a zero term changes no sum
            double sum = refs[i].sum;
            int32_t nonzero = refs[i].nonzero_terms;
            for (int j = i + 1; j < n; ++j) {
                sum += terms[j];
                refs[j].sum += terms[j];
                const int32_t counted = terms[j] != 0.0f;
                nonzero += counted;
                refs[j].nonzero_terms += counted;
            }
            refs[i].sum = sum;
            refs[i].nonzero_terms = nonzero;
        }
    }
}

void ReduceUnit_3_BIN_BALANCER::update_bin_cost(int32_t bin_index) {
    const int n = bins_[bin_index].count;
    Reference* refs = bin_references(bin_index);
    if (n == 1) refs[0].cost = 0.0f;
    if (n < 2) return;
    const double share = 1.0 / (n - 1);
    for (int i = 0; i < n; ++i) refs[i].cost = static_cast<float>(refs[i].sum * share);
}

// Takes the reference out of the bin: every other reference loses its term
// against it, and the bin's last reference moves into its place.
void ReduceUnit_3_BIN_BALANCER::remove_reference(int32_t bin_index, int position) {
    Reference* refs = bin_references(bin_index);
    const int last = --bins_[bin_index].count;
    const uint32_t leaving = refs[position].pixel;
    const ChannelColour leaving_colour = wanted[leaving];
    const float leaving_weight = float_mask[leaving];
    for (int i = 0; i <= last; ++i) {
        if (i == position) continue;
        const uint32_t other = refs[i].pixel;
        const float term = pair_term(wanted[other], float_mask[other], leaving_colour, leaving_weight);
        if (term == 0.0f) continue;
        refs[i].sum -= term;
        if (--refs[i].nonzero_terms == 0) refs[i].sum = 0.0;
    }
    if (position == last) return;
    refs[position] = refs[last];
    const size_t moved = size_t{refs[position].pixel} * max_links_per_pixel;
    for (int k = 0; k < link_count[refs[position].pixel]; ++k) {
        if (candidates_[moved + k] == bin_index) {
            reference_of_[moved + k] = static_cast<int16_t>(position);
            break;
        }
    }
}

bool ReduceUnit_3_BIN_BALANCER::balance_step() {
    bool stable = true;
    for (uint32_t pixel = 0; pixel < pixel_count; ++pixel) {
        const int n = link_count[pixel];
        if (n < 2) continue;
        const size_t links = size_t{pixel} * max_links_per_pixel;
        float worst = 0.0f;
        int chosen = 0;
        for (int k = 0; k < n; ++k) {
            const float cost = bin_references(candidates_[links + k])[reference_of_[links + k]].cost;
            if (cost >= worst) {
                worst = cost;
                chosen = k;  // equal costs choose the later candidate
            }
        }
        const int32_t bin_index = candidates_[links + chosen];
        remove_reference(bin_index, reference_of_[links + chosen]);
        const int last = --link_count[pixel];
        candidates_[links + chosen] = candidates_[links + last];
        reference_of_[links + chosen] = reference_of_[links + last];
        stable = false;
        if (quality == BalanceQuality::high) update_bin_cost(bin_index);
    }
    return stable;
}

void ReduceUnit_3_BIN_BALANCER::balance() {
    const bool verbose = log.verbose();
    int cycle = 1;
    if (verbose) {
        log.line("iteratively reducing bins...");
        log.say("\riteration %2d", cycle);
        log.flush();
    }
    compute_all_sums();
    while (true) {
        if (cycle == 1 || quality == BalanceQuality::low) {
            for (int32_t b = 0; b < bin_count; ++b) update_bin_cost(b);
        }
        if (balance_step() || log.stop_requested()) break;  // a stopped conversion's result is not used
        ++cycle;
        if (verbose) {
            log.say("\riteration %2d", cycle);
            log.flush();
        }
    }
    if (verbose) log.say("\n");
}

void ReduceUnit_3_BIN_BALANCER::bins_to_palette() {
    const double d = max_level;
    auto level = [d](double mean) { return static_cast<int>(std::floor(std::min(std::max(d * mean, 0.0), d) + 0.5)); };
    for (int32_t b = 0; b < bin_count; ++b) {
        const int n = bins_[b].count;
        if (n <= 0) continue;
        const Reference* refs = bin_references(b);
        double total = 0.0, red = 0.0, green = 0.0, blue = 0.0;
        for (int i = 0; i < n; ++i) {
            const double weight = float_mask[refs[i].pixel];
            const ChannelColour& w = wanted[refs[i].pixel];
            total += weight;
            red += weight * double(w.red);
            green += weight * double(w.green);
            blue += weight * double(w.blue);
        }
        Levels levels{0, 0, 0};
        if (total != 0.0) {
            const double scale = 1.0 / total;
            levels = Levels{level(red * scale), level(green * scale), level(blue * scale)};
        }
        palettebuffer[b] = compose_word(levels);
    }
}

void ReduceUnit_3_BIN_BALANCER::remap_pixels() {
    const ConversionOptions& s = settings;
    const bool later_field_pass = field != 0 || iteration != 0;
    if (s.reduction.error_type == ErrorFeedback::other_field && s.reduction.error_iters > 1 && later_field_pass) {
        remap_preassigned();
        return;
    }
    if (log.verbose()) log.line("remapping pixels using best match...");
    remap_best_match();
}

void ReduceUnit_3_BIN_BALANCER::remap_preassigned() {
    if (log.verbose()) log.line("remapping pixels using preassigned indices...");
    for (uint32_t pixel = 0; pixel < pixel_count; ++pixel) {
        if (link_count[pixel] <= 0) continue;
        const uint8_t slot = bins_[candidates_[size_t{pixel} * max_links_per_pixel]].slot;
        chunkybuffer[pixel] = slot;
        if (error_unit != nullptr) {
            const ChannelColour& d = dithered[pixel];
            report_sampling_error(static_cast<int16_t>(pixel % static_cast<uint32_t>(width)),
                                  static_cast<int16_t>(pixel / static_cast<uint32_t>(width)), slot, d.red, d.green,
                                  d.blue);
        }
    }
}

}  // namespace tsl
