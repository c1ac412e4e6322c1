#include "reduce/eye_search.h"

#include <algorithm>
#include <cmath>

#include "image/eye_model.h"
#include "image/flat_surroundings.h"
#include "image/tslimage.h"
#include "reduce/eye_search_state.h"
#include "reduce/two_part_phases.h"

namespace tsl {

EyeSearch::EyeSearch(TSLImage& image, const EyeSearchSettings& settings)
    : image_(image),
      settings_(settings),
      shown_(image.depth, settings.shared_bitmap, image.field_count),
      width_(image.xsize / pixels_per_group * pixels_per_group),
      rows_(image.ysize - first_row),
      xsize_(image.xsize),
      bitmaps_(image.field_count),
      cpl_(image.colours_per_line),
      pct_(settings.pct),
      dpt_(settings.dpt) {
    for (int f = 0; f < bitmaps_; ++f) {
        palette_[f] = image.palettebuffer[f].get();
        chunky_[f] = image.chunkybuffer[f].get();
    }
}

void EyeSearch::take_source() {
    const uint8_t* rgb = image_.source_rgb();
    source_.resize(static_cast<size_t>(width_) * rows_);
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = rgb + chunky_index(x, row) * 3;
            const Triple o = opponent_from_bytes(p[0], p[1], p[2]);
            source_[pixel(x, row)] = Vector3{static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2])};
        }
    }
}

void EyeSearch::work_out_levels() {
    const size_t words = static_cast<size_t>(image_.palettebuffer_words);
    for (int f = 0; f < shown_.displayed_fields(); ++f) {
        const uint16_t* palette = palette_[two_bitmaps() ? f : 0];
        levels_[f].resize(words);
        for (size_t i = 0; i < words; ++i) levels_[f][i] = shown_.field_levels(palette[i], f, static_cast<int>(i / cpl_));
    }
}

void EyeSearch::work_out_shown() {
    shown_now_.resize(source_.size());
    if (flickers()) fields_now_.resize(source_.size());
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) {
            const int reg0 = chunky_[0][chunky_index(x, row)];
            const int reg1 = two_bitmaps() ? chunky_[1][chunky_index(x, row)] : reg0;
            shown_now_[pixel(x, row)] = shown_at(x, row, reg0, reg1);
            if (flickers()) fields_now_[pixel(x, row)] = difference_at(x, row, reg0, reg1);
        }
    }
}

// J, the slope of CIELAB at every pixel of the filtered source.
std::vector<std::array<Triple, 3>> EyeSearch::source_slopes(double samples_per_degree) const {
    std::array<std::vector<double>, 3> planes;
    for (int c = 0; c < 3; ++c) {
        planes[c].resize(source_.size());
        for (size_t i = 0; i < source_.size(); ++i) planes[c][i] = source_[i][c];
        filter_plane(planes[c], width_, rows_, eye_kernel(c, samples_per_degree));
    }
    std::vector<std::array<Triple, 3>> slopes(source_.size());
    for (size_t i = 0; i < source_.size(); ++i) slopes[i] = lab_jacobian(Triple{planes[0][i], planes[1][i], planes[2][i]});
    return slopes;
}

// W = J^T J: e^T W e is then close to the squared Delta E of a small
// filtered error e. For the flicker only lightness counts.
std::vector<Symmetric3> EyeSearch::eye_weights(const std::vector<std::array<Triple, 3>>& slopes, bool lightness_only,
                                               double scale) {
    std::vector<Symmetric3> weights(slopes.size());
    const int lab_rows = lightness_only ? 1 : 3;
    for (size_t i = 0; i < slopes.size(); ++i) {
        const std::array<Triple, 3>& j = slopes[i];
        auto entry_of = [&](int a, int b) {
            double sum = 0.0;
            for (int r = 0; r < lab_rows; ++r) sum += j[r][a] * j[r][b];
            return static_cast<float>(scale * sum);
        };
        weights[i] = Symmetric3{entry_of(0, 0), entry_of(1, 1), entry_of(2, 2),
                                entry_of(0, 1), entry_of(0, 2), entry_of(1, 2)};
    }
    return weights;
}

