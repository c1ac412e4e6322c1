// Entry moves: a palette entry shown by some pixels moves by one level in
// any combination of channels when that lowers the cost. With two bitmaps
// each field's entries move in turn (see eye_field_entry_moves.cpp).

#include <algorithm>
#include <initializer_list>

#include "image/tslimage.h"
#include "reduce/eye_search_state.h"

namespace tsl {

// Every entry shown by at least one pixel, in palette order (with two
// bitmaps, field 0's and then field 1's), tries the moves of one level in
// any combination of channels.
int EyeSearch::entry_pass() {
    int moves = 0;
    for (int field = 0; field < bitmaps_; ++field) moves += field_entry_pass(field);
    for (std::vector<size_t>& part : moved_) {
        for (size_t index : part) forget_decisions_about(index);
        part.clear();
    }
    ++pass_;
    return moves;
}

int EyeSearch::field_entry_pass(int field) {
    const size_t words = static_cast<size_t>(image_.palettebuffer_words);
    const uint8_t* chunky = chunky_[field];
    std::vector<uint32_t> start(words + 1, 0);
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) ++start[entry(x, row, chunky[chunky_index(x, row)]) + 1];
    }
    for (size_t i = 0; i < words; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> pixels(start[words]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) {
            pixels[fill[entry(x, row, chunky[chunky_index(x, row)])]++] = static_cast<uint32_t>(pixel(x, row));
        }
    }
    // an entry's pixels lie on its line and the line below it
    int moves[2] = {0, 0};
    run_bands([&](int first, int end, int part) {
        const size_t from = static_cast<size_t>(first + first_row) * cpl_, to = static_cast<size_t>(end + first_row) * cpl_;
        for (size_t i = from; i < std::min(to, words); ++i) {
            if (start[i + 1] > start[i] &&
                move_entry(field, i, pixels.data() + start[i], start[i + 1] - start[i], part)) {
                moved_[part].push_back(i);
                ++moves[part];
            }
        }
    });
    return moves[0] + moves[1];
}

// A moved entry is a new candidate for every pixel that may show it: the
// pixels whose register selects it at their column, on whichever line.
void EyeSearch::forget_decisions_about(size_t index) {
    const int reg = static_cast<int>(index % 16);
    for (int x = 0; x < width_; ++x) {
        const long long rest = static_cast<long long>(index) - reg - pct_[x * 16 + reg] * 16;
        if (rest % cpl_ != 0) continue;
        const long long row = rest / cpl_ - first_row;
        if (row >= 0 && row < rows_) decided_at_[pixel(x, static_cast<int>(row))] = -1;
    }
}

// The columns and rows of the entry's pixels.
EyeSearch::EntryWindow EyeSearch::entry_box(const uint32_t* pixels, size_t count) const {
    EntryWindow w{width_, -1, rows_, -1};
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        w.x0 = std::min(w.x0, x), w.x1 = std::max(w.x1, x), w.y0 = std::min(w.y0, row), w.y1 = std::max(w.y1, row);
    }
    return w;
}

// The box widened by a kernel's radius, within the picture.
EyeSearch::EntryWindow EyeSearch::reach_of(const EntryWindow& box, int radius) const {
    return EntryWindow{std::max(0, box.x0 - radius), std::min(width_ - 1, box.x1 + radius), std::max(0, box.y0 - radius),
                       std::min(rows_ - 1, box.y1 + radius)};
}

namespace {

// to[i] += scale * from[i]: the two never overlap, so the lanes go side by side.
void add_along(float* __restrict to, const float* __restrict from, float scale, int count) {
    for (int i = 0; i < count; ++i) to[i] += scale * from[i];
}

}  // namespace

// A = the sum of the pixels' kernels over the window, a plane per channel.
// The kernels are separable: the pixels of one row are summed across
// first, then spread down. The pixels come in raster order.
void EyeSearch::spread_kernels(const FilteredError& filter, const EntryWindow& w, const uint32_t* pixels, size_t count,
                               int part) {
    const int r = filter.radius();
    std::array<std::vector<float>, 3>& spread = spread_[part];
    std::vector<float>& across_sum = across_sums_[part];
    for (auto& plane : spread) plane.assign(w.cells(), 0.0f);
    for (size_t k = 0; k < count;) {
        const int row = static_cast<int>(pixels[k] / width_);
        size_t end = k;
        while (end < count && static_cast<int>(pixels[end] / width_) == row) ++end;
        const int first_x = std::max(w.x0, static_cast<int>(pixels[k] % width_) - r);
        const int last_x = std::min(w.x1, static_cast<int>(pixels[end - 1] % width_) + r);
        for (int c = 0; c < 3; ++c) {
            across_sum.assign(static_cast<size_t>(w.span()), 0.0f);
            for (size_t i = k; i < end; ++i) {
                const int x = static_cast<int>(pixels[i] % width_);
                const int from = std::max(w.x0, x - r), to = std::min(w.x1, x + r);
                add_along(across_sum.data() + (from - w.x0), filter.row_kernel(c).weights(x) + (from - x + r), 1.0f,
                          to - from + 1);
            }
            const float* down = filter.column_kernel(c).weights(row);
            for (int qy = std::max(w.y0, row - r); qy <= std::min(w.y1, row + r); ++qy) {
                float* out = spread[c].data() + static_cast<size_t>(qy - w.y0) * w.span();
                add_along(out + (first_x - w.x0), across_sum.data() + (first_x - w.x0), down[qy - row + r],
                          last_x - first_x + 1);
            }
        }
        k = end;
    }
}

