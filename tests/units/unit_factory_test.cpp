/*
 * Checks which interlace, dither and error units a conversion creates for each number in the
 * settings, including numbers out of range. Each test writes a type into the shared settings,
 * calls the matching create method and looks at the pointer the conversion then holds. The
 * settings are read at the time of that call, so one conversion can serve a whole table of cases.
 * The error tests also compare the console text.
 */
#include <gtest/gtest.h>

#include "base/settings.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class UnitFactory : public test::QuietSettings {
protected:
    // The members below are initialised before this body runs, so the image and the conversion
    // already exist when quiet is turned off. With quiet off, the silence checked in
    // ErrorSelection has to come from verbose being off.
    UnitFactory() { set_quiet(false); }
    // Must stay declared before conversion_, which is made from it: members are initialised in the
    // order of their declaration.
    TSLImage_std_dual image_{"x", 16, 4, 4, 3, 0};
    Conversion conversion_ = conversion_of(image_);
};

// Tells whether the pointer holds a Unit or something derived from it. An empty pointer gives
// false, so a unit that was not created fails the check without a crash. Both template arguments
// are spelled out in the tables, where the function is stored as a pointer.
template <typename Unit, typename Base>
bool is(const std::unique_ptr<Base>& unit) {
    return dynamic_cast<Unit*>(unit.get()) != nullptr;
}

TEST_F(UnitFactory, InterlaceSelection) {
    // Numbers without a unit of their own, here 5 and -3, fall back to the NONE unit, so the
    // pointer is still set.
    const std::pair<int, bool (*)(const std::unique_ptr<InterlaceUnit>&)> cases[] = {
        {0, is<InterlaceUnit_NONE, InterlaceUnit>},       {1, is<InterlaceUnit_HORIZONTAL, InterlaceUnit>},
        {2, is<InterlaceUnit_VERTICAL, InterlaceUnit>},   {3, is<InterlaceUnit_CHECKER, InterlaceUnit>},
        {4, is<InterlaceUnit_PRNG, InterlaceUnit>},       {5, is<InterlaceUnit_NONE, InterlaceUnit>},
        {-3, is<InterlaceUnit_NONE, InterlaceUnit>},
    };
    for (const auto& [type, check] : cases) {
        settings().reduction.lace_type = static_cast<InterlaceType>(type);
        conversion_.create_interlace_unit(1);
        EXPECT_TRUE(check(conversion_.interlace_unit)) << type;
        EXPECT_EQ(conversion_.interlace_unit->field, 1);
    }
    // Only no_unit leaves the pointer empty. The loop has left a unit behind, so this also shows
    // that the old one is dropped.
    settings().reduction.lace_type = InterlaceType::no_unit;
    conversion_.create_interlace_unit(0);
    EXPECT_FALSE(conversion_.interlace_unit);
}

TEST_F(UnitFactory, DitherSelection) {
    const std::pair<int, bool (*)(const std::unique_ptr<DitherUnit>&)> cases[] = {
        {1, is<DitherUnit_PRNG, DitherUnit>},     {2, is<DitherUnit_STIPPLE, DitherUnit>},
        {3, is<DitherUnit_CPRNG, DitherUnit>},    {4, is<DitherUnit_TINY, DitherUnit>},
        {5, is<DitherUnit_BAYER4, DitherUnit>},   {6, is<DitherUnit_MESHED, DitherUnit>},
        {7, is<DitherUnit_PANMAGIC, DitherUnit>}, {8, is<DitherUnit_BAYER8, DitherUnit>},
    };
    for (const auto& [type, check] : cases) {
        settings().reduction.dither_type = static_cast<DitherType>(type);
        conversion_.create_dither_unit(0);
        EXPECT_TRUE(check(conversion_.dither_unit)) << type;
    }
    // Unlike the interlace types, dither numbers just outside 1 to 8 give no unit at all. The
    // first of them also has to clear the BAYER8 unit left by the loop above.
    for (int type : {0, 9, -1}) {
        settings().reduction.dither_type = static_cast<DitherType>(type);
        conversion_.create_dither_unit(0);
        EXPECT_FALSE(conversion_.dither_unit) << type;
    }
}

// One pair of settings and the exact line printed for it in verbose mode. spatial_type matters
// only when error_type is 2; the other rows set it to show that it is ignored.
struct ErrorCase {
    int error_type;
    int spatial_type;
    std::string message;
};

// Adds the parameter through WithParamInterface because UnitFactory is already a GoogleTest
// fixture; TestWithParam would bring in a second testing::Test base.
class ErrorSelection : public UnitFactory, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorSelection, MakesTheUnitAndSaysSoOnlyWhenVerbose) {
    settings().reduction.error_type = static_cast<ErrorFeedback>(GetParam().error_type);
    settings().reduction.spatialerr_type = static_cast<SpatialKernel>(GetParam().spatial_type);
    {
        // The block ends this capture before the second one begins, so each sees only the output
        // of its own call.
        test::ConsoleCapture console;
        conversion_.create_error_unit();
        EXPECT_EQ(console.out(), "");
    }
    set_verbose(true);
    // Set for the FIELD message, which names the iterations; the spatial and disabled messages do
    // not show them.
    settings().reduction.error_iters = 3;
    test::ConsoleCapture console;
    conversion_.create_error_unit();
    EXPECT_EQ(console.out(), GetParam().message);
    // The message alone does not prove that a unit exists, so the pointer is checked too: set for
    // types 1 and 2, empty for 0 and -2.
    EXPECT_EQ(static_cast<bool>(conversion_.error_unit), GetParam().error_type == 1 || GetParam().error_type == 2);
}

// Spatial numbers outside 0 to 8, here 9 and -1, fall back to Floyd-Steinberg, while an error type
// outside 1 and 2 turns feedback off. No case sets the feedback level, so 99.90% is the value the
// fixture's settings start with.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorSelection,
    testing::Values(
        ErrorCase{1, 4, "using FIELD error feedback unit with 99.90% feedback level, 3 iterations...\n"},
        ErrorCase{2, 0, "using SPATIAL [Floyd-Steinberg] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 1, "using SPATIAL [JaJuNi] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 2, "using SPATIAL [Zhigang-Fan] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 3, "using SPATIAL [Shiau-Fan #1] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 4, "using SPATIAL [Shiau-Fan #2] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 5, "using SPATIAL [Stucki] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 6, "using SPATIAL [Burkes] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 7, "using SPATIAL [Sierra] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 8, "using SPATIAL [Atkinson] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, 9, "using SPATIAL [Floyd-Steinberg] error feedback with 99.90% feedback level...\n"},
        ErrorCase{2, -1, "using SPATIAL [Floyd-Steinberg] error feedback with 99.90% feedback level...\n"},
        ErrorCase{0, 5, "error feedback disabled...\n"}, ErrorCase{-2, 5, "error feedback disabled...\n"}),
                         [](const testing::TestParamInfo<ErrorSelection::ParamType>& info) {
                             const auto& p = info.param;
                             // The text has spaces and, for negative types, a minus sign, neither
                             // of which GoogleTest takes in a test name, so it goes through the
                             // shared helper.
                             return test::readable_case_name(info.index, "error type " + std::to_string(p.error_type) + " spatial " + std::to_string(p.spatial_type));
                         });

}  // namespace
}  // namespace tsl