void EyeSearch::start_filtered_errors() {
    std::array<std::vector<double>, 3> difference;
    for (int c = 0; c < 3; ++c) {
        difference[c].resize(source_.size());
        for (size_t i = 0; i < source_.size(); ++i) difference[c][i] = shown_now_[i][c] - source_[i][c];
    }
    std::array<std::vector<double>, 3> fields;
    if (flickers()) {
        for (int c = 0; c < 3; ++c) {
            fields[c].resize(source_.size());
            for (size_t i = 0; i < source_.size(); ++i) fields[c][i] = fields_now_[i][c];
        }
    }
    auto start = [&](std::optional<FilteredError>& error, std::optional<FilteredError>& flicker, double samples,
                     double weight) {
        const std::vector<std::array<Triple, 3>> slopes = source_slopes(samples);
        error.emplace(width_, rows_, samples, eye_weights(slopes, false, weight));
        error->set_difference(difference);
        if (!flickers()) return;
        flicker.emplace(width_, rows_, samples, eye_weights(slopes, true, weight * settings_.flicker_weight));
        flicker->set_difference(fields);
    };
    start(error_, flicker_, settings_.samples_per_degree, 1.0);
    if (settings_.close_weight > 0.0) {
        start(close_error_, close_flicker_, settings_.samples_per_degree / 2.0, settings_.close_weight);
    }
}

void EyeSearch::for_each_error(const std::function<void(FilteredError& error, FilteredError* flicker)>& work) {
    work(*error_, flicker_ ? &*flicker_ : nullptr);
    if (sees_close()) work(*close_error_, close_flicker_ ? &*close_flicker_ : nullptr);
}

