// The pixel search: every pixel tries the registers it may show at its
// column (with two fields, pairs of registers) and keeps the one that
// lowers the cost most.

#include <cstdint>

#include "reduce/eye_search_state.h"

namespace tsl {

// Reads the levels kept for each palette word, so levels_ must be brought up to date whenever a
// word changes. Without flicker reg1 is ignored; with one bitmap callers pass the same register
// twice.
Vector3 EyeSearch::shown_at(int x, int row, int reg0, int reg1) const {
    const ShownLevels3& a = levels_[0][entry(x, row, reg0)];
    if (!flickers()) return shown_.alone(a);
    return shown_.blended(a, levels_[1][entry(x, row, reg1)]);
}

Vector3 EyeSearch::difference_at(int x, int row, int reg0, int reg1) const {
    return minus(shown_.alone(levels_[0][entry(x, row, reg0)]), shown_.alone(levels_[1][entry(x, row, reg1)]));
}

// A set bit `reg` in dpt_[x] bars that register at column x, on every row; a null dpt_ bars none.
// The palette word behind the register must also carry defined_flag.
bool EyeSearch::usable(int x, int reg, int bitmap, int row) const {
    if (dpt_ != nullptr && ((dpt_[x] >> reg) & 1u) != 0) return false;
    return (palette_[bitmap][entry(x, row, reg)] & defined_flag) != 0;
}

int EyeSearch::pixel_pass() {
    // One counter per part, so bands worked on side by side never write the same one.
    changes_[0] = changes_[1] = 0;
    run_bands([&](int first, int end, int part) {
        for (int row = first; row < end; ++row) {
            for (int x = 0; x < width_; ++x) changes_[part] += visit(x, row, part) ? 1 : 0;
        }
    });
    ++pass_;
    return changes_[0] + changes_[1];
}

bool EyeSearch::visit(int x, int row, int part) {
    if (unchanged_since_decided(x, row)) return false;
    const size_t at = pixel(x, row);
    // Stamped even when the pixel then keeps its register. If it does change, mark_reach puts the
    // same pass number on its tile: a pixel decided and changed in pass 4 finds 4 >= 4 in pass 5
    // and is tried again.
    decided_at_[at] = pass_;
    const int reg0 = chunky_[0][chunky_index(x, row)];
    const int reg1 = two_bitmaps() ? chunky_[1][chunky_index(x, row)] : reg0;
    // a change's cost is quadratic in it, so the far and close terms' slopes add up
    Vector3 g{}, gf{};
    Symmetric3 h{}, hf{};
    for_each_error([&](FilteredError& error, FilteredError* flicker) {
        add_to(g, error.gradient(x, row));
        add_to(h, error.curvature(x, row));
        if (flicker != nullptr) add_to(gf, flicker->gradient(x, row)), add_to(hf, flicker->curvature(x, row));
    });
    const float own_now = weighs_own_terms() ? own_term(at, shown_now_[at]) : 0.0f;

    // Gains are changes in cost, so lower is better. A candidate has to come in below -least_gain,
    // and on a tie the lower register stays.
    float best = -least_gain;
    int best0 = reg0, best1 = reg1;
    if (!two_bitmaps()) {
        for (int a = 0; a < 16; ++a) {
            if (a == reg0 || !usable(x, a, 0, row)) continue;
            const Vector3 shown = shown_at(x, row, a, a);
            float gain = FilteredError::change(g, h, minus(shown, shown_now_[at]));
            if (weighs_own_terms()) gain += own_term(at, shown) - own_now;
            if (flickers()) gain += FilteredError::change(gf, hf, minus(difference_at(x, row, a, a), fields_now_[at]));
            if (gain < best) best = gain, best0 = a, best1 = a;
        }
    } else {
        const auto [a, b] = best_pair(x, row, reg0, reg1, PixelSlopes{g, h, gf, hf}, own_now, part);
        best0 = a, best1 = b;
    }
    if (best0 == reg0 && best1 == reg1) return false;
    change_pixel(x, row, best0, best1);
    return true;
}

void EyeSearch::change_pixel(int x, int row, int reg0, int reg1) {
    const size_t at = pixel(x, row);
    const Vector3 shown = shown_at(x, row, reg0, reg1);
    const Vector3 difference = flickers() ? difference_at(x, row, reg0, reg1) : Vector3{};
    // The kept errors take the step from the old colour to the new one, so this must run before
    // shown_now_ and fields_now_ are overwritten; afterwards the step would be zero and the errors
    // would no longer match the picture.
    for_each_error([&](FilteredError& error, FilteredError* flicker) {
        error.add(x, row, minus(shown, shown_now_[at]));
        if (flicker != nullptr) flicker->add(x, row, minus(difference, fields_now_[at]));
    });
    shown_now_[at] = shown;
    if (flickers()) fields_now_[at] = difference;
    chunky_[0][chunky_index(x, row)] = static_cast<uint8_t>(reg0);
    if (two_bitmaps()) chunky_[1][chunky_index(x, row)] = static_cast<uint8_t>(reg1);
    mark_reach(x, row, pass_);
}

}  // namespace tsl
