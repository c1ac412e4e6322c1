// Entry moves with two bitmaps: an entry of one field shows, at each of its
// pixels, blended with what the other field shows there. A move changes
// its pixels by different amounts; the kernel sums weigh their mean change,
// which chooses the move, and the exact cost within the entry's reach,
// worked out before and after, decides whether it is kept.

#include "reduce/eye_search_state.h"

namespace tsl {

// What the other field shows at pixel `at`.
ShownLevels3 EyeSearch::other_field_levels(size_t at, int field) const {
    const int x = static_cast<int>(at % width_), row = static_cast<int>(at / width_);
    const int other = 1 - field;
    return levels_[other][entry(x, row, chunky_[other][chunky_index(x, row)])];
}

uint16_t EyeSearch::best_field_entry_word(int field, size_t index, const uint32_t* pixels, size_t count,
                                          const EntrySums& error, const EntrySums& flicker, int part) {
    std::vector<ShownLevels3>& theirs = other_levels_[part];
    theirs.resize(count);
    for (size_t k = 0; k < count; ++k) theirs[k] = other_field_levels(pixels[k], field);
    const uint16_t word = palette_[field][index];
    const int line = static_cast<int>(index / cpl_);
    const Vector3 old_alone = shown_.alone(levels_[field][index]);
    float own_now = 0.0f;
    if (weighs_own_terms()) {
        for (size_t k = 0; k < count; ++k) own_now += own_term(pixels[k], shown_now_[pixels[k]]);
    }
    const float share = 1.0f / static_cast<float>(count);
    float best = -least_gain;
    uint16_t best_word = word;
    for (const uint16_t candidate : entry_moves_from(word)) {
        const ShownLevels3 levels = shown_.field_levels(candidate, field, line);
        Vector3 mean{};
        float own = 0.0f;
        for (size_t k = 0; k < count; ++k) {
            const Vector3 shown =
                field == 0 ? shown_.blended(levels, theirs[k]) : shown_.blended(theirs[k], levels);
            add_to(mean, minus(shown, shown_now_[pixels[k]]));
            if (weighs_own_terms()) own += own_term(pixels[k], shown);
        }
        for (float& m : mean) m *= share;
        // field 0 minus field 1 moves with field 0's entry, against field 1's
        Vector3 difference = minus(shown_.alone(levels), old_alone);
        if (field == 1) difference = minus(Vector3{}, difference);
        const float gain = FilteredError::change(error.gradient, error.curvature, mean) + (own - own_now) +
                           FilteredError::change(flicker.gradient, flicker.curvature, difference);
        if (gain < best) best = gain, best_word = candidate;
    }
    return best_word;
}

// The cost of everything within reach of the entry's pixels: the kept
// errors within the window and the pixels' own terms.
double EyeSearch::cost_within(const EntryWindow& box, const uint32_t* pixels, size_t count) const {
    double total = 0.0;
    for (const std::optional<FilteredError>* kept : {&error_, &flicker_, &close_error_, &close_flicker_}) {
        if (!kept->has_value()) continue;
        const EntryWindow window = reach_of(box, (*kept)->radius());
        total += (*kept)->cost_within(window.x0, window.x1, window.y0, window.y1);
    }
    if (weighs_own_terms()) {
        for (size_t k = 0; k < count; ++k) total += own_term(pixels[k], shown_now_[pixels[k]]);
    }
    return total;
}

bool EyeSearch::try_field_entry_word(int field, size_t index, uint16_t word, const uint32_t* pixels, size_t count,
                                     const EntryWindow& box) {
    const uint16_t old_word = palette_[field][index];
    const double before = cost_within(box, pixels, count);
    set_field_entry_word(field, index, word, pixels, count);
    if (cost_within(box, pixels, count) - before < -least_gain) {
        for (size_t k = 0; k < count; ++k) {
            mark_reach(static_cast<int>(pixels[k] % width_), static_cast<int>(pixels[k] / width_), pass_);
        }
        return true;
    }
    set_field_entry_word(field, index, old_word, pixels, count);
    return false;
}

void EyeSearch::set_field_entry_word(int field, size_t index, uint16_t word, const uint32_t* pixels, size_t count) {
    palette_[field][index] = word;
    levels_[field][index] = shown_.field_levels(word, field, static_cast<int>(index / cpl_));
    for (size_t k = 0; k < count; ++k) {
        const size_t at = pixels[k];
        const int x = static_cast<int>(at % width_), row = static_cast<int>(at / width_);
        const int reg0 = chunky_[0][chunky_index(x, row)], reg1 = chunky_[1][chunky_index(x, row)];
        const Vector3 shown = shown_at(x, row, reg0, reg1), difference = difference_at(x, row, reg0, reg1);
        for_each_error([&](FilteredError& error, FilteredError* flicker) {
            error.add(x, row, minus(shown, shown_now_[at]));
            if (flicker != nullptr) flicker->add(x, row, minus(difference, fields_now_[at]));
        });
        shown_now_[at] = shown;
        fields_now_[at] = difference;
    }
}

}  // namespace tsl