namespace {

Vector3 as_floats(const Triple& t) {
    return Vector3{static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
}

}  // namespace

// Each pixel's own terms read its 5 x 5 surroundings in the source. How
// flat they are (1 where the luminance's deviation is below 3, falling to 0
// at 6) weighs the hue term against the flat colour around it. How busy
// they are (0 up to a deviation of 10, rising to 1 at 30: a texture, not the
// gentle detail of a face or fur, where the eye's blur is right to let
// colours mix) weighs the detail term against the pixel's own colour.
void EyeSearch::work_out_own_terms() {
    if (settings_.hue_weight <= 0.0 && settings_.detail_weight <= 0.0) return;
    const uint8_t* rgb = image_.source_rgb() + chunky_index(0, 0) * 3;
    own_rows_.resize(source_.size());
    // (a weightless term's rows stay zero: most pixels of a photograph have none)
    for (int row = 0; row < rows_; ++row) {
        for (int x = 0; x < width_; ++x) {
            const Surroundings around = surroundings(rgb, width_, rows_, static_cast<size_t>(xsize_), x, row);
            OwnRows& rows = own_rows_[pixel(x, row)];
            const double flatness = std::clamp((6.0 - around.luminance_deviation) / 3.0, 0.0, 1.0);
            rows.flat_weight = static_cast<float>(settings_.hue_weight * flatness);
            if (rows.flat_weight != 0.0f) {
                const Triple mean_colour = opponent_from_bytes(around.mean[0], around.mean[1], around.mean[2]);
                const std::array<Triple, 3> j = lab_jacobian(mean_colour);
                rows.a = as_floats(j[1]), rows.b = as_floats(j[2]);
                rows.flat_colour = as_floats(mean_colour);
            }
            const double busyness = std::clamp((around.luminance_deviation - 10.0) / 20.0, 0.0, 1.0);
            rows.detail_weight = static_cast<float>(settings_.detail_weight * busyness);
            if (rows.detail_weight != 0.0f) {
                const uint8_t* p = rgb + (static_cast<size_t>(row) * xsize_ + x) * 3;
                const Triple own = opponent_from_bytes(p[0], p[1], p[2]);
                const std::array<Triple, 3> k = lab_jacobian(own);
                rows.detail_l = as_floats(k[0]), rows.detail_a = as_floats(k[1]), rows.detail_b = as_floats(k[2]);
                rows.source = as_floats(own);
            }
        }
    }
}

double EyeSearch::own_cost() const {
    double total = 0.0;
    for (size_t at = 0; at < own_rows_.size(); ++at) total += own_term(at, shown_now_[at]);
    return total;
}

double EyeSearch::cost() const {
    double total = error_->cost() + (flicker_ ? flicker_->cost() : 0.0) + own_cost();
    if (sees_close()) total += close_error_->cost() + (close_flicker_ ? close_flicker_->cost() : 0.0);
    return total;
}

EyeSearchReport EyeSearch::run() {
    EyeSearchReport report;
    if (width_ <= 0 || rows_ <= 0 || pct_ == nullptr) return report;
    take_source();
    work_out_levels();
    work_out_shown();
    start_filtered_errors();
    work_out_own_terms();
    tiles_across_ = (width_ + tile - 1) / tile;
    tile_changed_.assign(static_cast<size_t>(tiles_across_) * ((rows_ + tile - 1) / tile), -1);
    decided_at_.assign(source_.size(), -1);
    entry_decided_at_.assign(static_cast<size_t>(image_.palettebuffer_words) * bitmaps_, -1);
    report.first_cost = cost();

    const int settled = static_cast<int>(settings_.settled_share * static_cast<double>(source_.size()));
    // The passes planned, for the progress: those a search that never settles early makes.
    const EyeSearchSettings::Schedule& schedule = two_bitmaps() ? settings_.two_bitmaps : settings_.one_bitmap;

    const int first_passes = schedule.pixel_passes_before_moves;
    const int round_passes = 1 + schedule.pixel_passes_after_moves;
    const int planned = first_passes + schedule.entry_rounds * round_passes;
    const auto passed = [&](int done) {
        if (settings_.progress) settings_.progress(std::min(1.0, static_cast<double>(done) / planned));
    };
    const auto stopping = [&] { return settings_.stop_requested && settings_.stop_requested(); };
    auto settle_pixels = [&](int most_passes, int done_before) {
        for (int pass = 0; pass < most_passes && !stopping(); ++pass) {
            const int changed = pixel_pass();
            ++report.pixel_passes;
            report.pixel_changes += changed;
            passed(done_before + pass + 1);
            if (changed <= settled) break;
        }
    };
    settle_pixels(first_passes, 0);
    for (int round = 0; round < schedule.entry_rounds && !stopping(); ++round) {
        const int done_before = first_passes + round * round_passes;
        const int moves = entry_pass();
        report.entry_moves += moves;
        passed(done_before + 1);
        if (moves == 0) break;
        settle_pixels(schedule.pixel_passes_after_moves, done_before + 1);
    }
    if (!stopping()) passed(planned);  // settled early: done all the same
    report.last_cost = cost();
    return report;
}

// Rows are cut into four bands. A change reaches `radius` rows (entries: one
// more, for the line below that shows them) and tiles round that up, so
// bands 0 and 2 (and 1 and 3) never touch the same kept values when each is
// at least that reach twice plus a tile high. Too few rows: one band.
int EyeSearch::band_count() const {
    const int least_band = 2 * (error_->radius() + 1) + tile;
    return rows_ >= 4 * least_band ? 4 : 1;
}

int EyeSearch::band_start(int band) const { return static_cast<int>(static_cast<int64_t>(rows_) * band / band_count()); }

void EyeSearch::run_bands(const std::function<void(int first_row, int end_row, int part)>& work) {
    if (band_count() == 1) {
        work(0, band_start(1), 0);
        return;
    }
    run_in_two_parts(2, [&](int stage, int part) {
        work(band_start(2 * part + stage), band_start(2 * part + stage + 1), part);
    });
}

void EyeSearch::mark_reach(int x, int row, int32_t when) {
    const int r = error_->radius() + 1;
    const int tx0 = std::max(0, x - r) / tile, tx1 = std::min(width_ - 1, x + r) / tile;
    const int ty0 = std::max(0, row - r) / tile, ty1 = std::min(rows_ - 1, row + r) / tile;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) tile_changed_[static_cast<size_t>(ty) * tiles_across_ + tx] = when;
    }
}

// Whether anything changed in the tiles over columns x0..x1 and rows y0..y1
// in pass `since` or later.
bool EyeSearch::changed_since(int x0, int x1, int y0, int y1, int32_t since) const {
    for (int ty = y0 / tile; ty <= y1 / tile; ++ty) {
        for (int tx = x0 / tile; tx <= x1 / tile; ++tx) {
            if (tile_changed_[static_cast<size_t>(ty) * tiles_across_ + tx] >= since) return true;
        }
    }
    return false;
}

// Whether nothing within reach of the pixel changed since it was decided:
// it would decide the same again. (A change in the same pass, before or
// after, counts as a change.)
bool EyeSearch::unchanged_since_decided(int x, int row) const {
    const int32_t decided = decided_at_[pixel(x, row)];
    if (decided < 0) return false;
    const int r = error_->radius();
    return !changed_since(std::max(0, x - r), std::min(width_ - 1, x + r), std::max(0, row - r),
                          std::min(rows_ - 1, row + r), decided);
}

EyeSearchReport search_for_the_eye(TSLImage& image, const EyeSearchSettings& settings) {
    return EyeSearch(image, settings).run();
}

}  // namespace tsl
