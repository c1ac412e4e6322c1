/*
 * Diffuses each pixel's colour error onto pixels the scan has yet to reach, using a weight table
 * chosen by the subclass. The constructor turns the table into a list of non-zero taps and into
 * flat weight rows for both scan directions. Recording an error adds weighted shares into the
 * shared spatial plane, by whole rows inside the picture and tap by tap near its sides.
 * remap_error later reads the sum gathered at a pixel, so pixels have to be read and recorded in
 * scan order.
 */
#include "units/error_unit.h"

namespace tsl {

namespace {

// Each weight is the nearest float to weight / divisor.
constexpr float w(int weight, int divisor) { return static_cast<float>(weight) / static_cast<float>(divisor); }

// Tables are read row by row, the first row being the pixel's own and the middle column its own
// column. Here 7/16 goes to the next pixel, and 3/16, 5/16 and 1/16 go to the row below. Entries
// for the pixel itself and those already scanned are zero.
constexpr float floyd_weights[] = {
    0,        0,        w(7, 16),  //
    w(3, 16), w(5, 16), w(1, 16),
};
constexpr float jajuni_weights[] = {
    0,        0,        0,        w(7, 48), w(5, 48),  //
    w(3, 48), w(5, 48), w(7, 48), w(5, 48), w(3, 48),  //
    w(1, 48), w(3, 48), w(5, 48), w(3, 48), w(1, 48),
};
constexpr float zhigang_weights[] = {
    0,        0,        0,        w(7, 16), 0,  //
    w(1, 16), w(3, 16), w(5, 16), 0,        0,
};
constexpr float shiau1_weights[] = {
    0,       0,       0,       w(4, 8), 0,  //
    w(1, 8), w(1, 8), w(2, 8), 0,       0,
};
// Seven columns put the middle at index 3, so the lower row reaches three columns back and none
// ahead.
constexpr float shiau2_weights[] = {
    0,        0,        0,        0,        w(8, 16), 0, 0,  //
    w(1, 16), w(1, 16), w(2, 16), w(4, 16), 0,        0, 0,
};
constexpr float stucki_weights[] = {
    0,        0,        0,        w(8, 42), w(4, 42),  //
    w(2, 42), w(4, 42), w(8, 42), w(4, 42), w(2, 42),  //
    w(1, 42), w(2, 42), w(4, 42), w(2, 42), w(1, 42),
};
constexpr float burkes_weights[] = {
    0,        0,        0,        w(8, 32), w(4, 32),  //
    w(2, 32), w(4, 32), w(8, 32), w(4, 32), w(2, 32),
};
constexpr float sierra_weights[] = {
    0,        0,        0,        w(5, 32), w(3, 32),  //
    w(2, 32), w(4, 32), w(5, 32), w(4, 32), w(2, 32),  //
    0,        w(2, 32), w(3, 32), w(2, 32), 0,
};
// Sums to 6/8: a quarter of every error is dropped.
constexpr float atkinson_weights[] = {
    0, 0,       0,       w(1, 8), w(1, 8),  //
    0, w(1, 8), w(1, 8), w(1, 8), 0,        //
    0, 0,       w(1, 8), 0,       0,
};

}  // namespace

// The gain shares the feedback among the fields: a level of 1 with 2 fields returns half of the
// gathered error in each.
ErrorUnit_SPATIAL::ErrorUnit_SPATIAL(int16_t field_count, int16_t width, int16_t height, float feedback_level,
                                     const DiffusionKernel& kernel)
    : ErrorUnit(field_count, width, height, feedback_level),
      kernel_width(kernel.width),
      kernel_height(kernel.height),
      kernel(kernel.weights),
      gain(feedback_level / static_cast<float>(field_count)) {
    // The scan goes top to bottom and a pixel's error reaches the kernel's
    // rows only: the plane keeps just those.
    spatial_plane = std::make_unique<ErrorPlane>(width, height, kernel_height);
    const int half = kernel_width / 2;
    for (int r = 0; r < kernel_height; ++r) {
        for (int i = 0; i < kernel_width; ++i) {
            const float weight = this->kernel[r * kernel_width + i];
            // Column offsets are relative to the middle, so a 3-wide kernel gives -1, 0 and 1.
            if (weight != 0.0f) taps_.push_back(Tap{i - half, r, weight});
            // Each weight is stored three times to line up with the red, green and blue floats of
            // a cell. The first Floyd row is 0, 0, 7/16 rightward and 7/16, 0, 0 leftward, before
            // that tripling.
            for (int channel = 0; channel < 3; ++channel) {
                rightward_weights_.push_back(weight);
                leftward_weights_.push_back(this->kernel[r * kernel_width + kernel_width - 1 - i]);
            }
        }
    }
}

// Spreads the error onto the neighbours ahead of the scan; on a row scanned
// right to left the kernel is mirrored. Cells outside the image are skipped.
void ErrorUnit_SPATIAL::record_at_side(int16_t x, int16_t y, float red, float green, float blue) {
    // Shares that fall outside are lost, not handed to other neighbours: at the last column of a
    // rightward Floyd row, 7/16 and 1/16 go and 8/16 stays. Row offsets start at 0, so only the
    // bottom edge needs a test.
    for (const Tap& tap : taps_) {
        const int row = y + tap.row_offset;
        const int column = x + tap.column_offset * direction;
        if (row >= height || column < 0 || column >= width) continue;
        float* cell = spatial_plane->cell(column, row);
        cell[0] = cell[0] + red * tap.weight;
        cell[1] = cell[1] + green * tap.weight;
        cell[2] = cell[2] + blue * tap.weight;
    }
}

void ErrorUnit_SPATIAL::record_remap_error(int16_t x, int16_t y, float red, float green, float blue) {
    constexpr int widest_kernel = 7;
    const int half = kernel_width / 2;
    // Whole rows may be added only if the kernel's full width fits in the picture; a 5-wide kernel
    // needs x from 2 to width - 3. The width test also keeps the error array below within its
    // bounds.
    if (x < half || x + half >= width || kernel_width > widest_kernel) {
        record_at_side(x, y, red, green, blue);
        return;
    }
    // A zero weight adds a zero, which leaves a cell as it is (no cell holds
    // a negative zero), so whole kernel rows can be added.
    const int run = kernel_width * 3;
    float error[widest_kernel * 3];
    for (int i = 0; i < run; i += 3) {
        error[i] = red;
        error[i + 1] = green;
        error[i + 2] = blue;
    }
    const float* weights = direction > 0 ? rightward_weights_.data() : leftward_weights_.data();
    // Kernel rows below the picture are dropped, and the weights move on by one kernel row each
    // time.
    for (int r = 0; r < kernel_height && y + r < height; ++r, weights += run) {
        float* cells = spatial_plane->cell(x - half, y + r);
        for (int i = 0; i < run; ++i) cells[i] = cells[i] + error[i] * weights[i];
    }
}

// Recording a pixel leaves its own cell unchanged, since the middle weight of the first row is
// zero; what is read here came from pixels recorded earlier.
void ErrorUnit_SPATIAL::remap_error(int16_t x, int16_t y, float& red, float& green, float& blue) {
    const float* cell = spatial_plane->cell(x, y);
    red = cell[0] * gain;
    green = cell[1] * gain;
    blue = cell[2] * gain;
}

// The assertion stops the build when a table's length differs from its stated width times height,
// which would otherwise shift the rows or read past the end. It needs the array itself, as sizeof
// a pointer would not give the length.
#define TSL_SPATIAL_ERROR_KERNEL(name, kw, kh, weights)                                                     \
    name::name(int16_t field_count, int16_t width, int16_t height, float feedback_level)                    \
        : ErrorUnit_SPATIAL(field_count, width, height, feedback_level, DiffusionKernel{kw, kh, weights}) { \
        static_assert(sizeof(weights) / sizeof(float) == (kw) * (kh));                                      \
    }

TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_FLOYD, 3, 2, floyd_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_JAJUNI, 5, 3, jajuni_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_ZHIGANG, 5, 2, zhigang_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_SHIAU1, 5, 2, shiau1_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_SHIAU2, 7, 2, shiau2_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_STUCKI, 5, 3, stucki_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_BURKES, 5, 2, burkes_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_SIERRA, 5, 3, sierra_weights)
TSL_SPATIAL_ERROR_KERNEL(ErrorUnit_SPATIAL_ATKINSON, 5, 3, atkinson_weights)

#undef TSL_SPATIAL_ERROR_KERNEL

}  // namespace tsl
