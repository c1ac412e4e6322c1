// The pixel search: every pixel tries the registers it may show at its
// column (with two fields, pairs of registers) and keeps the one that
// lowers the cost most.

#include <cstdint>

#include "reduce/eye_search_state.h"

namespace tsl {

Vector3 EyeSearch::shown_at(int x, int row, int reg0, int reg1) const {
    const ShownLevels3& a = levels_[0][entry(x, row, reg0)];
    if (!flickers()) return shown_.alone(a);
    return shown_.blended(a, levels_[1][entry(x, row, reg1)]);
}

Vector3 EyeSearch::difference_at(int x, int row, int reg0, int reg1) const {
    return minus(shown_.alone(levels_[0][entry(x, row, reg0)]), shown_.alone(levels_[1][entry(x, row, reg1)]));
}

bool EyeSearch::usable(int x, int reg, int bitmap, int row) const {
    if (dpt_ != nullptr && ((dpt_[x] >> reg) & 1u) != 0) return false;
    return (palette_[bitmap][entry(x, row, reg)] & defined_flag) != 0;
}

int EyeSearch::pixel_pass() {
    changes_[0] = changes_[1] = 0;
    run_bands([&](int first, int end, int part) {
        for (int row = first; row < end; ++row) {
            for (int x = 0; x < width_; ++x) changes_[part] += visit(x, row) ? 1 : 0;
        }
    });
    ++pass_;
    return changes_[0] + changes_[1];
}

bool EyeSearch::visit(int x, int row) {
    if (unchanged_since_decided(x, row)) return false;
    const size_t at = pixel(x, row);
    decided_at_[at] = pass_;
    const int reg0 = chunky_[0][chunky_index(x, row)];
    const int reg1 = two_bitmaps() ? chunky_[1][chunky_index(x, row)] : reg0;
    const Vector3 g = error_->gradient(x, row);
    const Symmetric3& h = error_->curvature(x, row);
    Vector3 gf{};
    Symmetric3 hf{};
    if (flickers()) gf = flicker_->gradient(x, row), hf = flicker_->curvature(x, row);
    const float hue_now = weighs_hue() ? hue_term(at, shown_now_[at]) : 0.0f;

    float best = -least_gain;
    int best0 = reg0, best1 = reg1;
    if (!two_bitmaps()) {
        for (int a = 0; a < 16; ++a) {
            if (a == reg0 || !usable(x, a, 0, row)) continue;
            const Vector3 shown = shown_at(x, row, a, a);
            float gain = FilteredError::change(g, h, minus(shown, shown_now_[at]));
            if (weighs_hue()) gain += hue_term(at, shown) - hue_now;
            if (flickers()) gain += FilteredError::change(gf, hf, minus(difference_at(x, row, a, a), fields_now_[at]));
            if (gain < best) best = gain, best0 = a, best1 = a;
        }
    } else {
        // what each field's registers show here, worked out once for the pairs
        struct Candidate {
            ShownLevels3 levels;
            Vector3 alone;
        };
        Candidate field0[16], field1[16];
        unsigned usable0 = 0, usable1 = 0;
        // near[c][v + 1]: the field 1 registers whose channel c lies within
        // one level of v
        uint16_t near[3][18] = {};
        for (int reg = 0; reg < 16; ++reg) {
            if (usable(x, reg, 0, row)) {
                const ShownLevels3& l = levels_[0][entry(x, row, reg)];
                field0[reg] = Candidate{l, shown_.alone(l)};
                usable0 |= 1u << reg;
            }
            if (usable(x, reg, 1, row)) {
                const ShownLevels3& l = levels_[1][entry(x, row, reg)];
                field1[reg] = Candidate{l, shown_.alone(l)};
                usable1 |= 1u << reg;
                const uint8_t channel_levels[3] = {l.red, l.green, l.blue};
                for (int c = 0; c < 3; ++c) {
                    for (int v = channel_levels[c]; v <= channel_levels[c] + 2; ++v) near[c][v] |= static_cast<uint16_t>(1u << reg);
                }
            }
        }
        // either field alone, or both to a pair whose levels lie within one
        // step of each other (a pair further apart flickers)
        for (int a = 0; a < 16; ++a) {
            if (((usable0 >> a) & 1u) == 0) continue;
            const Candidate& ca = field0[a];
            unsigned pairs = usable1;
            if (a != reg0) {
                pairs = (near[0][ca.levels.red + 1] & near[1][ca.levels.green + 1] & near[2][ca.levels.blue + 1]) |
                        (usable1 & (1u << reg1));
            }
            for (; pairs != 0; pairs &= pairs - 1) {
                const int b = __builtin_ctz(pairs);
                if (a == reg0 && b == reg1) continue;
                const Candidate& cb = field1[b];
                const Vector3 shown = shown_.blended(ca.levels, cb.levels);
                float gain = FilteredError::change(g, h, minus(shown, shown_now_[at])) +
                             FilteredError::change(gf, hf, minus(minus(ca.alone, cb.alone), fields_now_[at]));
                if (weighs_hue()) gain += hue_term(at, shown) - hue_now;
                if (gain < best) best = gain, best0 = a, best1 = b;
            }
        }
    }
    if (best0 == reg0 && best1 == reg1) return false;
    change_pixel(x, row, best0, best1);
    return true;
}

void EyeSearch::change_pixel(int x, int row, int reg0, int reg1) {
    const size_t at = pixel(x, row);
    const Vector3 shown = shown_at(x, row, reg0, reg1);
    error_->add(x, row, minus(shown, shown_now_[at]));
    shown_now_[at] = shown;
    if (flickers()) {
        const Vector3 difference = difference_at(x, row, reg0, reg1);
        flicker_->add(x, row, minus(difference, fields_now_[at]));
        fields_now_[at] = difference;
    }
    chunky_[0][chunky_index(x, row)] = static_cast<uint8_t>(reg0);
    if (two_bitmaps()) chunky_[1][chunky_index(x, row)] = static_cast<uint8_t>(reg1);
    mark_reach(x, row, pass_);
}

}  // namespace tsl
