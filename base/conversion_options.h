#pragma once
// What one conversion reads, in typed groups: the screen and its line
// tables, the framing and tone of the source, the reduction, the file's
// format, and whether to write diagnostics. A program fills it (tsl5 from
// its command line, through ConversionSettings) and hands it to each
// conversion, which only reads it.

#include <cstdint>
#include <string>

#include "base/conversion_kinds.h"

namespace tsl {

// The screen: its size, fields and native depth, its palettes, and the line
// tables that say which palette each register shows at each column.
struct ScreenLayout {
    int32_t xsize = 320;
    int32_t ysize = 200;
    int32_t fields = 2;
    int32_t colour_depth = 4;
    int32_t ncolours = 16;
    int32_t npalettes = 3;
    int32_t nskips = 2;
    int32_t firstline = 1;
    FieldMode fieldmode = FieldMode::own_bitmaps;
    // The PCT and DPT in use: built-in constant tables, or tables the
    // program read and keeps; none for no PCT (nothing is reduced) or no masks.
    const int8_t* pct_table = nullptr;
    const uint16_t* dpt_table = nullptr;
};

// How the loaded picture is framed and toned (all off by default).
struct Framing {
    Fit fit_mode = Fit::stretch;
    bool crop_given = false;  // a crop in source pixels
    int32_t crop_width = 0;
    int32_t crop_height = 0;
    int32_t crop_x = 0;
    int32_t crop_y = 0;
    float brightness = 0.0f;  // -1 to 1, added
    float contrast = 0.0f;    // -1 to 1: the spread around mid grey times 1 + contrast
    float saturation = 1.0f;  // 0 to 2: the spread around the pixel's grey times saturation
    float gamma = 1.0f;       // 0.2 to 5: each channel v becomes v ^ (1 / gamma)
};

// How the colours are chosen: the method and the units that help it.
struct Reduction {
    Method method = Method::scan_subdivision_refined;
    InterlaceType lace_type = InterlaceType::checkerboard;
    DitherType dither_type = DitherType::none;
    float dither_level = 1.0f;
    ErrorFeedback error_type = ErrorFeedback::neighbours;
    float error_level = 0.999f;
    int32_t error_iters = 1;
    SpatialKernel spatialerr_type = SpatialKernel::stucki;
    float pfm_gamma = 1.0f;
    float pfm_influence = 0.99999f;
    std::string pfm_source;  // a mask picture instead of the internal mask
    int32_t nn_depth = 10;
    float nn_breadth = 0.1f;
    float nn_rate = 0.0025f;
    // Method 7's viewing geometry: samples per degree of visual angle.
    float samples_per_degree = 16.0f;
};

struct OutputFormat {
    StorageFormat storage = storage_compressed;
    PictureContainer container = PictureContainer::tsl;
};

struct ConversionOptions {
    ScreenLayout layout;
    Framing framing;
    Reduction reduction;
    OutputFormat output;
    // Diagnostic pictures in the current folder and error figures on the log.
    bool diagnostics = false;
    // A source picture of more pixels than this many millions is refused,
    // from its header where the image library can read one alone.
    int32_t max_megapixels = 256;
};

// The highest limit a program may set: a picture this large already takes
// gigabytes to decode.
constexpr int32_t max_megapixels_limit = 4096;

}  // namespace tsl
