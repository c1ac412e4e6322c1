#pragma once
// Method 5: every palette entry of the field is a neuron holding a colour.
// Each pixel links to the neurons it could show; its list of links is the map
// on which neighbourhood is measured. Training presents a random share of the
// pixels per iteration and moves every neuron towards its linked pixels'
// colours, with shrinking learning rate and radius and with momentum.

#include <memory>
#include <random>

#include "reduce/indirect_analytical.h"

namespace tsl {

inline constexpr uint32_t som_seed = 19650218u;

class ReduceUnit_5_SOM : public ReduceUnit_INDIRECT_ANALYTICAL {
public:
    ReduceUnit_5_SOM(TSLImage& image, const ReductionInputs& inputs, int field);
    ~ReduceUnit_5_SOM() override;

    void build_palettes() override;
    void remap_pixels() override;

    struct Neuron {
        int16_t count;
        uint8_t slot;
        double weight[3];
        double momentum[3];
    };

    struct Link {
        int32_t neuron;
        double factor;
    };

    void prepare();
    void generate_neurons();
    void train();
    void neurons_to_palette();
    // One presentation: the best-matching link gets h(0), the others h of
    // their distance from it in the pixel's list.
    void present(uint32_t pixel);
    // The weighted squared error of the field against the current palettes.
    double field_error();
    // The neighbourhood factors h(0)..h(15) for a radius.
    static void neighbourhood_for(double radius, float* table);

    const Neuron& neuron(int32_t index) const { return neurons_[index]; }
    const Link& link(uint32_t pixel, int k) const { return links_[size_t{pixel} * max_links_per_pixel + k]; }

    int32_t neuron_count;
    std::mt19937 seed_generator{som_seed};
    float neighbourhood[max_links_per_pixel] = {};

private:
    void update_neurons(double alpha);
    void print_progress(int iteration, int iterations, double radius, double alpha);

    std::unique_ptr<Neuron[]> neurons_;
    std::unique_ptr<Link[]> links_;  // max_links_per_pixel per pixel
};

// The generator that shuffles the presentation order, shared by all units and
// reseeded by every training run.
std::mt19937& shuffle_generator();

}  // namespace tsl
