// Entry moves: a palette entry shown by some pixels moves by one level in
// any combination of channels when that lowers the cost.

#include <algorithm>

#include "image/tslimage.h"
#include "reduce/eye_search_state.h"

namespace tsl {

// Every entry shown by at least one pixel, in palette order, tries the
// moves of one level in any combination of channels.
int EyeSearch::entry_pass() {
    const size_t words = static_cast<size_t>(image_.palettebuffer_words);
    std::vector<uint32_t> start(words + 1, 0);
    for (int row = 0; row < rows_; ++row) {
        const size_t line = static_cast<size_t>(row + first_row) * image_.xsize;
        for (int x = 0; x < width_; ++x) ++start[entry(x, row, chunky_[0][line + x]) + 1];
    }
    for (size_t i = 0; i < words; ++i) start[i + 1] += start[i];
    std::vector<uint32_t> pixels(start[words]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (int row = 0; row < rows_; ++row) {
        const size_t line = static_cast<size_t>(row + first_row) * image_.xsize;
        for (int x = 0; x < width_; ++x) {
            pixels[fill[entry(x, row, chunky_[0][line + x])]++] = static_cast<uint32_t>(pixel(x, row));
        }
    }
    // an entry's pixels lie on its line and the line below it
    int moves[2] = {0, 0};
    run_bands([&](int first, int end, int part) {
        const size_t from = static_cast<size_t>(first + first_row) * cpl_, to = static_cast<size_t>(end + first_row) * cpl_;
        for (size_t i = from; i < std::min(to, words); ++i) {
            if (start[i + 1] > start[i]) moves[part] += move_entry(i, pixels.data() + start[i], start[i + 1] - start[i], part) ? 1 : 0;
        }
    });
    ++pass_;
    return moves[0] + moves[1];
}

// Every pixel of the entry changes by the same delta, so the cost's change
// is 2 G . delta + delta^T H delta with G and H summed over the spread of
// the pixels' kernels (A): G_c = sum A_c u_c, H_cd = sum A_c A_d W_cd.
bool EyeSearch::move_entry(size_t index, const uint32_t* pixels, size_t count, int part) {
    std::array<std::vector<float>, 3>& spread = spread_[part];
    const int r = error_->radius();
    int x0 = width_, x1 = -1, y0 = rows_, y1 = -1;
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, row), y1 = std::max(y1, row);
    }
    x0 = std::max(0, x0 - r), x1 = std::min(width_ - 1, x1 + r);
    y0 = std::max(0, y0 - r), y1 = std::min(rows_ - 1, y1 + r);
    const int span = x1 - x0 + 1;
    const size_t cells = static_cast<size_t>(span) * (y1 - y0 + 1);
    for (auto& plane : spread) plane.assign(cells, 0.0f);
    // The kernels are separable: the pixels of one row are summed across
    // first, then spread down. The pixels come in raster order.
    std::vector<float>& across_sum = across_sums_[part];
    for (size_t k = 0; k < count;) {
        const int row = static_cast<int>(pixels[k] / width_);
        size_t end = k;
        while (end < count && static_cast<int>(pixels[end] / width_) == row) ++end;
        const int first_x = std::max(x0, static_cast<int>(pixels[k] % width_) - r);
        const int last_x = std::min(x1, static_cast<int>(pixels[end - 1] % width_) + r);
        for (int c = 0; c < 3; ++c) {
            across_sum.assign(static_cast<size_t>(span), 0.0f);
            for (size_t i = k; i < end; ++i) {
                const int x = static_cast<int>(pixels[i] % width_);
                const float* across = error_->row_kernel(c).weights(x);
                for (int qx = std::max(x0, x - r); qx <= std::min(x1, x + r); ++qx) across_sum[qx - x0] += across[qx - x + r];
            }
            const float* down = error_->column_kernel(c).weights(row);
            for (int qy = std::max(y0, row - r); qy <= std::min(y1, row + r); ++qy) {
                float* out = spread[c].data() + static_cast<size_t>(qy - y0) * span;
                const float dy = down[qy - row + r];
                for (int qx = first_x; qx <= last_x; ++qx) out[qx - x0] += dy * across_sum[qx - x0];
            }
        }
        k = end;
    }
    auto sums = [&](const FilteredError& kept, Vector3& g, Symmetric3& h) {
        g = Vector3{};
        h = Symmetric3{};
        for (int qy = y0; qy <= y1; ++qy) {
            for (int qx = x0; qx <= x1; ++qx) {
                const size_t cell = static_cast<size_t>(qy - y0) * span + (qx - x0);
                const float a[3] = {spread[0][cell], spread[1][cell], spread[2][cell]};
                for (int c = 0; c < 3; ++c) g[c] += a[c] * kept.weighted(c, qx, qy);
                const Symmetric3& w = kept.weight(qx, qy);
                h[0] += a[0] * a[0] * w[0], h[1] += a[1] * a[1] * w[1], h[2] += a[2] * a[2] * w[2];
                h[3] += a[0] * a[1] * w[3], h[4] += a[0] * a[2] * w[4], h[5] += a[1] * a[2] * w[5];
            }
        }
    };
    Vector3 g, gf{};
    Symmetric3 h, hf{};
    sums(*error_, g, h);
    if (flickers()) sums(*flicker_, gf, hf);

