#include "reduce/bin_balancer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/allocation.h"
#include "base/log.h"
#include "base/conversion_options.h"
#include "reduce/two_part_phases.h"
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
    const size_t places = static_cast<size_t>(bin_count) * max_pixel_references;
    const char* const bins_buffer = "colour reduction bins";
    refs_.pixel.reset(allocate_uncleared_buffer<uint32_t>(places, bins_buffer));
    for (auto* column : {&refs_.red, &refs_.green, &refs_.blue, &refs_.complement, &refs_.cost}) {
        column->reset(allocate_uncleared_buffer<float>(places, bins_buffer));
    }
    refs_.sum.reset(allocate_uncleared_buffer<double>(places, bins_buffer));
    refs_.nonzero_terms.reset(allocate_uncleared_buffer<int32_t>(places, bins_buffer));
    candidates_.reset(
        allocate_uncleared_buffer<int32_t>(size_t{pixel_count} * max_links_per_pixel, "pixel records"));
    reference_of_.reset(
        allocate_uncleared_buffer<int16_t>(size_t{pixel_count} * max_links_per_pixel, "pixel records"));
    if (quality == BalanceQuality::low) {
        chosen_link_.reset(allocate_uncleared_buffer<int8_t>(pixel_count, "pixel records"));
    }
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
        add_reference(bin_index, pixel);
        const size_t link = size_t{pixel} * max_links_per_pixel + static_cast<size_t>(link_count[pixel]++);
        candidates_[link] = bin_index;
        reference_of_[link] = target.count++;
        return static_cast<int>(target.count);
    });
}

void ReduceUnit_3_BIN_BALANCER::add_reference(int32_t bin_index, uint32_t pixel) {
    const size_t place = slot_of(bin_index, bins_[bin_index].count);
    const ChannelColour& c = wanted[pixel];
    refs_.pixel[place] = pixel;
    refs_.red[place] = c.red;
    refs_.green[place] = c.green;
    refs_.blue[place] = c.blue;
    refs_.complement[place] = 1.0f - float_mask[pixel];
    refs_.cost[place] = 0.0f;
    refs_.sum[place] = 0.0;
    refs_.nonzero_terms[place] = 0;
}

// The cost term of a pair of references is (f * f) * their squared colour
// distance, with f = 1 - (1 - wa) * (1 - wb), in float; the loops below
// compute it with the same operations in the same order, so that adding and
// taking away a term give back the same sums.
void ReduceUnit_3_BIN_BALANCER::compute_all_sums() {
    // each bin's sums are its own
    for_each_bin_side_by_side([this](int32_t bin_index) { compute_bin_sums(bin_index); });
}

void ReduceUnit_3_BIN_BALANCER::for_each_bin_side_by_side(const std::function<void(int32_t)>& work) {
    run_in_two_parts(1, [&](int, int part) {
        const int32_t end = part == 0 ? half_of_the_bins() : bin_count;
        for (int32_t b = part == 0 ? 0 : half_of_the_bins(); b < end; ++b) work(b);
    });
}

ReduceUnit_3_BIN_BALANCER::BinColumns ReduceUnit_3_BIN_BALANCER::columns_of(int32_t bin_index) {
    const size_t first = slot_of(bin_index, 0);
    return BinColumns{&refs_.red[first],        &refs_.green[first], &refs_.blue[first],
                      &refs_.complement[first], &refs_.sum[first],   &refs_.nonzero_terms[first]};
}