// Every pixel of the entry changes by the same delta, so the cost's change
// is 2 G . delta + delta^T H delta with G_c = sum A_c u_c and
// H_cd = sum A_c A_d W_cd over the window.
EyeSearch::EntrySums EyeSearch::kernel_sums(const FilteredError& kept, const EntryWindow& w, int part) const {
    // nine sums, each kept in `lanes` partial sums that add up side by side
    constexpr int lanes = 8;
    float sum[9][lanes] = {};
    const std::array<std::vector<float>, 3>& spread = spread_[part];
    for (int qy = w.y0; qy <= w.y1; ++qy) {
        const size_t cell = static_cast<size_t>(qy - w.y0) * w.span();
        const float* a[3] = {spread[0].data() + cell, spread[1].data() + cell, spread[2].data() + cell};
        const float* u[3] = {kept.weighted_row(0, w.x0, qy), kept.weighted_row(1, w.x0, qy), kept.weighted_row(2, w.x0, qy)};
        const float* m[6];
        for (int k = 0; k < 6; ++k) m[k] = kept.weight_row(k, w.x0, qy);
        for (int start = 0; start < w.span(); start += lanes) {
            const int count = std::min(lanes, w.span() - start);
            for (int l = 0; l < count; ++l) {
                const int i = start + l;
                sum[0][l] += a[0][i] * u[0][i];
                sum[1][l] += a[1][i] * u[1][i];
                sum[2][l] += a[2][i] * u[2][i];
                sum[3][l] += a[0][i] * a[0][i] * m[0][i];
                sum[4][l] += a[1][i] * a[1][i] * m[1][i];
                sum[5][l] += a[2][i] * a[2][i] * m[2][i];
                sum[6][l] += a[0][i] * a[1][i] * m[3][i];
                sum[7][l] += a[0][i] * a[2][i] * m[4][i];
                sum[8][l] += a[1][i] * a[2][i] * m[5][i];
            }
        }
    }
    float total[9] = {};
    for (int k = 0; k < 9; ++k) {
        for (int l = 0; l < lanes; ++l) total[k] += sum[k][l];
    }
    return EntrySums{Vector3{total[0], total[1], total[2]},
                     Symmetric3{total[3], total[4], total[5], total[6], total[7], total[8]}};
}

// What an entry's word shows on its line: the display's colour and the
// difference between the fields.
std::pair<Vector3, Vector3> EyeSearch::entry_shows(uint16_t word, int line) const {
    const ShownLevels3 a = shown_.field_levels(word, 0, line);
    if (!flickers()) return {shown_.alone(a), Vector3{}};
    const ShownLevels3 b = shown_.field_levels(word, 1, line);
    return {shown_.blended(a, b), minus(shown_.alone(a), shown_.alone(b))};
}

// The moves of a word by up to `entry_move_reach` levels in any combination
// of channels, within the depth's range.
std::vector<uint16_t> EyeSearch::entry_moves_from(uint16_t word) const {
    const int shift = 5 - image_.depth, top = shown_.native_max();
    const int old_levels[3] = {(word >> (10 + shift)) & top, (word >> (5 + shift)) & top, (word >> shift) & top};
    const int step = shown_.native_step();
    const int reach = settings_.entry_move_reach, choices = 2 * reach + 1;
    std::vector<uint16_t> moves;
    for (int move = 0; move < choices * choices * choices; ++move) {
        const int delta[3] = {(move % choices - reach) * step, (move / choices % choices - reach) * step,
                              (move / (choices * choices) - reach) * step};
        int levels[3];
        bool inside = delta[0] != 0 || delta[1] != 0 || delta[2] != 0;
        for (int c = 0; c < 3; ++c) {
            levels[c] = old_levels[c] + delta[c];
            inside = inside && levels[c] >= 0 && levels[c] <= top;
        }
        if (!inside) continue;
        moves.push_back(static_cast<uint16_t>(defined_flag | levels[0] << (10 + shift) | levels[1] << (5 + shift) |
                                              levels[2] << shift));
    }
    return moves;
}

// The word, among the entry's own and its moves, that lowers the cost most.
uint16_t EyeSearch::best_entry_word(size_t index, const EntrySums& error, const EntrySums& flicker,
                                    const EntrySums& own) const {
    const uint16_t word = palette_[0][index];
    const int line = static_cast<int>(index / cpl_);
    const auto [old_shown, old_difference] = entry_shows(word, line);
    float best = -least_gain;
    uint16_t best_word = word;
    for (const uint16_t candidate : entry_moves_from(word)) {
        const auto [shown, difference] = entry_shows(candidate, line);
        float gain = FilteredError::change(error.gradient, error.curvature, minus(shown, old_shown));
        if (weighs_own_terms()) gain += FilteredError::change(own.gradient, own.curvature, minus(shown, old_shown));
        if (flickers()) gain += FilteredError::change(flicker.gradient, flicker.curvature, minus(difference, old_difference));
        if (gain < best) best = gain, best_word = candidate;
    }
    return best_word;
}

