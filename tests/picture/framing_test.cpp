// Crop, tone and the ways a picture is brought to the screen size, on small
// pictures whose every pixel is known.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "picture/framing.h"

namespace tsl {
namespace {

struct Rgb {
    uint8_t red, green, blue;
    // The EXPECT_EQ checks on whole pictures compare nested vectors of Rgb, which needs this
    // equality of all three channels.
    bool operator==(const Rgb&) const = default;
};

// GoogleTest prints the colours of a failed comparison through this operator. The channels are
// widened to int because a uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ')';
}

constexpr Rgb black{0, 0, 0}, red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};

// A picture from rows of colours, the top row first.
RgbPicture picture_of(const std::vector<std::vector<Rgb>>& rows) {
    // The width comes from the first row alone, so there must be at least one row, and no later
    // row may be shorter: the loops index rows[y][x] unchecked.
    RgbPicture picture(static_cast<int32_t>(rows.front().size()), static_cast<int32_t>(rows.size()));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) picture.set(x, y, rows[y][x].red, rows[y][x].green, rows[y][x].blue);
    }
    return picture;
}

// The inverse of picture_of, so that a result can be compared with rows written out in the test
// and a failure names colours instead of raw bytes.
std::vector<std::vector<Rgb>> rows_of(const RgbPicture& picture) {
    std::vector<std::vector<Rgb>> rows(picture.height, std::vector<Rgb>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* at = picture.at(x, y);
            rows[y][x] = {at[0], at[1], at[2]};
        }
    }
    return rows;
}

