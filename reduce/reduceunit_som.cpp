/*
 * Trains the palette entries as a self-organising map and writes the result as palette words.
 * Linking gives each pixel a list of neurons, and a neuron's index is also the index of its
 * palette word. In each iteration present only sets the link factors, and update_neurons then
 * moves the weights of all linked neurons. build_palettes must keep its order, since training
 * needs the links and the palette needs the trained weights.
 */
#include "reduce/reduceunit_som.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/allocation.h"
#include "base/log.h"
#include "base/conversion_options.h"

namespace tsl {

namespace {

constexpr double momentum_keep = 0.95;
constexpr int progress_interval = 100;
// Far above any squared distance between colours near the range 0 to 1, so the first link compared
// normally replaces it.
constexpr double no_match_yet = 1000000.0;

// n must not be 0.
uint32_t random_below(uint32_t n) { return shuffle_generator()() % n; }

}  // namespace

std::mt19937& shuffle_generator() {
    static std::mt19937 generator{som_seed};
    return generator;
}

// The links are left uncleared: only the first link_count[pixel] places of a pixel's block hold
// values, and readers must stop there.
ReduceUnit_5_SOM::ReduceUnit_5_SOM(TSLImage& image, const ReductionInputs& inputs, int field)
    : ReduceUnit_INDIRECT_ANALYTICAL(image, inputs, field), neuron_count(colours_per_line * height) {
    neurons_.reset(allocate_buffer<Neuron>(static_cast<size_t>(neuron_count), "colour neurons"));
    links_.reset(allocate_uncleared_buffer<Link>(size_t{pixel_count} * max_links_per_pixel, "pixel records"));
}

ReduceUnit_5_SOM::~ReduceUnit_5_SOM() = default;

void ReduceUnit_5_SOM::build_palettes() {
    prepare();
    generate_neurons();
    train();
    neurons_to_palette();
}

void ReduceUnit_5_SOM::remap_pixels() { remap_best_match(); }

void ReduceUnit_5_SOM::prepare() {
    if (log.verbose()) {
        log.say("reducing field %d of %d / method 5 (self organising network / map)...\n", field, field_count);
    }
    std::fill(neurons_.get(), neurons_.get() + neuron_count, Neuron{});
    prepare_pixels();
}

void ReduceUnit_5_SOM::generate_neurons() {
    link_pixels_to_entries([&](uint32_t pixel, int32_t index, int slot) {
        Neuron& n = neurons_[index];
        // a grey ramp from black at slot 0 to white at slot 15
        n.slot = static_cast<uint8_t>(slot);
        // This runs for every pixel offered, even to a full entry. That loses nothing because
        // training starts only after the last link. Slot 5 starts at 5 / 15 = 0.333 in all three
        // channels.
        std::fill(std::begin(n.weight), std::end(n.weight), slot / 15.0);
        std::fill(std::begin(n.momentum), std::end(n.momentum), 0.0);
        if (n.count >= max_pixel_references) {
            warn_full_entry("full colour neuron");
            // A result of 0 cannot raise the largest count, and the pixel's list does not grow.
            return 0;
        }
        ++n.count;
        // At most 16 slots are offered per pixel, so the list stays inside its block. Slots arrive
        // from 15 down, so list positions follow falling slots, with masked or full ones closed
        // up.
        links_[size_t{pixel} * max_links_per_pixel + static_cast<size_t>(link_count[pixel]++)] = Link{index, 0.0};
        return static_cast<int>(n.count);
    });
}

// At radius 10 the next link gets exp(-0.4) = 0.67 and the last exp(-6) = 0.0025. Near the end of
// training the radius is about 0.07 and practically only the best link still has a factor.
void ReduceUnit_5_SOM::neighbourhood_for(double radius, float* table) {
    table[0] = 1.0f;
    for (int k = 1; k < max_links_per_pixel; ++k) table[k] = static_cast<float>(std::exp(-4.0 * k / radius));
}

void ReduceUnit_5_SOM::train() {
    const ConversionOptions& s = settings;
    const uint32_t count = pixel_count;
    // the breadth is at most 1 (the command line sees to it); never present more pixels than there are
    const auto presented = std::min(
        count, static_cast<uint32_t>(std::floor(double(count) * std::max(0.0, double(s.reduction.nn_breadth)))));
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // The shared generator is reseeded so that the result does not depend on what other units drew
    // before. A new unit repeats the same sequence, while a second run on one unit takes the next
    // seed.
    shuffle_generator().seed(seed_generator());
    // A depth of 8 gives 256 iterations.
    const int iterations = 1 << s.reduction.nn_depth;
    for (int i = 0; i < iterations; ++i) {
        if (log.stop_requested()) break;  // the conversion is abandoned: its result is not used
        log.stage_progress(static_cast<double>(i) / iterations);
        // A full shuffle of the previous order; k + 1 lets an element stay where it is. The pixels
        // presented are then the first ones of the new order.
        for (uint32_t k = 1; k < count; ++k) std::swap(order[k], order[random_below(k + 1)]);
        // t runs from 0 to just below 1. Halfway, alpha has fallen to 0.47 of its start and the
        // radius from 10 to 0.82.
        const double t = static_cast<double>(i) / iterations;
        const double alpha = 0.5 * double(s.reduction.nn_rate) * std::exp(-1.5 * t);
        const double radius = 10.0 * std::exp(-5.0 * t);
        neighbourhood_for(radius, neighbourhood);
        if (i % progress_interval == 0) print_progress(i, iterations, radius, alpha);
        // No weight moves during the presentations, so all of them compare against the same
        // neurons. Pixels not presented keep the factors of an earlier iteration, or 0.
        for (uint32_t k = 0; k < presented; ++k) present(order[k]);
        update_neurons(alpha);
    }
    log.say("\n");
}

void ReduceUnit_5_SOM::print_progress(int iteration, int iterations, double radius, double alpha) {
    log.say("\riteration:%5d/%5d, radius(%.3f), alpha(%.6f), ", iteration, iterations, radius, alpha);
    // field_error measures the palette words, not the neurons, so these must be written first.
    // Later calls overwrite them.
    neurons_to_palette();
    log.say("sqerr:%.2f     ", field_error());
    log.flush();
}

void ReduceUnit_5_SOM::present(uint32_t pixel) {
    Link* links = &links_[size_t{pixel} * max_links_per_pixel];
    const int count = link_count[pixel];
    const ChannelColour& w = wanted[pixel];
    int best = 0;
    double nearest = no_match_yet;
    for (int k = 0; k < count; ++k) {
        const double* weight = neurons_[links[k].neuron].weight;
        const double dr = w.red - weight[0], dg = w.green - weight[1], db = w.blue - weight[2];
        const double distance = dr * dr + dg * dg + db * db;
        if (distance < nearest) {
            nearest = distance;
            best = k;  // equal distances keep the earlier link
        }
    }
    // Distance is counted in list positions: with the best link at 2, links 0 to 3 get h(2), h(1),
    // h(0) and h(1).
    for (int k = 0; k < count; ++k) links[k].factor = neighbourhood[std::abs(k - best)];
}

// Every linked pixel, presented or not, pulls its neurons towards its colour
// by its factor; the momentum term moves them even with a factor of 0.
void ReduceUnit_5_SOM::update_neurons(double alpha) {
    for (uint32_t pixel = 0; pixel < pixel_count; ++pixel) {
        const int count = link_count[pixel];
        if (count <= 0) continue;
        const Link* links = &links_[size_t{pixel} * max_links_per_pixel];
        const ChannelColour& w = wanted[pixel];
        const double target[3] = {w.red, w.green, w.blue};
        for (int k = 0; k < count; ++k) {
            const double a = alpha * links[k].factor;
            Neuron& n = neurons_[links[k].neuron];
            for (int c = 0; c < 3; ++c) {
                // Weights change in place, so later pixels linked to the same neuron see the moved
                // value. With a = 0.1, target 1, weight 0.5 and momentum 0.02 the step is 0.07,
                // the weight becomes 0.57 and the momentum 0.0665.
                const double step = a * (target[c] - n.weight[c]) + n.momentum[c];
                n.weight[c] = n.weight[c] + step;
                n.momentum[c] = momentum_keep * step;
            }
        }
    }
}

void ReduceUnit_5_SOM::neurons_to_palette() {
    const double d = max_level;
    auto level = [d](double weight) {
        // Momentum can carry a weight out of range, so it is clamped before rounding. With D = 15,
        // weight 0.5 gives 7.5 and rounds to level 8, and weight 1.2 gives 15.
        return static_cast<int>(std::floor(std::min(std::max(d * weight, 0.0), d) + 0.5));
    };
    for (int32_t index = 0; index < neuron_count; ++index) {
        const Neuron& n = neurons_[index];
        // An entry without linked pixels keeps the word already in the palette buffer.
        if (n.count <= 0) continue;
        palettebuffer[index] = compose_word(Levels{level(n.weight[0]), level(n.weight[1]), level(n.weight[2])});
    }
}

// Compares with the dithered colour, without the palette pass's error, and reports nothing to the
// error unit, so measuring does not disturb the conversion.
double ReduceUnit_5_SOM::field_error() {
    double total = 0.0;
    for (int16_t y = 1; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * width + x;
            if (link_count[pixel] <= 0) continue;
            const ChannelColour& d = dithered[pixel];
            const uint8_t slot = nearest_slot(x, y, target_levels(d));
            const ChannelColour3d v = entry_colour(palettebuffer[entry_index(x, y, slot)]);
            const double w = float_mask[pixel];
            const double er = w * (d.red - v.red), eg = w * (d.green - v.green), eb = w * (d.blue - v.blue);
            total += er * er + eg * eg + eb * eb;
        }
    }
    return total;
}

}  // namespace tsl