    uint16_t& word = palette_[0][index];
    const int line = static_cast<int>(index / cpl_);
    const int shift = 5 - image_.depth;
    const int old_levels[3] = {(word >> (10 + shift)) & shown_.native_max(), (word >> (5 + shift)) & shown_.native_max(),
                               (word >> shift) & shown_.native_max()};
    auto shown_of = [&](uint16_t w) {
        const ShownLevels3 a = shown_.field_levels(w, 0, line);
        if (!flickers()) return std::pair{shown_.alone(a), Vector3{}};
        const ShownLevels3 b = shown_.field_levels(w, 1, line);
        return std::pair{shown_.blended(a, b), minus(shown_.alone(a), shown_.alone(b))};
    };
    const auto [old_shown, old_difference] = shown_of(word);
    float best = -least_gain;
    uint16_t best_word = word;
    const int step = shown_.native_step();
    const int reach = settings_.entry_move_reach, choices = 2 * reach + 1;
    for (int move = 0; move < choices * choices * choices; ++move) {
        const int delta[3] = {(move % choices - reach) * step, (move / choices % choices - reach) * step,
                              (move / (choices * choices) - reach) * step};
        if (delta[0] == 0 && delta[1] == 0 && delta[2] == 0) continue;
        int levels[3];
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            levels[c] = old_levels[c] + delta[c];
            inside = inside && levels[c] >= 0 && levels[c] <= shown_.native_max();
        }
        if (!inside) continue;
        const uint16_t candidate = static_cast<uint16_t>(defined_flag | levels[0] << (10 + shift) |
                                                         levels[1] << (5 + shift) | levels[2] << shift);
        const auto [shown, difference] = shown_of(candidate);
        float gain = FilteredError::change(g, h, minus(shown, old_shown));
        if (flickers()) gain += FilteredError::change(gf, hf, minus(difference, old_difference));
        if (gain < best) best = gain, best_word = candidate;
    }
    if (best_word == word) return false;
    word = best_word;
    const auto [shown, difference] = shown_of(word);
    for (int f = 0; f < shown_.displayed_fields(); ++f) levels_[f][index] = shown_.field_levels(word, f, line);
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        error_->add(x, row, minus(shown, old_shown));
        mark_reach(x, row, pass_);
        shown_now_[pixels[k]] = shown;
        if (flickers()) {
            flicker_->add(x, row, minus(difference, old_difference));
            fields_now_[pixels[k]] = difference;
        }
    }
    return true;
}

}  // namespace tsl
