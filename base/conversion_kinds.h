#pragma once
// The choices a conversion's settings select by number: each family's
// values named once. A value the command line accepts but no name holds
// (an interlace type of 5, say) stays what it is, and the code that makes
// the unit falls back to its fixed choice for it.

#include <cstdint>

namespace tsl {

// How each line's palette colours are chosen and its pixels given registers.
enum class Method : int32_t {
    simple = 0,
    scan_subdivision = 1,
    random_sampling = 2,
    bin_balancer = 3,
    scan_subdivision_refined = 4,
    self_organising_map = 5,
    bin_balancer_high = 6,
    for_the_eye = 7,  // refined palettes, then the screen rearranged for the eye
};

// How the two fields are pushed to neighbouring levels.
enum class InterlaceType : int32_t {
    none = 0,
    alternate_lines = 1,
    alternate_columns = 2,
    checkerboard = 3,
    random = 4,
    no_unit = 6,  // no interlace unit at all (one field)
};

enum class DitherType : int32_t {
    none = 0,
    random = 1,
    stipple = 2,
    coloured_random = 3,
    tiny = 4,
    bayer4 = 5,
    meshed = 6,
    panmagic = 7,
    bayer8 = 8,
};

// Where each pixel's error goes.
enum class ErrorFeedback : int32_t {
    none = 0,
    other_field = 1,
    neighbours = 2,
};

// The kernel that spreads the error over the neighbours.
enum class SpatialKernel : int32_t {
    floyd_steinberg = 0,
    jarvis_judice_ninke = 1,
    zhigang_fan = 2,
    shiau_fan_1 = 3,
    shiau_fan_2 = 4,
    stucki = 5,
    burkes = 6,
    sierra = 7,
    atkinson = 8,
};

// What the two fields of a screen share.
enum class FieldMode : int32_t {
    own_bitmaps = 0,
    shared_bitmap = 1,  // one bitmap shown with two palettes derived from one deeper palette
    shared_palette = 2,
};

// How a picture of another shape meets the screen.
enum class Fit : int32_t { stretch = 0, fit = 1, fill = 2 };

// The picture file's storage formats, as its flags byte codes them.
enum StorageFormat : int32_t {
    storage_compressed = 0,
    storage_compressed_alt = 1,  // identical to 0 but for the code in the flags
    storage_raw = 2,
    storage_raw_headerless = 3,
    storage_header_only = 4,
};

// The kind of file a conversion writes: our own picture file, or Spectrum
// 512's uncompressed (.SPU) or compressed (.SPC) one.
enum class PictureContainer : int32_t { tsl = 0, spu = 1, spc = 2 };

}  // namespace tsl
