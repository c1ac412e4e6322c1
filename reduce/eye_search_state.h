#pragma once
// The state of one search for the eye (see eye_search.h), shared by the files
// that hold its steps: the setup and schedule, the pixel search and the entry
// moves.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "reduce/eye_search.h"
#include "reduce/filtered_error.h"
#include "reduce/shown_colours.h"
#include "reduce/slot_search.h"

namespace tsl {

class TSLImage;

inline Vector3 minus(const Vector3& a, const Vector3& b) { return Vector3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline float dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
template <size_t n>
void add_to(std::array<float, n>& sum, const std::array<float, n>& more) {
    for (size_t i = 0; i < n; ++i) sum[i] += more[i];
}

class EyeSearch {
public:
    EyeSearch(TSLImage& image, const EyeSearchSettings& settings);
    EyeSearchReport run();

private:
    // The area searched: every stored column of rows 1 to the last (row 0
    // has no line above it in the line timing and is left as it is).
    static constexpr int first_row = 1;
    // A change is taken only when it lowers the cost by more than rounding could.
    static constexpr float least_gain = 1e-4f;
    // Side of the squares whose last change is kept, to skip pixels whose
    // surroundings have not changed since they were decided.
    static constexpr int tile = 8;

    // Every pixel's own terms, empty without them: where the source is flat,
    // the a* and b* rows of CIELAB's slope at the flat colour around it, their
    // weight and that colour; where it is busy, the L*, a* and b* rows at the
    // pixel's own source colour, their weight and that colour.
    struct OwnRows {
        Vector3 a, b;
        float flat_weight;
        Vector3 flat_colour;
        Vector3 detail_l, detail_a, detail_b;
        float detail_weight;
        Vector3 source;
    };
    size_t pixel(int x, int row) const { return static_cast<size_t>(row) * width_ + x; }
    size_t chunky_index(int x, int row) const { return static_cast<size_t>(row + first_row) * xsize_ + x; }
    size_t entry(int x, int row, int reg) const {
        return static_cast<size_t>(row + first_row) * cpl_ + pct_[x * 16 + reg] * 16 + reg;
    }
    bool two_bitmaps() const { return bitmaps_ == 2; }
    bool flickers() const { return shown_.displayed_fields() == 2; }

    // setup (eye_search.cpp)
    void take_source();
    void work_out_levels();
    void work_out_shown();
    std::vector<std::array<Triple, 3>> source_slopes(double samples_per_degree) const;
    bool sees_close() const { return close_error_.has_value(); }
    // every kept error (far and close) in turn
    void for_each_error(const std::function<void(FilteredError& error, FilteredError* flicker)>& work);
    static std::vector<Symmetric3> eye_weights(const std::vector<std::array<Triple, 3>>& slopes, bool lightness_only,
                                               double scale);
    void start_filtered_errors();
    void work_out_own_terms();
    // The own terms of pixel `at` showing `shown`.
    float own_term(size_t at, const Vector3& shown) const {
        const OwnRows& rows = own_rows_[at];
        float term = 0.0f;
        if (rows.flat_weight != 0.0f) {
            const Vector3 d = minus(shown, rows.flat_colour);
            const float a = dot(rows.a, d), b = dot(rows.b, d);
            term = rows.flat_weight * (a * a + b * b);
        }
        if (rows.detail_weight != 0.0f) {
            const Vector3 e = minus(shown, rows.source);
            const float l = dot(rows.detail_l, e), a = dot(rows.detail_a, e), b = dot(rows.detail_b, e);
            term += rows.detail_weight * (l * l + a * a + b * b);
        }
        return term;
    }
    double own_cost() const;
    bool weighs_own_terms() const { return !own_rows_.empty(); }
    double cost() const;

    // schedule (eye_search.cpp): rows in four bands; bands 0 and 2 side by
    // side, then bands 1 and 3; within a band, rows top to bottom
    int band_count() const;
    int band_start(int band) const;
    void run_bands(const std::function<void(int first_row, int end_row, int part)>& work);
    void mark_reach(int x, int row, int32_t when);
    bool unchanged_since_decided(int x, int row) const;
    bool changed_since(int x0, int x1, int y0, int y1, int32_t since) const;

    // pixel search (eye_pixel_search.cpp)
    int pixel_pass();
    bool visit(int x, int row, int part);
    // the slopes of the cost at a pixel: of its error and of its flicker
    struct PixelSlopes {
        Vector3 g;
        Symmetric3 h;
        Vector3 gf;
        Symmetric3 hf;
    };
    std::pair<int, int> best_pair(int x, int row, int reg0, int reg1, const PixelSlopes& slopes, float own_now, int part);
    Vector3 shown_at(int x, int row, int reg0, int reg1) const;
    Vector3 difference_at(int x, int row, int reg0, int reg1) const;
    bool usable(int x, int reg, int bitmap, int row) const;
    void change_pixel(int x, int row, int reg0, int reg1);

    // entry moves (eye_entry_moves.cpp)
    int entry_pass();
    int field_entry_pass(int field);
    // columns x0..x1 of rows y0..y1: an entry's pixels, or as far as their kernels reach
    struct EntryWindow {
        int x0, x1, y0, y1;
        int span() const { return x1 - x0 + 1; }
        size_t cells() const { return static_cast<size_t>(span()) * static_cast<size_t>(y1 - y0 + 1); }
    };
    struct EntrySums {
        Vector3 gradient;
        Symmetric3 curvature;
    };
    bool move_entry(int field, size_t index, const uint32_t* pixels, size_t count, int part);
    std::vector<uint16_t> entry_moves_from(uint16_t word) const;
    void forget_decisions_about(size_t index);
    EntryWindow entry_box(const uint32_t* pixels, size_t count) const;
    EntryWindow reach_of(const EntryWindow& box, int radius) const;
    void spread_kernels(const FilteredError& filter, const EntryWindow& window, const uint32_t* pixels, size_t count,
                        int part);
    std::pair<EntrySums, EntrySums> kept_sums(const EntryWindow& box, const uint32_t* pixels, size_t count, int part);
    EntrySums kernel_sums(const FilteredError& kept, const EntryWindow& window, int part) const;
    std::pair<Vector3, Vector3> entry_shows(uint16_t word, int line) const;
    uint16_t best_entry_word(size_t index, const EntrySums& error, const EntrySums& flicker,
                             const EntrySums& own) const;
    EntrySums own_sums(const uint32_t* pixels, size_t count) const;
    void set_entry_word(size_t index, uint16_t word, const uint32_t* pixels, size_t count);

    // entry moves with two bitmaps (eye_field_entry_moves.cpp)
    ShownLevels3 other_field_levels(size_t at, int field) const;
    uint16_t best_field_entry_word(int field, size_t index, const uint32_t* pixels, size_t count,
                                   const EntrySums& error, const EntrySums& flicker, int part);
    bool try_field_entry_word(int field, size_t index, uint16_t word, const uint32_t* pixels, size_t count,
                              const EntryWindow& box);
    void set_field_entry_word(int field, size_t index, uint16_t word, const uint32_t* pixels, size_t count);
    double cost_within(const EntryWindow& box, const uint32_t* pixels, size_t count) const;

    TSLImage& image_;
    EyeSearchSettings settings_;
    ShownColours shown_;
    int width_, rows_, xsize_;
    int bitmaps_;  // 2 for two independent fields, else 1
    int cpl_;
    const int8_t* pct_;
    const uint16_t* dpt_;
    uint16_t* palette_[2] = {nullptr, nullptr};
    uint8_t* chunky_[2] = {nullptr, nullptr};
    std::vector<ShownLevels3> levels_[2];  // of every palette word in each displayed field
    std::vector<Vector3> source_;          // opponent colour of every source pixel
    std::vector<Vector3> shown_now_;       // of what every pixel shows now
    std::vector<Vector3> fields_now_;      // field 0 minus field 1, with two displayed fields
    std::optional<FilteredError> error_;
    std::optional<FilteredError> flicker_;
    // the same seen from half as far, with the close weight; empty without it
    std::optional<FilteredError> close_error_;
    std::optional<FilteredError> close_flicker_;
    std::vector<OwnRows> own_rows_;

    int32_t pass_ = 0;
    int tiles_across_ = 0;
    std::vector<int32_t> tile_changed_;  // the pass of the last change within reach of a tile
    std::vector<int32_t> decided_at_;    // the pass each pixel was last decided in; -1: never
    std::vector<int32_t> entry_decided_at_;  // and each palette entry
    int changes_[2] = {0, 0};            // of each part in this pass
    std::array<std::vector<float>, 3> spread_[2];  // each part's sum of an entry's pixels' kernels
    std::vector<float> across_sums_[2];             // and of one row's pixels' kernels across
    std::vector<size_t> moved_[2];                  // the entries each part moved in this pass
    std::vector<ShownLevels3> other_levels_[2];     // what the other field shows at an entry's pixels
    // The register pairs a pixel of two bitmaps tries: what each shows (a
    // channel per row), and its flicker's change of cost.
    struct PairCandidates {
        static constexpr int most = 256;
        int count = 0;
        uint8_t reg0[most], reg1[most];
        float shown[3][most], flicker[most], gain[most];
    };
    PairCandidates pair_candidates_[2];  // one for each part of a pass
};

}  // namespace tsl
