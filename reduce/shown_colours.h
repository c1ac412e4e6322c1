#pragma once
// What the machine shows for the palette words of a conversion, as the
// viewer renders it: each field's channel levels (ST or STE, after packing
// and, with a shared bitmap, after the split into two palettes) and the
// opponent colour of a field alone or of two fields blended by the eye.

#include <array>
#include <cstdint>

#include "reduce/filtered_error.h"

namespace tsl {

// One shown colour: a level per channel, 0 .. max_level().
struct ShownLevels3 {
    uint8_t red, green, blue;
    bool operator==(const ShownLevels3&) const = default;
};

class ShownColours {
public:
    // `depth`: the reduction's native depth; with a shared bitmap it is one
    // more than the machine's.
    ShownColours(int depth, bool shared_bitmap, int field_count);

    // Fields the eye blends: 2 for two fields or a shared bitmap.
    int displayed_fields() const { return displayed_fields_; }
    bool shared_bitmap() const { return shared_bitmap_; }
    int max_level() const { return st_levels_ ? 7 : 15; }

    // The levels field `field` shows for `word` on `line` (with a shared
    // bitmap both fields come from the one word).
    ShownLevels3 field_levels(uint16_t word, int field, int line) const;

    // The opponent colour the viewer gives a field shown alone, and two
    // fields blended.
    Vector3 alone(const ShownLevels3& c) const {
        const Vector3 &r = alone_[0][c.red], &g = alone_[1][c.green], &b = alone_[2][c.blue];
        return Vector3{r[0] + g[0] + b[0], r[1] + g[1] + b[1], r[2] + g[2] + b[2]};
    }
    Vector3 blended(const ShownLevels3& a, const ShownLevels3& b) const {
        const Vector3 &r = blended_[0][a.red][b.red], &g = blended_[1][a.green][b.green],
                      &bl = blended_[2][a.blue][b.blue];
        return Vector3{r[0] + g[0] + bl[0], r[1] + g[1] + bl[1], r[2] + g[2] + bl[2]};
    }

    // How far a palette word's channel moves for one step of what it shows,
    // and the largest channel value of the native depth.
    int native_step() const { return native_step_; }
    int native_max() const { return (1 << depth_) - 1; }

private:
    int depth_;
    bool shared_bitmap_;
    bool st_levels_;
    int displayed_fields_;
    int native_step_;
    // opponent contribution of each channel's byte: [channel][level]
    std::array<std::array<Vector3, 16>, 3> alone_;
    // and of each blended pair of levels: [channel][level a][level b]
    std::array<std::array<std::array<Vector3, 16>, 16>, 3> blended_;
};

}  // namespace tsl