void ReduceUnit_3_BIN_BALANCER::compute_bin_sums(int32_t bin_index) {
    float terms[max_pixel_references];
    const BinColumns bin = columns_of(bin_index);
    const float *red = bin.red, *green = bin.green, *blue = bin.blue, *complement = bin.complement;
    double* sums = bin.sums;
    int32_t* nonzero_terms = bin.nonzero_terms;
    const int n = bins_[bin_index].count;
    std::fill(sums, sums + n, 0.0);
    std::fill(nonzero_terms, nonzero_terms + n, 0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const float f = 1.0f - complement[i] * complement[j];
            const float dr = red[j] - red[i], dg = green[j] - green[i], db = blue[j] - blue[i];
            terms[j] = (f * f) * ((dr * dr + dg * dg) + db * db);
        }
        // terms are never negative, so adding a zero term changes no sum
        double sum = sums[i];
        int32_t nonzero = nonzero_terms[i];
        for (int j = i + 1; j < n; ++j) {
            sum += terms[j];
            sums[j] += terms[j];
            const int32_t counted = terms[j] != 0.0f;
            nonzero += counted;
            nonzero_terms[j] += counted;
        }
        sums[i] = sum;
        nonzero_terms[i] = nonzero;
    }
}

void ReduceUnit_3_BIN_BALANCER::update_bin_cost(int32_t bin_index) {
    const int n = bins_[bin_index].count;
    float* costs = &refs_.cost[slot_of(bin_index, 0)];
    if (n == 1) costs[0] = 0.0f;
    if (n < 2) return;
    const double* sums = &refs_.sum[slot_of(bin_index, 0)];
    const double share = 1.0 / (n - 1);
    for (int i = 0; i < n; ++i) costs[i] = static_cast<float>(sums[i] * share);
}

void ReduceUnit_3_BIN_BALANCER::update_all_costs() {
    for_each_bin_side_by_side([this](int32_t bin_index) { update_bin_cost(bin_index); });
}

void ReduceUnit_3_BIN_BALANCER::move_reference(int32_t bin_index, int from, int to) {
    const size_t source = slot_of(bin_index, from), target = slot_of(bin_index, to);
    refs_.pixel[target] = refs_.pixel[source];
    for (auto* column : {&refs_.red, &refs_.green, &refs_.blue, &refs_.complement, &refs_.cost}) {
        (*column)[target] = (*column)[source];
    }
    refs_.sum[target] = refs_.sum[source];
    refs_.nonzero_terms[target] = refs_.nonzero_terms[source];
    const uint32_t moved = refs_.pixel[target];
    const size_t links = size_t{moved} * max_links_per_pixel;
    for (int k = 0; k < link_count[moved]; ++k) {
        if (candidates_[links + k] == bin_index) {
            reference_of_[links + k] = static_cast<int16_t>(to);
            break;
        }
    }
}

// Takes the reference out of the bin: the bin's last reference moves into
// its place, and every reference left loses its term against it.
void ReduceUnit_3_BIN_BALANCER::remove_reference(int32_t bin_index, int position) {
    const size_t leaving = slot_of(bin_index, position);
    const float leaving_red = refs_.red[leaving], leaving_green = refs_.green[leaving];
    const float leaving_blue = refs_.blue[leaving], leaving_complement = refs_.complement[leaving];
    const int left = --bins_[bin_index].count;
    if (position != left) move_reference(bin_index, left, position);

    const BinColumns bin = columns_of(bin_index);
    const float *red = bin.red, *green = bin.green, *blue = bin.blue, *complement = bin.complement;
    double* sums = bin.sums;
    int32_t* nonzero_terms = bin.nonzero_terms;
    for (int i = 0; i < left; ++i) {
        const float f = 1.0f - complement[i] * leaving_complement;
        const float dr = leaving_red - red[i], dg = leaving_green - green[i], db = leaving_blue - blue[i];
        const float term = (f * f) * ((dr * dr + dg * dg) + db * db);
        // taking away a zero term changes no sum
        sums[i] -= term;
        const int32_t counted = term != 0.0f;
        nonzero_terms[i] -= counted;
        if (counted && nonzero_terms[i] == 0) sums[i] = 0.0;
    }
}

