/*
 * Stores per-pixel colour errors as rows of floats and gives the base error unit, whose recording
 * hooks do nothing and whose reading hooks return zero unless a subclass overrides them.
 * set_iteration has to run before begin_field, which works out the magnitude from both and zeroes
 * the spatial plane if there is one.
 */
#include <algorithm>
#include <cstdio>

#include "units/error_unit.h"

namespace tsl {

// The kept rows are held between 1 and the height: 3 asked for a height of 2 keeps 2, and a height
// of 0 still keeps one.
ErrorPlane::ErrorPlane(int width, int height, int rows_kept)
    : row_floats_(static_cast<size_t>(width) * 3),
      rows_kept_(std::clamp(rows_kept, 1, std::max(height, 1))),
      cells_(new float[row_floats_ * static_cast<size_t>(rows_kept_)]()),
      slot_rows_(static_cast<size_t>(rows_kept_)),
      zero_row_(row_floats_, 0.0f) {
    for (int slot = 0; slot < rows_kept_; ++slot) slot_rows_[static_cast<size_t>(slot)] = slot;
}

void ErrorPlane::clear() {
    std::fill_n(cells_.get(), row_floats_ * static_cast<size_t>(rows_kept_), 0.0f);
    for (int slot = 0; slot < rows_kept_; ++slot) slot_rows_[static_cast<size_t>(slot)] = slot;
}

ErrorUnit::ErrorUnit(int16_t field_count, int16_t width, int16_t height, float feedback_level)
    : field_count(field_count), width(width), height(height), feedback_level(feedback_level) {}

ErrorUnit::~ErrorUnit() = default;

void ErrorUnit::record_remap_error(int16_t, int16_t, float, float, float) {}

void ErrorUnit::sampling_error(int16_t, int16_t, float& red, float& green, float& blue) {
    red = green = blue = 0.0f;
}

void ErrorUnit::record_sampling_error(int16_t, int16_t, float, float, float) {}

void ErrorUnit::remap_error(int16_t, int16_t, float& red, float& green, float& blue) { red = green = blue = 0.0f; }

void ErrorUnit::set_iteration(int16_t iteration, int16_t iterations) {
    this->iteration = iteration;
    this->iterations = iterations;
}

void ErrorUnit::begin_field(int16_t field) {
    this->field = field;
    // Over a whole conversion the magnitude ramps from 0 at the first field
    // pass to the feedback level at the last.
    const int passes = iterations * field_count;
    // A single pass would divide by zero in the ramp, so it takes the full level.
    if (passes <= 1) {
        magnitude = feedback_level;
    } else {
        // With 2 iterations of 2 fields, iteration 1 and field 0 make pass 2 of 0 to 3, at 2/3 of
        // the level.
        const int pass = iteration * field_count + field;
        magnitude = (feedback_level * static_cast<float>(pass)) / static_cast<float>(passes - 1);
    }
    if (spatial_plane) spatial_plane->clear();
}

}  // namespace tsl