// The outer vector holds the rows, hence height before width in the construction: filled(4, 2,
// red) is two rows of four.
std::vector<std::vector<Rgb>> filled(int width, int height, Rgb colour) {
    return std::vector<std::vector<Rgb>>(height, std::vector<Rgb>(width, colour));
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct FitCase {
    const char* name;
    std::vector<std::vector<Rgb>> source;
    Fit mode;
    std::vector<std::vector<Rgb>> screen;  // 4 x 4
};

// Sources that show a position or a bar need no scaling, so no blended pixel can blur the
// expectation; those that do scale have a single colour. The 8 x 4 picture already has the
// screen's height, so filling keeps its columns 2 to 5, red and blue. A 4 x 1 picture leaves three
// spare rows, one above and two below.
const FitCase fit_cases[] = {
    {"wide_picture_fitted_gets_bars_above_and_below", filled(4, 2, red), Fit::fit,
     {{black, black, black, black}, {red, red, red, red}, {red, red, red, red}, {black, black, black, black}}},
    {"tall_picture_fitted_gets_bars_left_and_right", filled(2, 4, blue), Fit::fit,
     {{black, blue, blue, black}, {black, blue, blue, black}, {black, blue, blue, black}, {black, blue, blue, black}}},
    // an odd bar's extra row or column goes below or to the right
    {"odd_bars_leave_the_extra_row_below", filled(4, 1, red), Fit::fit,
     {{black, black, black, black}, {red, red, red, red}, {black, black, black, black}, {black, black, black, black}}},
    {"odd_bars_leave_the_extra_column_right", filled(1, 4, blue), Fit::fit,
     {{black, blue, black, black}, {black, blue, black, black}, {black, blue, black, black}, {black, blue, black, black}}},
    {"wide_picture_filling_loses_its_sides",
     {{green, green, red, red, blue, blue, white, white}, {green, green, red, red, blue, blue, white, white},
      {green, green, red, red, blue, blue, white, white}, {green, green, red, red, blue, blue, white, white}},
     Fit::fill,
     {{red, red, blue, blue}, {red, red, blue, blue}, {red, red, blue, blue}, {red, red, blue, blue}}},
    {"picture_of_the_screens_shape_fills_it_whole", filled(8, 8, green), Fit::fill, filled(4, 4, green)},
    {"stretching_takes_the_whole_picture", filled(2, 8, white), Fit::stretch, filled(4, 4, white)},
};

class FitToScreen : public testing::TestWithParam<FitCase> {};

TEST_P(FitToScreen, GivesTheExpectedScreen) {
    // The view reads pixels in place, so the picture is kept in a local that outlives the call.
    const RgbPicture source = picture_of(GetParam().source);
    const RgbPicture screen = fit_to_screen(view_of(source), 4, 4, GetParam().mode);
    EXPECT_EQ(rows_of(screen), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitToScreen, testing::ValuesIn(fit_cases),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(CropSource, TakesTheRectangleCountedFromTheTopLeft) {
    // Three rows tell the two ways of counting apart: y = 1 from the top takes green over white,
    // while from the bottom it would take two green rows.
    const RgbPicture source = picture_of({{red, red, green, green}, {red, red, green, green}, {blue, blue, white, white}});
    ConversionSettings s;
    s.framing.crop_given = true;
    s.framing.crop_width = 2, s.framing.crop_height = 2, s.framing.crop_x = 2, s.framing.crop_y = 1;
    // Starts as the opposite of the expected answer, so the check passes only if crop_source sets
    // it.
    bool fits = false;
    const std::optional<RgbView> cropped = crop_source(view_of(source), s.framing, fits);
    ASSERT_TRUE(fits);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(rows_of(copy_of(*cropped)), (std::vector<std::vector<Rgb>>{{green, green}, {white, white}}));
}

// On a picture 4 wide, x = 3 with width 2 ends at 5 and is refused; x = 2 ends at exactly 4 and is
// accepted. The height of 3 touches the bottom edge in both, which is allowed.
TEST(CropSource, ARectangleReachingPastTheEdgeDoesNotFit) {
    const RgbPicture source = picture_of(filled(4, 3, red));
    ConversionSettings s;
    s.framing.crop_given = true;
    s.framing.crop_width = 2, s.framing.crop_height = 3, s.framing.crop_x = 3, s.framing.crop_y = 0;
    bool fits = true;
    EXPECT_FALSE(crop_source(view_of(source), s.framing, fits));
    EXPECT_FALSE(fits);
    s.framing.crop_x = 2;
    EXPECT_TRUE(crop_source(view_of(source), s.framing, fits));
    EXPECT_TRUE(fits);
}

// No view comes back here, just as for a crop that does not fit; only the flag tells the two
// apart.
TEST(CropSource, WithoutACropThePictureStays) {
    const RgbPicture source = picture_of(filled(4, 3, red));
    bool fits = false;
    EXPECT_FALSE(crop_source(view_of(source), Framing{}, fits));
    EXPECT_TRUE(fits);
}

// Brightness 0, contrast 0, saturation 1 and gamma 1 change nothing, so each case moves one value
// away from these. For contrast 0.5, 64 is 0.251, which becomes (0.251 - 0.5) * 1.5 + 0.5 = 0.126,
// or 32. For saturation 2, the grey of {128, 100, 100} is about 106, so 128 goes to 150 and 100 to
// 94.
struct ToneCase {
    const char* name;
    float brightness, contrast, saturation, gamma;
    Rgb before, after;
};

// The expectations are worked out by hand from the definitions: each channel
// v in 0..1 becomes v^(1/gamma), then (v - 0.5)(1 + contrast) + 0.5, then
// + brightness; then each channel moves from the pixel's grey (0.2126 R +
// 0.7152 G + 0.0722 B) by the saturation; clamped, rounded to 1/255.
const ToneCase tone_cases[] = {
    {"brightness_adds", 0.2f, 0, 1, 1, {100, 0, 255}, {151, 51, 255}},
    {"brightness_minus_one_is_black", -1, 0, 1, 1, {255, 128, 7}, {0, 0, 0}},
    {"contrast_minus_one_is_mid_grey", 0, -1, 1, 1, {0, 77, 255}, {128, 128, 128}},
    {"contrast_half_widens_the_spread", 0, 0.5f, 1, 1, {64, 128, 192}, {32, 128, 224}},
    {"gamma_two_is_the_square_root", 0, 0, 1, 2, {64, 0, 255}, {128, 0, 255}},
    {"saturation_zero_is_the_grey", 0, 0, 0, 1, {255, 0, 0}, {54, 54, 54}},
    {"saturation_two_doubles_the_colour", 0, 0, 2, 1, {128, 100, 100}, {150, 94, 94}},
};

class AdjustTone : public testing::TestWithParam<ToneCase> {};

TEST_P(AdjustTone, GivesTheHandWorkedColour) {
    const ToneCase& c = GetParam();
    // One pixel is enough, since the expected colour depends on that pixel alone; adjust_tone
    // changes the picture in place.
    RgbPicture picture = picture_of({{c.before}});
    ConversionSettings s;
    s.framing.brightness = c.brightness, s.framing.contrast = c.contrast, s.framing.saturation = c.saturation,
    s.framing.gamma = c.gamma;
    EXPECT_TRUE(adjust_tone(picture, s.framing));
    EXPECT_EQ(rows_of(picture)[0][0], c.after);
}

// The prefix makes this suite Cases/AdjustTone, separate from the plain AdjustTone test below, so
// a test filter must allow for both names.
INSTANTIATE_TEST_SUITE_P(Cases, AdjustTone, testing::ValuesIn(tone_cases),
                         [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// Relies on a default Framing holding the neutral values. The false result reports that there was
// nothing to adjust, and the copy taken beforehand shows that the pixels agree with it.
TEST(AdjustTone, NeutralValuesLeaveEveryPixel) {
    RgbPicture picture = picture_of({{red, {1, 2, 3}, {250, 128, 77}}});
    const auto before = rows_of(picture);
    EXPECT_FALSE(adjust_tone(picture, Framing{}));
    EXPECT_EQ(rows_of(picture), before);
}

}  // namespace
}  // namespace tsl
