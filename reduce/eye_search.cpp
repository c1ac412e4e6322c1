#include "reduce/eye_search.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/settings.h"
#include "image/eye_model.h"
#include "image/tslimage.h"
#include "reduce/filtered_error.h"
#include "reduce/shown_colours.h"

namespace tsl {

namespace {

constexpr uint16_t defined_flag = 0x8000;
constexpr int shared_bitmap_mode = 1;
// A change is taken only when it lowers the cost by more than rounding could.
constexpr double least_gain = 1e-4;

Vector3 minus(const Vector3& a, const Vector3& b) { return Vector3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

class EyeSearch {
public:
    EyeSearch(TSLImage& image, const EyeSearchSettings& settings);
    EyeSearchReport run();

private:
    // The area searched: every stored column of rows 1 to the last (row 0
    // has no line above it in the line timing and is left as it is).
    static constexpr int first_row = 1;
    size_t pixel(int x, int row) const { return static_cast<size_t>(row) * width_ + x; }
    size_t entry(int x, int row, int reg) const {
        return static_cast<size_t>(row + first_row) * cpl_ + pct_[x * 16 + reg] * 16 + reg;
    }
    bool two_bitmaps() const { return field_count_ == 2; }
    bool flickers() const { return shown_.displayed_fields() == 2; }

    void work_out_levels();
    void work_out_shown();
    std::vector<Symmetric3> eye_weights(bool lightness_only) const;
    Vector3 shown_at(int x, int row, int reg0, int reg1) const;
    Vector3 difference_at(int x, int row, int reg0, int reg1) const;
    bool usable(int x, int reg, int field_of_bitmap, int row) const;

    int pixel_pass();
    bool visit(int x, int row);
    int entry_pass();
    bool move_entry(size_t index, const uint32_t* pixels, size_t count);
    bool entries_can_move() const { return !two_bitmaps(); }

    TSLImage& image_;
    EyeSearchSettings settings_;
    ShownColours shown_;
    int width_, rows_;
    int field_count_;  // bitmaps: 2 only for two independent fields
    int cpl_;
    const int8_t* pct_;
    const uint16_t* dpt_;
    uint16_t* palette_[2] = {nullptr, nullptr};
    uint8_t* chunky_[2] = {nullptr, nullptr};
    // shown levels of every palette word in each displayed field
    std::vector<ShownLevels3> levels_[2];
    std::vector<Vector3> source_;     // opponent colour of every source pixel
    std::vector<Vector3> shown_now_;  // of what every pixel shows now
    std::vector<Vector3> fields_now_;  // field 0 minus field 1, with two displayed fields
    std::optional<FilteredError> error_;
    std::optional<FilteredError> flicker_;
    std::array<std::vector<float>, 3> spread_;  // an entry's pixels' kernels, summed over a window
};

EyeSearch::EyeSearch(TSLImage& image, const EyeSearchSettings& settings)
    : image_(image),
      settings_(settings),
      shown_(image.depth, tsl::settings().fieldmode == shared_bitmap_mode, image.field_count),
      width_(image.xsize / 16 * 16),
      rows_(image.ysize - first_row),
      field_count_(image.field_count),
      cpl_(image.colours_per_line),
      pct_(tsl::settings().pct_table),
      dpt_(tsl::settings().dpt_table) {
    for (int f = 0; f < field_count_; ++f) {
        palette_[f] = image.palettebuffer[f].get();
        chunky_[f] = image.chunkybuffer[f].get();
    }
}

void EyeSearch::work_out_levels() {
    const size_t words = static_cast<size_t>(image_.palettebuffer_words);
    for (int f = 0; f < shown_.displayed_fields(); ++f) {
        const uint16_t* palette = palette_[two_bitmaps() ? f : 0];
        levels_[f].resize(words);
        for (size_t i = 0; i < words; ++i) {
            levels_[f][i] = shown_.field_levels(palette[i], f, static_cast<int>(i / cpl_));
        }
    }
}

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

// W = J^T J with J the slope of CIELAB at the filtered source: e^T W e is
// then close to the squared Delta E of a small filtered error e. For the
// flicker only lightness counts.
std::vector<Symmetric3> EyeSearch::eye_weights(bool lightness_only) const {
    std::array<std::vector<double>, 3> planes;
    for (int c = 0; c < 3; ++c) {
        planes[c].resize(source_.size());
        for (size_t i = 0; i < source_.size(); ++i) planes[c][i] = source_[i][c];
        filter_plane(planes[c], width_, rows_, eye_kernel(c, settings_.samples_per_degree));
    }
    std::vector<Symmetric3> weights(source_.size());
    const double scale = lightness_only ? settings_.flicker_weight : 1.0;
    for (size_t i = 0; i < source_.size(); ++i) {
        const std::array<Triple, 3> j = lab_jacobian(Triple{planes[0][i], planes[1][i], planes[2][i]});
        auto entry_of = [&](int a, int b) {
            double sum = 0.0;
            for (int r = 0; r < (lightness_only ? 1 : 3); ++r) sum += j[r][a] * j[r][b];
            return static_cast<float>(scale * sum);
        };
        weights[i] = Symmetric3{entry_of(0, 0), entry_of(1, 1), entry_of(2, 2),
                                entry_of(0, 1), entry_of(0, 2), entry_of(1, 2)};
    }
    return weights;
}

void EyeSearch::work_out_shown() {
    const size_t pixels = static_cast<size_t>(width_) * rows_;
    shown_now_.resize(pixels);
    if (flickers()) fields_now_.resize(pixels);
    for (int row = 0; row < rows_; ++row) {
        const size_t line = static_cast<size_t>(row + first_row) * image_.xsize;
        for (int x = 0; x < width_; ++x) {
            const int reg0 = chunky_[0][line + x];
            const int reg1 = two_bitmaps() ? chunky_[1][line + x] : reg0;
            shown_now_[pixel(x, row)] = shown_at(x, row, reg0, reg1);
            if (flickers()) fields_now_[pixel(x, row)] = difference_at(x, row, reg0, reg1);
        }
    }
}

EyeSearchReport EyeSearch::run() {
    EyeSearchReport report;
    if (width_ <= 0 || rows_ <= 0 || pct_ == nullptr) return report;
    const uint8_t* rgb = image_.source_rgb();
    source_.resize(static_cast<size_t>(width_) * rows_);
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = rgb + (static_cast<size_t>(row + first_row) * image_.xsize + x) * 3;
            const Triple o = opponent_from_bytes(p[0], p[1], p[2]);
            source_[pixel(x, row)] = Vector3{static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2])};
        }
    }
    work_out_levels();
    work_out_shown();
    error_.emplace(width_, rows_, settings_.samples_per_degree, eye_weights(false));
    std::array<std::vector<double>, 3> difference;
    for (int c = 0; c < 3; ++c) {
        difference[c].resize(source_.size());
        for (size_t i = 0; i < source_.size(); ++i) difference[c][i] = shown_now_[i][c] - source_[i][c];
    }
    error_->set_difference(difference);
    if (flickers()) {
        flicker_.emplace(width_, rows_, settings_.samples_per_degree, eye_weights(true));
        for (int c = 0; c < 3; ++c) {
            for (size_t i = 0; i < source_.size(); ++i) difference[c][i] = fields_now_[i][c];
        }
        flicker_->set_difference(difference);
    }
    auto cost = [&] { return error_->cost() + (flicker_ ? flicker_->cost() : 0.0); };
    report.first_cost = cost();
    const int64_t settled = static_cast<int64_t>(settings_.settled_share * static_cast<double>(source_.size()));
    auto settle_pixels = [&](int most_passes) {
        for (int pass = 0; pass < most_passes; ++pass) {
            const int changed = pixel_pass();
            ++report.pixel_passes;
            report.pixel_changes += changed;
            if (changed <= settled) break;
        }
    };
    settle_pixels(settings_.most_rounds);
    if (entries_can_move()) {
        for (int round = 0; round < settings_.entry_rounds; ++round) {
            const int moves = entry_pass();
            report.entry_moves += moves;
            if (moves == 0) break;
            settle_pixels(settings_.pixel_passes_after_moves);
        }
    }
    report.last_cost = cost();
    return report;
}

// Pixels 2 radius + 1 apart in both directions touch no common filtered
// pixel, so each phase's pixels are decided independently of one another.
int EyeSearch::pixel_pass() {
    const int spacing = 2 * error_->radius() + 1;
    int changed = 0;
    for (int oy = 0; oy < spacing; ++oy) {
        for (int ox = 0; ox < spacing; ++ox) {
            for (int row = oy; row < rows_; row += spacing) {
                for (int x = ox; x < width_; x += spacing) changed += visit(x, row) ? 1 : 0;
            }
        }
    }
    return changed;
}

bool EyeSearch::visit(int x, int row) {
    const size_t at = pixel(x, row);
    const size_t chunky_at = static_cast<size_t>(row + first_row) * image_.xsize + x;
    const int reg0 = chunky_[0][chunky_at];
    const int reg1 = two_bitmaps() ? chunky_[1][chunky_at] : reg0;
    const Vector3 g = error_->gradient(x, row);
    const Symmetric3& h = error_->curvature(x, row);
    Vector3 gf{};
    if (flickers()) gf = flicker_->gradient(x, row);
    const Symmetric3* hf = flickers() ? &flicker_->curvature(x, row) : nullptr;

    double best = -least_gain;
    int best0 = reg0, best1 = reg1;
    auto consider = [&](int a, int b) {
        const Vector3 d = minus(shown_at(x, row, a, b), shown_now_[at]);
        double gain = error_->change(g, h, d);
        if (flickers()) gain += flicker_->change(gf, *hf, minus(difference_at(x, row, a, b), fields_now_[at]));
        if (gain < best) {
            best = gain;
            best0 = a;
            best1 = b;
        }
    };
    if (!two_bitmaps()) {
        for (int a = 0; a < 16; ++a) {
            if (a != reg0 && usable(x, a, 0, row)) consider(a, a);
        }
    } else {
        // either field alone, or both to a pair whose levels lie within one
        // step of each other (a pair further apart flickers)
        for (int a = 0; a < 16; ++a) {
            if (!usable(x, a, 0, row)) continue;
            const ShownLevels3& la = levels_[0][entry(x, row, a)];
            for (int b = 0; b < 16; ++b) {
                if ((a == reg0 && b == reg1) || !usable(x, b, 1, row)) continue;
                if (a != reg0 && b != reg1) {
                    const ShownLevels3& lb = levels_[1][entry(x, row, b)];
                    if (std::abs(la.red - lb.red) > 1 || std::abs(la.green - lb.green) > 1 ||
                        std::abs(la.blue - lb.blue) > 1) {
                        continue;
                    }
                }
                consider(a, b);
            }
        }
    }
    if (best0 == reg0 && best1 == reg1) return false;
    const Vector3 shown = shown_at(x, row, best0, best1);
    error_->add(x, row, minus(shown, shown_now_[at]));
    shown_now_[at] = shown;
    if (flickers()) {
        const Vector3 difference = difference_at(x, row, best0, best1);
        flicker_->add(x, row, minus(difference, fields_now_[at]));
        fields_now_[at] = difference;
    }
    chunky_[0][chunky_at] = static_cast<uint8_t>(best0);
    if (two_bitmaps()) chunky_[1][chunky_at] = static_cast<uint8_t>(best1);
    return true;
}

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
    int moves = 0;
    for (size_t i = 0; i < words; ++i) {
        if (start[i + 1] > start[i]) moves += move_entry(i, pixels.data() + start[i], start[i + 1] - start[i]) ? 1 : 0;
    }
    return moves;
}