void EyeSearch::set_entry_word(size_t index, uint16_t word, const uint32_t* pixels, size_t count) {
    const int line = static_cast<int>(index / cpl_);
    // (plain copies: a lambda below reads them)
    const std::pair<Vector3, Vector3> old_shows = entry_shows(palette_[0][index], line), shows = entry_shows(word, line);
    const Vector3 old_shown = old_shows.first, old_difference = old_shows.second;
    const Vector3 shown = shows.first, difference = shows.second;
    palette_[0][index] = word;
    for (int f = 0; f < shown_.displayed_fields(); ++f) levels_[f][index] = shown_.field_levels(word, f, line);
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        for_each_error([&](FilteredError& error, FilteredError* flicker) {
            error.add(x, row, minus(shown, old_shown));
            if (flicker != nullptr) flicker->add(x, row, minus(difference, old_difference));
        });
        shown_now_[pixels[k]] = shown;
        if (flickers()) fields_now_[pixels[k]] = difference;
        mark_reach(x, row, pass_);
    }
}

// Each of a pixel's own terms is w |R (shown - c)|^2, with R rows of
// CIELAB's slope and c a colour, so when all the entry's pixels change by one
// delta the terms' change is 2 G . delta + delta^T H delta, with
// G = sum M (shown - c) and H = sum M, where M = w R^T R.
EyeSearch::EntrySums EyeSearch::own_sums(const uint32_t* pixels, size_t count) const {
    EntrySums sums{};
    auto add_term = [&sums](float weight, std::initializer_list<const Vector3*> rows, const Vector3& d) {
        for (const Vector3* r : rows) {
            const float along = weight * dot(*r, d);
            for (int c = 0; c < 3; ++c) sums.gradient[c] += along * (*r)[c];
            const float entries[6] = {(*r)[0] * (*r)[0], (*r)[1] * (*r)[1], (*r)[2] * (*r)[2],
                                      (*r)[0] * (*r)[1], (*r)[0] * (*r)[2], (*r)[1] * (*r)[2]};
            for (int e = 0; e < 6; ++e) sums.curvature[e] += weight * entries[e];
        }
    };
    for (size_t k = 0; k < count; ++k) {
        const OwnRows& rows = own_rows_[pixels[k]];
        const Vector3& shown = shown_now_[pixels[k]];
        if (rows.flat_weight != 0.0f) add_term(rows.flat_weight, {&rows.a, &rows.b}, minus(shown, rows.flat_colour));
        if (rows.detail_weight != 0.0f) {
            add_term(rows.detail_weight, {&rows.detail_l, &rows.detail_a, &rows.detail_b}, minus(shown, rows.source));
        }
    }
    return sums;
}

// The sums of the kept error and flicker, far and close added up (the cost
// is quadratic in the entry's change, so they add).
std::pair<EyeSearch::EntrySums, EyeSearch::EntrySums> EyeSearch::kept_sums(const EntryWindow& box,
                                                                           const uint32_t* pixels, size_t count,
                                                                           int part) {
    EntrySums error{}, flicker{};
    for_each_error([&](FilteredError& kept_error, FilteredError* kept_flicker) {
        const EntryWindow window = reach_of(box, kept_error.radius());
        spread_kernels(kept_error, window, pixels, count, part);
        const EntrySums e = kernel_sums(kept_error, window, part);
        add_to(error.gradient, e.gradient);
        add_to(error.curvature, e.curvature);
        if (kept_flicker == nullptr) return;
        const EntrySums f = kernel_sums(*kept_flicker, window, part);
        add_to(flicker.gradient, f.gradient);
        add_to(flicker.curvature, f.curvature);
    });
    return {error, flicker};
}

// An entry is tried again only when something within reach of its pixels
// changed since it was last tried.
bool EyeSearch::move_entry(int field, size_t index, const uint32_t* pixels, size_t count, int part) {
    const EntryWindow box = entry_box(pixels, count);
    const EntryWindow window = reach_of(box, error_->radius());
    int32_t& decided = entry_decided_at_[static_cast<size_t>(field) * image_.palettebuffer_words + index];
    if (decided >= 0 && !changed_since(window.x0, window.x1, window.y0, window.y1, decided)) return false;
    decided = pass_;
    const auto [error, flicker] = kept_sums(box, pixels, count, part);
    if (two_bitmaps()) {
        const uint16_t word = best_field_entry_word(field, index, pixels, count, error, flicker, part);
        return word != palette_[field][index] && try_field_entry_word(field, index, word, pixels, count, box);
    }
    const EntrySums own = weighs_own_terms() ? own_sums(pixels, count) : EntrySums{};
    const uint16_t word = best_entry_word(index, error, flicker, own);
    if (word == palette_[0][index]) return false;
    set_entry_word(index, word, pixels, count);
    return true;
}

}  // namespace tsl
