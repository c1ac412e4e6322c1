// The conversion's operations that make its dither, interlace and error
// units from the settings.

#include <cstdio>

#include "base/log.h"
#include "base/conversion_options.h"
#include "conversion/conversion.h"
#include "image/tslimage.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"

namespace tsl {

namespace {

// Takes depth before field count, while make_dither_unit() takes them the other way round. Both
// are int16_t, so a swap would compile without complaint.
std::unique_ptr<InterlaceUnit> make_interlace_unit(InterlaceType lace_type, int16_t field, int16_t depth,
                                                   int16_t field_count) {
    switch (lace_type) {
        case InterlaceType::alternate_lines:
            return std::make_unique<InterlaceUnit_HORIZONTAL>(field, depth, field_count);
        case InterlaceType::alternate_columns:
            return std::make_unique<InterlaceUnit_VERTICAL>(field, depth, field_count);
        case InterlaceType::checkerboard: return std::make_unique<InterlaceUnit_CHECKER>(field, depth, field_count);
        case InterlaceType::random: return std::make_unique<InterlaceUnit_PRNG>(field, depth, field_count);
        // Null here differs from the default below, which still makes a unit object; code that
        // uses the result has to allow for both.
        case InterlaceType::no_unit: return nullptr;
        default: return std::make_unique<InterlaceUnit_NONE>(field, depth, field_count);  // 0, 5 and the rest
    }
}

// Returns null for a type not listed, so an unknown setting means no dithering rather than an
// error.
std::unique_ptr<DitherUnit> make_dither_unit(DitherType dither_type, int16_t field, int16_t field_count,
                                             int16_t depth, float level) {
    switch (dither_type) {
        case DitherType::random: return std::make_unique<DitherUnit_PRNG>(field, field_count, depth, level);
        case DitherType::stipple: return std::make_unique<DitherUnit_STIPPLE>(field, field_count, depth, level);
        case DitherType::coloured_random: return std::make_unique<DitherUnit_CPRNG>(field, field_count, depth, level);
        case DitherType::tiny: return std::make_unique<DitherUnit_TINY>(field, field_count, depth, level);
        case DitherType::bayer4: return std::make_unique<DitherUnit_BAYER4>(field, field_count, depth, level);
        case DitherType::meshed: return std::make_unique<DitherUnit_MESHED>(field, field_count, depth, level);
        case DitherType::panmagic: return std::make_unique<DitherUnit_PANMAGIC>(field, field_count, depth, level);
        case DitherType::bayer8: return std::make_unique<DitherUnit_BAYER8>(field, field_count, depth, level);
        default: return nullptr;  // none
    }
}

// Pairs the name shown in the log with the function that makes the unit, so the two cannot drift
// apart.
struct SpatialKind {
    const char* name;
    std::unique_ptr<ErrorUnit> (*make)(int16_t, int16_t, int16_t, float);
};

// Gives each kernel class a function of one common signature, returning the base type, so that its
// address fits the table below.
template <typename Unit>
std::unique_ptr<ErrorUnit> make_spatial(int16_t field_count, int16_t width, int16_t height, float level) {
    return std::make_unique<Unit>(field_count, width, height, level);
}

// The setting's numeric value is the index: 0 picks Floyd-Steinberg and 5 picks Stucki. A row
// inserted in the middle would shift the meaning of those after it.
const SpatialKind spatial_kinds[] = {
    {"Floyd-Steinberg", make_spatial<ErrorUnit_SPATIAL_FLOYD>},
    {"JaJuNi", make_spatial<ErrorUnit_SPATIAL_JAJUNI>},
    {"Zhigang-Fan", make_spatial<ErrorUnit_SPATIAL_ZHIGANG>},
    {"Shiau-Fan #1", make_spatial<ErrorUnit_SPATIAL_SHIAU1>},
    {"Shiau-Fan #2", make_spatial<ErrorUnit_SPATIAL_SHIAU2>},
    {"Stucki", make_spatial<ErrorUnit_SPATIAL_STUCKI>},
    {"Burkes", make_spatial<ErrorUnit_SPATIAL_BURKES>},
    {"Sierra", make_spatial<ErrorUnit_SPATIAL_SIERRA>},
    {"Atkinson", make_spatial<ErrorUnit_SPATIAL_ATKINSON>},
};


}  // namespace

// Hands the unit to the caller without touching the conversion's own, which lets
// reduce_fields_side_by_side() prepare a second set while the first stays in place.
std::unique_ptr<InterlaceUnit> Conversion::new_interlace_unit(int field) const {
    return make_interlace_unit(settings.reduction.lace_type, static_cast<int16_t>(field),
                               static_cast<int16_t>(screen.depth), static_cast<int16_t>(screen.field_count));
}

// Builds a unit for the given field and leaves the conversion's own alone; the result is null when
// no dither is set.
std::unique_ptr<DitherUnit> Conversion::new_dither_unit(int field) const {
    return make_dither_unit(settings.reduction.dither_type, static_cast<int16_t>(field),
                            static_cast<int16_t>(screen.field_count), static_cast<int16_t>(screen.depth),
                            settings.reduction.dither_level);
}

// `announce` is false for the second field's unit when fields run side by side, so the choice is
// not logged again. Even when true, the lines appear only in verbose mode.
std::unique_ptr<ErrorUnit> Conversion::new_error_unit(bool announce) const {
    const ConversionOptions& s = settings;
    const bool verbose = announce && log.verbose();
    // For the log only: a level of 0.75 prints as 75.00%, while the units get the level itself.
    const double percent = 100.0f * s.reduction.error_level;
    const auto count = static_cast<int16_t>(screen.field_count);
    const auto width = static_cast<int16_t>(screen.xsize);
    const auto height = static_cast<int16_t>(screen.ysize);
    if (s.reduction.error_type == ErrorFeedback::other_field) {
        if (verbose) {
            log.say("using FIELD error feedback unit with %.2f%% feedback level, %d iterations...\n", percent,
                        s.reduction.error_iters);
        }
        return std::make_unique<ErrorUnit_FIELD>(count, width, height, s.reduction.error_level);
    }
    if (s.reduction.error_type == ErrorFeedback::neighbours) {
        // in the order of SpatialKernel
        auto kind = static_cast<uint32_t>(s.reduction.spatialerr_type);
        // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295, which is
        // beyond the table, and falls back to row 0.
        if (kind >= std::size(spatial_kinds)) kind = 0;
        if (verbose) {
            log.say("using SPATIAL [%s] error feedback with %.2f%% feedback level...\n", spatial_kinds[kind].name,
                        percent);
        }
        return spatial_kinds[kind].make(count, width, height, s.reduction.error_level);
    }
    if (verbose) log.say("error feedback disabled...\n");
    // Null means no feedback, which is why convert() tests the pointer before setting the
    // iteration or beginning a field.
    return nullptr;
}

// reduce_field() calls this before create_reduce_unit(), because the reduction unit is given the
// pointer stored here. The previous reduction unit must not be run in between, as the unit it was
// given is gone.
void Conversion::create_interlace_unit(int field) {
    interlace_unit.reset();
    interlace_unit = new_interlace_unit(field);
}

// Runs once per reduced field, under the same order rule as the interlace unit: first this, then
// the reduction unit.
void Conversion::create_dither_unit(int field) {
    dither_unit.reset();
    dither_unit = new_dither_unit(field);
}

// Called once by generate(), not per field as the dither and interlace units are. The same error
// unit therefore serves the fields and iterations of convert()'s loop, which tells it where it
// stands through set_iteration() and begin_field().
void Conversion::create_error_unit() {
    error_unit.reset();
    error_unit = new_error_unit(true);
}

}  // namespace tsl
