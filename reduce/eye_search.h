#pragma once
// Method 7's last step: the reduced screen rearranged for the eye. The cost is
// the error the eye sees (the shown picture minus the source, filtered by the
// eye's kernels, as squared CIELAB distance), plus, when two fields alternate,
// their filtered lightness difference (flicker); both at the viewing distance
// and, weighed less, from half as far; plus each pixel's own error as single
// pixels show it from very close: its hue where the source is flat (when
// weighed), its colour where the source is busy.
// Pixels try every register they may show (and with two fields, pairs of
// registers) and keep the one that lowers the cost most; palette entries
// (with two fields, each field's) move by one level in any combination of
// channels when that lowers it; both again until little changes. Every step
// is taken only when its exact cost change is negative.

#include <cstdint>
#include <functional>

namespace tsl {

class TSLImage;

struct EyeSearchSettings {
    // The screen's line tables, and whether its two fields share one bitmap.
    const int8_t* pct = nullptr;
    const uint16_t* dpt = nullptr;
    bool shared_bitmap = false;
    double samples_per_degree = 16.0;
    // The weight of the flicker term against the picture's error.
    double flicker_weight = 0.3;
    // The weight of each pixel's own hue error, seen up close: the squared
    // distance in the a*b* plane between the pixel's shown colour and the
    // flat colour around it in the source. It counts where the source is
    // flat, where a dither of far hues that blends right from a distance
    // shows up close as coloured specks; not where the source varies.
    double hue_weight = 0.0;
    // The weight of each pixel's own colour error where the source is busy:
    // the squared CIELAB distance between what the pixel shows and its own
    // source colour, as the eye sees single pixels from very close. Where
    // the eye's blur lets a texture be rebuilt from blotches of far colours
    // that average right, this keeps its threads and edges in place.
    double detail_weight = 0.03;
    // The weight of the same error and flicker seen from half as far (half
    // the samples a degree), where the eye blurs less: fine detail, and
    // dithers of far colours that blend from afar, show there. A tenth takes
    // most of the noise a closer look sees for about as much S-CIELAB from
    // afar.
    double close_weight = 0.1;
    // Pixel passes at first, then rounds of entry moves, each followed by
    // pixel passes. Stops early when a pixel pass changes little.
    struct Schedule {
        int pixel_passes_before_moves;
        int entry_rounds;
        int pixel_passes_after_moves;
    };
    // With two bitmaps a pixel tries pairs of registers and both fields'
    // entries move, which makes every pass about three times as long: the
    // shorter schedule keeps the search's time.
    Schedule one_bitmap{2, 4, 1};
    Schedule two_bitmaps{2, 1, 1};
    // How many levels an entry may move in each channel at once.
    int entry_move_reach = 1;
    // A pixel pass that changes fewer than this share of the pixels ends the search.
    double settled_share = 0.005;
    // Told how far the search is (0 to 1) after each pass, when set; and
    // asked before each pass whether to stop where it is.
    std::function<void(double)> progress;
    std::function<bool()> stop_requested;
};

// The hue term's weight at ST depth, chosen on pictures looked at up close:
// it takes most specks out of flat parts for a little more S-CIELAB from afar.
inline constexpr double hue_weight_at_st_depth = 0.05;

struct EyeSearchReport {
    double first_cost = 0.0;
    double last_cost = 0.0;
    int pixel_passes = 0;
    int64_t pixel_changes = 0;
    int64_t entry_moves = 0;
};

// Works on the chunky and palette buffers of `image` (palette colour words,
// before packing) and its sanitised source.
EyeSearchReport search_for_the_eye(TSLImage& image, const EyeSearchSettings& settings);

}  // namespace tsl