int ReduceUnit_3_BIN_BALANCER::costliest_link(uint32_t pixel) const {
    const int n = link_count[pixel];
    if (n < 2) return -1;
    const size_t links = size_t{pixel} * max_links_per_pixel;
    float worst = 0.0f;
    int chosen = 0;
    for (int k = 0; k < n; ++k) {
        const float cost = refs_.cost[slot_of(candidates_[links + k], reference_of_[links + k])];
        if (cost >= worst) {
            worst = cost;
            chosen = k;  // equal costs choose the later candidate
        }
    }
    return chosen;
}

void ReduceUnit_3_BIN_BALANCER::drop_link(uint32_t pixel, int k) {
    const size_t links = size_t{pixel} * max_links_per_pixel;
    const int last = --link_count[pixel];
    candidates_[links + k] = candidates_[links + last];
    reference_of_[links + k] = reference_of_[links + last];
}

bool ReduceUnit_3_BIN_BALANCER::balance_step() {
    return quality == BalanceQuality::high ? balance_step_in_order() : balance_step_side_by_side();
}

// The high quality refreshes a bin's costs after each removal, so every
// pixel's choice depends on the ones before it.
bool ReduceUnit_3_BIN_BALANCER::balance_step_in_order() {
    bool stable = true;
    for (uint32_t pixel = 0; pixel < pixel_count; ++pixel) {
        const int chosen = costliest_link(pixel);
        if (chosen < 0) continue;
        const size_t link = size_t{pixel} * max_links_per_pixel + static_cast<size_t>(chosen);
        const int32_t bin_index = candidates_[link];
        remove_reference(bin_index, reference_of_[link]);
        drop_link(pixel, chosen);
        stable = false;
        update_bin_cost(bin_index);
    }
    return stable;
}

// The low quality keeps the costs of the step's start throughout the step,
// and a cost moves with its reference, so every pixel's choice can be made
// first. Then each bin loses the references chosen in it in pixel order, as
// one pass over the pixels would take them: a removal touches only its own
// bin (and the moved reference's position there), so the two halves of the
// bins lose theirs side by side, with the same sums as one pass.
bool ReduceUnit_3_BIN_BALANCER::balance_step_side_by_side() {
    bool leaving[2] = {false, false};
    const uint32_t half_of_the_pixels = pixel_count / 2;
    run_in_two_parts(3, [&](int phase, int part) {
        const uint32_t first_pixel = part == 0 ? 0 : half_of_the_pixels;
        const uint32_t end_pixel = part == 0 ? half_of_the_pixels : pixel_count;
        if (phase == 0) {
            for (uint32_t pixel = first_pixel; pixel < end_pixel; ++pixel) {
                chosen_link_[pixel] = static_cast<int8_t>(costliest_link(pixel));
                leaving[part] = leaving[part] || chosen_link_[pixel] >= 0;
            }
        } else if (phase == 1) {
            for (uint32_t pixel = 0; pixel < pixel_count; ++pixel) {
                if (chosen_link_[pixel] < 0) continue;
                const size_t link = size_t{pixel} * max_links_per_pixel + static_cast<size_t>(chosen_link_[pixel]);
                const int32_t bin_index = candidates_[link];
                if ((bin_index < half_of_the_bins()) == (part == 0)) remove_reference(bin_index, reference_of_[link]);
            }
        } else {
            for (uint32_t pixel = first_pixel; pixel < end_pixel; ++pixel) {
                if (chosen_link_[pixel] >= 0) drop_link(pixel, chosen_link_[pixel]);
            }
        }
    });
    return !leaving[0] && !leaving[1];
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
        if (cycle == 1 || quality == BalanceQuality::low) update_all_costs();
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
        const uint32_t* pixels = &refs_.pixel[slot_of(b, 0)];
        double total = 0.0, red = 0.0, green = 0.0, blue = 0.0;
        for (int i = 0; i < n; ++i) {
            const double weight = float_mask[pixels[i]];
            const ChannelColour& w = wanted[pixels[i]];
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