// Every pixel of the entry changes by the same delta, so the cost's change
// is 2 G . delta + delta^T H delta with G and H summed over the spread of
// the pixels' kernels (A): G_c = sum A_c u_c, H_cd = sum A_c A_d W_cd.
bool EyeSearch::move_entry(size_t index, const uint32_t* pixels, size_t count) {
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
    for (auto& plane : spread_) plane.assign(cells, 0.0f);
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        for (int c = 0; c < 3; ++c) {
            const float* across = error_->row_kernel(c).weights(x);
            const float* down = error_->column_kernel(c).weights(row);
            for (int qy = std::max(y0, row - r); qy <= std::min(y1, row + r); ++qy) {
                float* out = spread_[c].data() + static_cast<size_t>(qy - y0) * span;
                const float dy = down[qy - row + r];
                for (int qx = std::max(x0, x - r); qx <= std::min(x1, x + r); ++qx) out[qx - x0] += dy * across[qx - x + r];
            }
        }
    }
    auto sums = [&](const FilteredError& kept, Vector3& g, Symmetric3& h) {
        g = Vector3{};
        h = Symmetric3{};
        for (int qy = y0; qy <= y1; ++qy) {
            for (int qx = x0; qx <= x1; ++qx) {
                const size_t cell = static_cast<size_t>(qy - y0) * span + (qx - x0);
                const size_t q = pixel(qx, qy);
                const float a[3] = {spread_[0][cell], spread_[1][cell], spread_[2][cell]};
                for (int c = 0; c < 3; ++c) g[c] += a[c] * kept.weighted(c)[q];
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
    double best = -least_gain;
    uint16_t best_word = word;
    const int step = shown_.native_step();
    for (int move = 0; move < 27; ++move) {
        const int delta[3] = {(move % 3 - 1) * step, (move / 3 % 3 - 1) * step, (move / 9 - 1) * step};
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
        double gain = error_->change(g, h, minus(shown, old_shown));
        if (flickers()) gain += flicker_->change(gf, hf, minus(difference, old_difference));
        if (gain < best) best = gain, best_word = candidate;
    }
    if (best_word == word) return false;
    word = best_word;
    const auto [shown, difference] = shown_of(word);
    for (int f = 0; f < shown_.displayed_fields(); ++f) levels_[f][index] = shown_.field_levels(word, f, line);
    for (size_t k = 0; k < count; ++k) {
        const int x = static_cast<int>(pixels[k] % width_), row = static_cast<int>(pixels[k] / width_);
        error_->add(x, row, minus(shown, old_shown));
        shown_now_[pixels[k]] = shown;
        if (flickers()) {
            flicker_->add(x, row, minus(difference, old_difference));
            fields_now_[pixels[k]] = difference;
        }
    }
    return true;
}

}  // namespace

EyeSearchReport search_for_the_eye(TSLImage& image, const EyeSearchSettings& settings) {
    return EyeSearch(image, settings).run();
}

}  // namespace tsl
