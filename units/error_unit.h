#pragma once
// Error feedback: the quantisation error of each pixel (wanted minus chosen,
// per channel) is handed back and added to other pixels' wanted colours,
// either diffused inside one field or carried from one field to the other.

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace tsl {

// One error triple per pixel, row-major, all zero when made. A plane may
// keep only a window of rows: a row then reads as zero until first written,
// and the rows must be used top to bottom, since a row's storage goes to a
// row further down once the window has moved past it.
class ErrorPlane {
public:
    ErrorPlane(int width, int height) : ErrorPlane(width, height, height) {}
    ErrorPlane(int width, int height, int rows_kept);
    float* cell(int x, int y) { return row(y) + static_cast<size_t>(x) * 3; }
    const float* cell(int x, int y) const { return row(y) + static_cast<size_t>(x) * 3; }
    void clear();

private:
    float* row(int y) {
        const int slot = y % rows_kept_;
        if (slot_rows_[static_cast<size_t>(slot)] != y) {
            std::fill_n(slot_start(slot), row_floats_, 0.0f);
            slot_rows_[static_cast<size_t>(slot)] = y;
        }
        return slot_start(slot);
    }
    const float* row(int y) const {
        const int slot = y % rows_kept_;
        return slot_rows_[static_cast<size_t>(slot)] == y ? slot_start(slot) : zero_row_.data();
    }
    float* slot_start(int slot) const { return cells_.get() + static_cast<size_t>(slot) * row_floats_; }

    size_t row_floats_;
    int rows_kept_;
    std::unique_ptr<float[]> cells_;
    std::vector<int> slot_rows_;    // the row each slot holds, -1 for none yet
    std::vector<float> zero_row_;   // what a row not yet written reads as
};

class ErrorUnit {
public:
    ErrorUnit(int16_t field_count, int16_t width, int16_t height, float feedback_level);
    virtual ~ErrorUnit();

    virtual void record_remap_error(int16_t x, int16_t y, float red, float green, float blue);
    virtual void sampling_error(int16_t x, int16_t y, float& red, float& green, float& blue);
    virtual void record_sampling_error(int16_t x, int16_t y, float red, float green, float blue);
    virtual void remap_error(int16_t x, int16_t y, float& red, float& green, float& blue);
    // Whether record_sampling_error keeps anything: when it does not, the
    // palette pass need not work out the errors it would hand over.
    virtual bool records_sampling_errors() const { return false; }

    void set_iteration(int16_t iteration, int16_t iterations);
    void set_direction(int16_t direction) { this->direction = direction; }
    // Starts a field pass: ramps the magnitude (the caller may report it),
    // clears the spatial plane.
    void begin_field(int16_t field);

    int16_t field = 0;
    int16_t field_count;
    int16_t width;
    int16_t height;
    int16_t iteration = 0;
    int16_t iterations = 1;
    float feedback_level;
    float magnitude = 1.0f;
    int16_t direction = 1;
    std::unique_ptr<ErrorPlane> field_planes[4];
    std::unique_ptr<ErrorPlane> spatial_plane;
};

// Remembers each field's errors and feeds them, scaled by the ramped
// magnitude, into the other field's palette pass.
class ErrorUnit_FIELD : public ErrorUnit {
public:
    ErrorUnit_FIELD(int16_t field_count, int16_t width, int16_t height, float feedback_level);
    void record_remap_error(int16_t x, int16_t y, float red, float green, float blue) override;
    void sampling_error(int16_t x, int16_t y, float& red, float& green, float& blue) override;
    void record_sampling_error(int16_t x, int16_t y, float red, float green, float blue) override;
    bool records_sampling_errors() const override { return true; }
};

struct DiffusionKernel {
    int32_t width;
    int32_t height;
    const float* weights;  // row-major; row 0 is the current row
};

// Diffuses each remapped pixel's error onto its unvisited neighbours.
class ErrorUnit_SPATIAL : public ErrorUnit {
public:
    ErrorUnit_SPATIAL(int16_t field_count, int16_t width, int16_t height, float feedback_level,
                      const DiffusionKernel& kernel);
    void record_remap_error(int16_t x, int16_t y, float red, float green, float blue) override;
    void remap_error(int16_t x, int16_t y, float& red, float& green, float& blue) override;

    int32_t kernel_width;
    int32_t kernel_height;
    const float* kernel;
    float gain;

private:
    // The kernel's non-zero cells, as offsets from the pixel (a zero weight
    // adds nothing to a cell, so those are left out).
    struct Tap {
        int column_offset;  // before mirroring for the scan direction
        int row_offset;
        float weight;
    };
    std::vector<Tap> taps_;
    // Per kernel row, each weight three times (once a channel), for scans to
    // the right and mirrored for scans to the left: away from the picture's
    // sides a kernel row falls on consecutive cells and is added in one run.
    std::vector<float> rightward_weights_;
    std::vector<float> leftward_weights_;
    void record_at_side(int16_t x, int16_t y, float red, float green, float blue);
};

#define TSL_SPATIAL_ERROR(name)                                                                  \
    class name : public ErrorUnit_SPATIAL {                                                      \
    public:                                                                                      \
        name(int16_t field_count, int16_t width, int16_t height, float feedback_level);          \
    }

TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_FLOYD);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_JAJUNI);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_ZHIGANG);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_SHIAU1);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_SHIAU2);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_STUCKI);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_BURKES);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_SIERRA);
TSL_SPATIAL_ERROR(ErrorUnit_SPATIAL_ATKINSON);

#undef TSL_SPATIAL_ERROR

}  // namespace tsl
