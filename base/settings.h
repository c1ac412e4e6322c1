#pragma once
// The record of everything that governs a run: the defaults, what the
// command line and a PCT profile row set, the tables in use and the task
// list. A program owns one, fills it from its command line and hands it to
// each conversion, which only reads it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/conversion_kinds.h"

namespace tsl {

struct ConversionTask {
    std::string source_path;
    std::string output_path;
};

// The most tasks converted side by side (-j).
inline constexpr int32_t max_jobs = 256;

struct ConversionSettings {
    bool verbose = false;
    bool quiet = false;
    bool diagnostics = false;
    bool wait_key = false;
    int32_t colour_depth = 4;
    int32_t xsize = 320;
    int32_t ysize = 200;
    int32_t fields = 2;
    int32_t ncolours = 16;
    int32_t npalettes = 3;
    int32_t nskips = 2;
    int32_t firstline = 1;
    float dither_level = 1.0f;
    float error_level = 0.999f;
    int32_t error_iters = 1;
    float pfm_gamma = 1.0f;
    float pfm_influence = 0.99999f;
    int32_t nn_depth = 10;
    float nn_breadth = 0.1f;
    float nn_rate = 0.0025f;
    Method method = Method::scan_subdivision_refined;
    InterlaceType lace_type = InterlaceType::checkerboard;
    DitherType dither_type = DitherType::none;
    ErrorFeedback error_type = ErrorFeedback::neighbours;
    StorageFormat storage = storage_compressed;
    SpatialKernel spatialerr_type = SpatialKernel::stucki;
    FieldMode fieldmode = FieldMode::own_bitmaps;
    int32_t jobs = 1;  // tasks converted side by side; 0: one a processor core
    // Method 7's viewing geometry: samples per degree of visual angle.
    float samples_per_degree = 16.0f;
    // Whether -et and -el were given: method 7 brings its own error feedback otherwise.
    bool error_type_given = false;
    bool error_level_given = false;
    // Whether -dt and -dl were given: method 7 brings its own input dither otherwise.
    bool dither_type_given = false;
    bool dither_level_given = false;
    // Framing and tone of the loaded picture (all off by default): how it
    // fills the screen, a crop in source pixels, and tone adjustments.
    Fit fit_mode = Fit::stretch;
    bool crop_given = false;
    int32_t crop_width = 0;
    int32_t crop_height = 0;
    int32_t crop_x = 0;
    int32_t crop_y = 0;
    float brightness = 0.0f;  // -1 to 1, added
    float contrast = 0.0f;    // -1 to 1: the spread around mid grey times 1 + contrast
    float saturation = 1.0f;  // 0 to 2: the spread around the pixel's grey times saturation
    float gamma = 1.0f;       // 0.2 to 5: each channel v becomes v ^ (1 / gamma)
    std::string pfm_source;
    std::string pct_source;
    std::string dpt_source;
    // A built-in display mode (--timing): its name, which gives the picture
    // size, the palette layout and the PCT and DPT; empty for none.
    std::string timing;
    // Where --write-tables puts the timing's PCT and DPT as CSV files.
    std::string tables_dir;
    // Tables read from files; the *_table pointers name the table in use,
    // which may also be one of the built-in constant tables, or none.
    std::unique_ptr<int8_t[]> pct_storage;
    const int8_t* pct_table = nullptr;
    std::unique_ptr<uint16_t[]> dpt_storage;
    const uint16_t* dpt_table = nullptr;
    std::vector<ConversionTask> tasks;
};

}  // namespace tsl
