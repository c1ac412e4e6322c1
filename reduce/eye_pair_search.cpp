// The pixel search with two bitmaps: a pixel tries pairs of registers, one
// in each field. The pairs are gathered with their flicker's change, then
// the error's change of all of them is worked out side by side.

#include "reduce/eye_search_state.h"

namespace tsl {

std::pair<int, int> EyeSearch::best_pair(int x, int row, int reg0, int reg1, const PixelSlopes& slopes, float own_now,
                                         int part) {
    const size_t at = pixel(x, row);
    // what each field's registers show here, alone and as levels
    ShownLevels3 levels0[16], levels1[16];
    Vector3 alone0[16], alone1[16];
    unsigned usable0 = 0, usable1 = 0;
    // near[c][v + 1]: the field 1 registers whose channel c lies within one level of v
    uint16_t near[3][18] = {};
    for (int reg = 0; reg < 16; ++reg) {
        if (usable(x, reg, 0, row)) {
            levels0[reg] = levels_[0][entry(x, row, reg)];
            alone0[reg] = shown_.alone(levels0[reg]);
            usable0 |= 1u << reg;
        }
        if (usable(x, reg, 1, row)) {
            const ShownLevels3& l = levels_[1][entry(x, row, reg)];
            levels1[reg] = l;
            alone1[reg] = shown_.alone(l);
            usable1 |= 1u << reg;
            const uint8_t channel_levels[3] = {l.red, l.green, l.blue};
            for (int c = 0; c < 3; ++c) {
                for (int v = channel_levels[c]; v <= channel_levels[c] + 2; ++v) near[c][v] |= static_cast<uint16_t>(1u << reg);
            }
        }
    }
    // either field alone, or both to a pair whose levels lie within one
    // step of each other (a pair further apart flickers)
    PairCandidates& tried = pair_candidates_[part];
    tried.count = 0;
    for (int a = 0; a < 16; ++a) {
        if (((usable0 >> a) & 1u) == 0) continue;
        const ShownLevels3& la = levels0[a];
        unsigned pairs = usable1;
        if (a != reg0) pairs = (near[0][la.red + 1] & near[1][la.green + 1] & near[2][la.blue + 1]) | (usable1 & (1u << reg1));
        for (; pairs != 0; pairs &= pairs - 1) {
            const int b = __builtin_ctz(pairs);
            if (a == reg0 && b == reg1) continue;
            const Vector3 shown = shown_.blended(la, levels1[b]);
            const int i = tried.count++;
            tried.reg0[i] = static_cast<uint8_t>(a), tried.reg1[i] = static_cast<uint8_t>(b);
            for (int c = 0; c < 3; ++c) tried.shown[c][i] = shown[c];
            tried.flicker[i] =
                FilteredError::change(slopes.gf, slopes.hf, minus(minus(alone0[a], alone1[b]), fields_now_[at]));
        }
    }
    const Vector3 now = shown_now_[at];
    for (int i = 0; i < tried.count; ++i) {
        const Vector3 d{tried.shown[0][i] - now[0], tried.shown[1][i] - now[1], tried.shown[2][i] - now[2]};
        tried.gain[i] = FilteredError::change(slopes.g, slopes.h, d) + tried.flicker[i];
    }
    if (weighs_own_terms()) {
        for (int i = 0; i < tried.count; ++i) {
            tried.gain[i] += own_term(at, Vector3{tried.shown[0][i], tried.shown[1][i], tried.shown[2][i]}) - own_now;
        }
    }
    float best = -least_gain;
    int best0 = reg0, best1 = reg1;
    for (int i = 0; i < tried.count; ++i) {
        if (tried.gain[i] < best) best = tried.gain[i], best0 = tried.reg0[i], best1 = tried.reg1[i];
    }
    return {best0, best1};
}

}  // namespace tsl
