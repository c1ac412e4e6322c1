#include "units/error_unit.h"

namespace tsl {

ErrorUnit_FIELD::ErrorUnit_FIELD(int16_t field_count, int16_t width, int16_t height, float feedback_level)
    : ErrorUnit(field_count, width, height, feedback_level) {
    for (int f = 0; f < field_count; ++f) field_planes[f] = std::make_unique<ErrorPlane>(width, height);
}

void ErrorUnit_FIELD::record_remap_error(int16_t x, int16_t y, float red, float green, float blue) {
    float* cell = field_planes[field % field_count]->cell(x, y);
    cell[0] = red;
    cell[1] = green;
    cell[2] = blue;
}

void ErrorUnit_FIELD::record_sampling_error(int16_t x, int16_t y, float red, float green, float blue) {
    record_remap_error(x, y, red, green, blue);
}

// The other field's last errors (with one field: this field's errors of the
// previous iteration), scaled by the ramped magnitude.
void ErrorUnit_FIELD::sampling_error(int16_t x, int16_t y, float& red, float& green, float& blue) {
    const float* cell = field_planes[(field + 1) % field_count]->cell(x, y);
    red = cell[0] * magnitude;
    green = cell[1] * magnitude;
    blue = cell[2] * magnitude;
}

}  // namespace tsl
