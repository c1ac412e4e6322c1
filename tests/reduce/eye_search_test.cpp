/*
 * Tests a search that lowers a visual cost by changing pixels and palette entries of a finished
 * screen in place. The fixture builds a legal random screen for each mode, with registers that
 * switch palettes along the line, masked registers and undefined entries. One test runs the search
 * and checks that cost falls, that those rules still hold and that the outcome repeats. The other
 * leaves the search out and checks the colour model under it, by packing the screen and comparing
 * predicted colours with the rendered picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/settings.h"
#include "image/eye_model.h"
#include "image/planar.h"
#include "output/picture_display.h"
#include "reduce/eye_search.h"
#include "reduce/shown_colours.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"

namespace tsl {
namespace {

struct Mode {
    // Becomes part of the test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    int fields;      // bitmaps reduced
    int depth;       // native depth of the reduction
    FieldMode fieldmode;
    ShownLevels levels;  // as the viewer is told to show them
};

// A shared bitmap counts as one field here, since one bitmap is reduced, even where several fields
// are displayed from it with palettes of their own.
const Mode modes[] = {
    {"one_field_ste", 1, 4, FieldMode::own_bitmaps, ShownLevels::ste},
    {"one_field_st", 1, 3, FieldMode::own_bitmaps, ShownLevels::st},
    {"shared_bitmap_ste", 1, 5, FieldMode::shared_bitmap, ShownLevels::ste},
    {"shared_bitmap_st", 1, 4, FieldMode::shared_bitmap, ShownLevels::st},
    {"two_fields_ste", 2, 4, FieldMode::own_bitmaps, ShownLevels::ste},
    {"two_fields_15_bit", 2, 5, FieldMode::own_bitmaps, ShownLevels::ste},
};

// A random screen: three palettes a line whose registers switch at columns
// that depend on the register (palette -1, the line above, at the left),
// every register masked at a few columns, a tenth of the entries undefined,
// and every pixel on a register it may show.
class EyeSearchScreen : public test::QuietSettings, public testing::WithParamInterface<Mode> {
protected:
    static constexpr int width = 48;
    static constexpr int height = 100;  // enough rows for the search's four bands

    void SetUp() override {
        QuietSettings::SetUp();
        const Mode& mode = GetParam();
        settings().layout.fieldmode = mode.fieldmode;
        pct_.assign(static_cast<size_t>(width) * 16, 0);
        dpt_.assign(width, 0);
        for (int x = 0; x < width; ++x) {
            for (int r = 0; r < 16; ++r) {
                // Register 5, for example, shows palette -1 in columns 0 to 4, palette 0 in 5 to
                // 20, palette 1 in 21 to 36 and palette 2 from 37 on.
                pct_[static_cast<size_t>(x) * 16 + r] = static_cast<int8_t>(x < r ? -1 : (x < 16 + r ? 0 : (x < 32 + r ? 1 : 2)));
            }
            // Hides one register a column. As 5 and 16 share no factor, any 16 neighbouring
            // columns hide each register once; column 7 hides 35 % 16 = 3.
            dpt_[x] = static_cast<uint16_t>(1u << (x * 5 % 16));
        }
        settings().layout.pct_table = pct_.data();
        settings().layout.dpt_table = dpt_.data();
        image_ = random_screen(mode, 5);
    }

    // The same mode and seed give the same screen, which the repeat check relies on. pct_ and dpt_
    // have to be filled before the call, because usable() reads them while pixels are chosen.
    std::unique_ptr<TSLImage> random_screen(const Mode& mode, unsigned seed) {
        std::mt19937 random(seed);
        auto image = test::make_screen(width, height, mode.fields, mode.depth, [](int x, int y) {
            return test::Rgb{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 2 + (x * y) % 23), static_cast<uint8_t>(200 - y)};
        }, mode.fieldmode == FieldMode::shared_bitmap);
        const int top = (1 << mode.depth) - 1;
        for (int f = 0; f < mode.fields; ++f) {
            uint16_t* palette = image->palettebuffer[f].get();
            for (int i = 0; i < image->palettebuffer_words; ++i) {
                // Entry 0 of each palette stays defined, so register 0 is there for any pixel
                // whose column does not mask it.
                if (random() % 10 == 0 && i % 16 != 0) {
                    palette[i] = 0;
                    continue;
                }
                // Moves a level to the top of its 5-bit field: at depth 3 the shift is 2, and a
                // red level of 7 becomes 7 << 12 = 0x7000.
                const int shift = 5 - mode.depth;
                palette[i] = static_cast<uint16_t>(0x8000 | (random() % (top + 1)) << (10 + shift) |
                                                   (random() % (top + 1)) << (5 + shift) | (random() % (top + 1)) << shift);
            }
            image->chunkybuffer[f].reset(new uint8_t[static_cast<size_t>(width) * height]);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // Starts at a random register and steps upward, wrapping after 15, until one
                    // is usable. Row 0 takes any register: palette -1 would point before the
                    // buffer there, so usable() must not be asked.
                    int reg = static_cast<int>(random() % 16);
                    while (y > 0 && !usable(*image, f, x, y, reg)) reg = (reg + 1) % 16;
                    image->chunkybuffer[f][static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(reg);
                }
            }
        }
        return image;
    }

    // Tells whether a pixel may show a register: it must not be masked, and its entry must have
    // the defined bit 0x8000. Palette -1 reaches back into the line above: with 48 colours a line,
    // row 1 and register 5 give 48 - 16 + 5 = 37. Valid from row 1 on.
    bool usable(const TSLImage& image, int field, int x, int y, int reg) const {
        if ((dpt_[x] >> reg) & 1u) return false;
        const size_t entry = static_cast<size_t>(y) * image.colours_per_line + pct_[static_cast<size_t>(x) * 16 + reg] * 16 + reg;
        return (image.palettebuffer[field][entry] & 0x8000) != 0;
    }

    // Returns a copy, because the search rewrites the image's own buffers and the state before it
    // is needed for comparison.
    std::vector<uint8_t> chunky(const TSLImage& image, int field) const {
        return std::vector<uint8_t>(image.chunkybuffer[field].get(), image.chunkybuffer[field].get() + width * height);
    }
    std::vector<uint16_t> palette(const TSLImage& image, int field) const {
        return std::vector<uint16_t>(image.palettebuffer[field].get(),
                                     image.palettebuffer[field].get() + image.palettebuffer_words);
    }

    std::vector<int8_t> pct_;
    std::vector<uint16_t> dpt_;
    std::unique_ptr<TSLImage> image_;
};

TEST_P(EyeSearchScreen, LowersTheCostKeepsTheRulesAndRepeats) {
    const Mode& mode = GetParam();
    std::vector<uint16_t> palettes_before[2];
    std::vector<uint8_t> chunky_before[2];
    for (int f = 0; f < mode.fields; ++f) palettes_before[f] = palette(*image_, f), chunky_before[f] = chunky(*image_, f);

    EyeSearchSettings search;
    search.pct = settings().layout.pct_table;
    search.dpt = settings().layout.dpt_table;
    search.shared_bitmap = settings().layout.fieldmode == FieldMode::shared_bitmap;
    const EyeSearchReport report = search_for_the_eye(*image_, search);
    EXPECT_LT(report.last_cost, 0.7 * report.first_cost);
    EXPECT_GT(report.pixel_changes, 0);
    // The schedule follows the number of bitmaps, not of displayed fields, so a shared bitmap uses
    // the one for a single bitmap. The bound is the full schedule; fewer passes are accepted.
    const EyeSearchSettings::Schedule& schedule = mode.fields == 2 ? search.two_bitmaps : search.one_bitmap;
    EXPECT_LE(report.pixel_passes,
              schedule.pixel_passes_before_moves + schedule.entry_rounds * schedule.pixel_passes_after_moves);
    EXPECT_GT(report.entry_moves, 0);

    // what the search believes it left is what it left: a new search starts there
    const EyeSearchReport again = search_for_the_eye(*image_, search);
    EXPECT_NEAR(again.first_cost, report.last_cost, 1e-3 * report.last_cost);
    EXPECT_LE(again.last_cost, again.first_cost);

    // Collects the bits a level may not use in all three colour fields: 0x0421 at depth 4, 3 *
    // 0x0421 = 0x0C63 at depth 3, and 0 at depth 5, where each bit is allowed.
    const uint16_t low_bits = static_cast<uint16_t>(((1 << (5 - mode.depth)) - 1) * 0x0421);
    for (int f = 0; f < mode.fields; ++f) {
        const std::vector<uint8_t> after = chunky(*image_, f);
        for (int x = 0; x < width; ++x) EXPECT_EQ(after[x], chunky_before[f][x]) << "row 0 is left alone";
        for (int y = 1; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_TRUE(usable(*image_, f, x, y, after[static_cast<size_t>(y) * width + x])) << x << "," << y;
            }
        }
        const std::vector<uint16_t> words = palette(*image_, f);
        for (size_t i = 0; i < words.size(); ++i) {
            if ((palettes_before[f][i] & 0x8000) == 0) {
                EXPECT_EQ(words[i], palettes_before[f][i]) << "undefined entries stay undefined";
            } else {
                ASSERT_NE(words[i] & 0x8000, 0);
                ASSERT_EQ(words[i] & low_bits, 0) << "levels stay within the depth";
            }
        }
    }

    // the same screen searched again from the start gives the same bytes
    auto twin = random_screen(mode, 5);
    // Two searches, because image_ has been through two by now; after one the buffers need not be
    // equal.
    search_for_the_eye(*twin, search);
    search_for_the_eye(*twin, search);
    for (int f = 0; f < mode.fields; ++f) {
        EXPECT_EQ(chunky(*twin, f), chunky(*image_, f));
        EXPECT_EQ(palette(*twin, f), palette(*image_, f));
    }
}

// What the search believes every pixel shows is what the viewer renders once
// the screen is packed: each field alone and the two blended.
TEST_P(EyeSearchScreen, ShownColoursAreWhatTheViewerRenders) {
    const Mode& mode = GetParam();
    // The expected levels are taken from the palette words before packing, so the loop below has
    // to run ahead of pack_palettes().
    const ShownColours shown(mode.depth, mode.fieldmode == FieldMode::shared_bitmap, mode.fields);
    std::vector<ShownLevels3> expected[2];
    for (int f = 0; f < shown.displayed_fields(); ++f) {
        const int bitmap = mode.fields == 2 ? f : 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int reg = image_->chunkybuffer[bitmap][static_cast<size_t>(y) * width + x];
                // Signed, so that a register on palette -1 in row 0 gives a negative entry that
                // can be caught and read as word 0.
                const long long entry = static_cast<long long>(y) * image_->colours_per_line + pct_[x * 16 + reg] * 16 + reg;
                const uint16_t word = entry < 0 ? 0 : image_->palettebuffer[bitmap][entry];
                expected[f].push_back(shown.field_levels(word, f, static_cast<int>(entry / image_->colours_per_line)));
            }
        }
    }
    for (int f = 0; f < mode.fields; ++f) encode_planar_field(*image_, f);
    pack_palettes(*image_, mode.fieldmode == FieldMode::shared_bitmap);
    StoredPicture picture;
    picture.width = width;
    picture.height = height;
    picture.field_count = shown.displayed_fields();
    for (int f = 0; f < picture.field_count; ++f) {
        // Both displayed fields of a shared bitmap take bitmap 0, while each gets its own packed
        // palette.
        const int bitmap = mode.fields == 2 ? f : 0;
        picture.bitmaps[f].assign(image_->framebuffer[bitmap].get(), image_->framebuffer[bitmap].get() + image_->framebuffer_words);
        picture.palettes[f] = palette(*image_, f);
    }
    const DisplaySetup setup{pct_.data(), PictureLayout{3, 0, width, 0}, mode.levels};
    // Turns the three bytes of pixel i into the opponent colours in which ShownColours answers, so
    // both sides are compared in the same space.
    auto opponent_at = [](const std::vector<uint8_t>& rgb, size_t i) {
        const Triple o = opponent_from_bytes(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        return Vector3{static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2])};
    };
    // Field -1 renders the display with its fields blended; 0 and 1 render one field alone.
    const std::vector<uint8_t> display = render_picture(picture, setup, -1);
    std::vector<uint8_t> fields[2];
    for (int f = 0; f < picture.field_count; ++f) fields[f] = render_picture(picture, setup, f);
    for (size_t i = static_cast<size_t>(width); i < expected[0].size(); ++i) {  // row 0 shows the line above: black
        // With a single field there is nothing to blend, and the display has to equal that field
        // alone.
        const Vector3 blend = picture.field_count == 2 ? shown.blended(expected[0][i], expected[1][i]) : shown.alone(expected[0][i]);
        const Vector3 rendered = opponent_at(display, i);
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(blend[c], rendered[c], 1e-5) << "pixel " << i;
        for (int f = 0; f < picture.field_count; ++f) {
            const Vector3 alone = shown.alone(expected[f][i]), field = opponent_at(fields[f], i);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(alone[c], field[c], 1e-5) << "pixel " << i << " field " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EyeSearchScreen, testing::ValuesIn(modes),
                         [](const testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl
