/*
 * Runs load_screen_source on picture files and on generated test cards, then compares the
 * resulting 24-bit picture and the console text with exact expectations. Each test builds a 320 x
 * 200 screen whose path names the source, loads it with a type, and reads pixels back from its
 * source_picture. A file takes one of the source_ types, while card n is asked for as ~n, a
 * negative number. Console text is captured from before the load, so that messages printed on the
 * way are caught.
 */
#include <gtest/gtest.h>

#include "base/settings.h"
#include "image/tslimage.h"
#include "conversion/picture_file_conversion.h"
#include "source/image_io.h"
#include "source/image_library_files.h"
#include "source/source_intake.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class SourceIntake : public test::QuietSettings {
protected:

    // Any `fields` other than 2 gives the single-field screen. Fields and depth matter to the
    // quantised card, whose number of steps comes from both.
    std::unique_ptr<TSLImage> screen(const std::string& path, int fields = 2, int depth = 4) {
        if (fields == 2) return std::make_unique<TSLImage_std_dual>(path, 320, 200, depth, 3, 2);
        return std::make_unique<TSLImage_std_sgl>(path, 320, 200, depth, 3, 2);
    }

    // The source's pixel at (x, y), y counted from the top.
    static test::Rgb pixel(const TSLImage& image, int x, int y) {
        // Three bytes per pixel, in the order red, green, blue.
        const uint8_t* at = image.source_picture.at(x, y);
        return test::Rgb{at[0], at[1], at[2]};
    }
    bool load(TSLImage& image, int32_t type) { return load_screen_source(image, type, settings(), log()); }
};

// `verbose_lines` is looked for inside the output, so a case may give just the lines it cares
// about: chelsea.tga leaves out the colour depth.
struct SampleCase {
    const char* file;
    int32_t type;
    const char* verbose_lines;
};

class SamplePicture : public SourceIntake, public testing::WithParamInterface<SampleCase> {};

TEST_P(SamplePicture, LoadsAndSanitisesTo24BitsAtScreenSize) {
    set_verbose(true);
    const std::string path = test::data_file(GetParam().file);
    auto image = screen(path);
    test::ConsoleCapture console;
    ASSERT_TRUE(load(*image, GetParam().type));
    const std::string out = console.out();
    EXPECT_NE(out.find(GetParam().verbose_lines), std::string::npos) << out;
    EXPECT_EQ(image->source_picture.width, 320);
    EXPECT_EQ(image->source_picture.height, 200);
    // 192000 bytes: rows follow each other without padding.
    EXPECT_EQ(image->source_picture.pixels.size(), 320u * 200u * 3u);

    // Saving and reading back shows that the file written keeps the size and the 24 bits, not just
    // the picture in memory.
    test::TempDir folder;
    const std::string reference = (folder / "srcref.png").string();
    ASSERT_TRUE(image_library_files().save_png(image->source_picture, reference));
    Bitmap written = image_io().load_png(reference, log());
    ASSERT_TRUE(written);
    EXPECT_EQ(FreeImage_GetBPP(written.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(written.get()), 320u);
    EXPECT_EQ(FreeImage_GetHeight(written.get()), 200u);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SamplePicture,
    testing::Values(
        SampleCase{"coffee.jpg", source_jpeg,
                   "check colour depth: 24 ...ok.\ncheck dimensions: 600 x 400 ...resizing to 320 x 200... ...ok.\n"},
        SampleCase{"chelsea.tga", source_targa, "check dimensions: 451 x 300 ...resizing to 320 x 200... ...ok.\n"},
        SampleCase{"coffee-rgba32.tga", source_targa,
                   "check colour depth: 24 ...ok.\ncheck dimensions: 320 x 200 ...ok.\n"},
        SampleCase{"astronaut-pal8.png", source_png,
                   "check colour depth: 8 ...converting to 24bit RGB... ...ok.\n"
                   "check dimensions: 640 x 480 ...resizing to 320 x 200... ...ok.\n"}),
                         [](const testing::TestParamInfo<SamplePicture::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, std::string(p.file));
                         });

TEST_F(SourceIntake, MissingFileIsReportedByTheLibraryAndFails) {
    auto image = screen("no-such-file.jpg");
    test::ConsoleCapture console;
    EXPECT_FALSE(load(*image, source_jpeg));
    EXPECT_EQ(console.out(), "\n*** JPEG Format\nFreeImage_Load: failed to open file no-such-file.jpg ***\n");
    EXPECT_TRUE(image->source_picture.empty());
}

TEST_F(SourceIntake, LibraryMessagesPrintPerCentSignsUnchanged) {
    // Used as a printf format, this path would have its %d and %s replaced by stray arguments.
    auto image = screen("100%d%s.png");
    test::ConsoleCapture console;
    EXPECT_FALSE(load(*image, source_png));
    EXPECT_EQ(console.out(), "\n*** PNG Format\nFreeImage_Load: failed to open file 100%d%s.png ***\n");
}

TEST_F(SourceIntake, CorruptFileFails) {
    test::TempDir folder;
    // The file opens, so the failure has to come from its contents, unlike that of a missing file.
    const std::string path = folder.write("bad.png", "this is not a picture");
    auto image = screen(path);
    test::ConsoleCapture console;
    EXPECT_FALSE(load(*image, source_png));
}

TEST_F(SourceIntake, AnEmptyPictureIsNotSaved) {
    EXPECT_FALSE(image_library_files().save_png(RgbPicture{}, "unused.png"));
    EXPECT_FALSE(std::filesystem::exists("unused.png"));
}

TEST_F(SourceIntake, PlainRampWithBlackTopRow) {
    auto image = screen("_test0");
    ASSERT_TRUE(load(*image, ~0));
    // Column 100 would be grey 100 in any ramp row, so 0 here shows the row was blacked.
    EXPECT_EQ(pixel(*image, 100, 0).red, 0);  // top row
    EXPECT_EQ(pixel(*image, 255, 199).green, 255);
    // The ramp is the column modulo 256: it falls back to 0 at 256 and reaches 319 - 256 = 63 at
    // the right edge.
    EXPECT_EQ(pixel(*image, 256, 199).blue, 0);
    EXPECT_EQ(pixel(*image, 319, 1).red, 63);
}

TEST_F(SourceIntake, QuantisedRampStepsFollowFieldsAndDepth) {
    auto single = screen("_test1", 1, 4);
    ASSERT_TRUE(load(*single, ~1));
    // L = 15: column 11 gives q = floor(15 * 11 / 320 + 0.5) = 1, grey 17
    EXPECT_EQ(pixel(*single, 11, 199).red, 17);
    // One column earlier, 15 * 10 / 320 + 0.5 = 0.97 still floors to 0, which pins the step
    // between columns 10 and 11.
    EXPECT_EQ(pixel(*single, 10, 199).red, 0);
    EXPECT_EQ(pixel(*single, 319, 199).red, 255);

    auto dual = screen("_test1", 2, 4);
    // Two fields double the steps, 2 * 15 = 30, so the first one comes sooner and is fainter than
    // with a single field.
    ASSERT_TRUE(load(*dual, ~1));
    // L = 30: column 6 gives q = 1, grey floor(255 / 30 + 0.5) = 9
    EXPECT_EQ(pixel(*dual, 6, 199).red, 9);
    // 30 * 5 / 320 + 0.5 = 0.97 floors to 0.
    EXPECT_EQ(pixel(*dual, 5, 199).red, 0);
}

TEST_F(SourceIntake, NoiseCardStartsFromItsSeedEveryTime) {
    auto image = screen("_test2");
    ASSERT_TRUE(load(*image, ~2));
    // The same generator as the card's, with 32-bit wrap-around. The state advances before a byte
    // is taken from bits 15 to 22, so the seed itself is never output: the first state is
    // 251108828, which gives 239. Calls must follow the order red, green, blue.
    uint32_t state = 12951;
    auto next_byte = [&state] {
        state = state * 19387u + 27791u;
        return static_cast<uint8_t>(state >> 15);
    };
    // the first row written is the one below the black top row
    const test::Rgb first = pixel(*image, 0, 1);
    EXPECT_EQ(first.red, next_byte());
    EXPECT_EQ(first.green, next_byte());
    EXPECT_EQ(first.blue, next_byte());
    const test::Rgb second = pixel(*image, 1, 1);
    // The fourth byte of the stream: nothing is drawn or skipped between neighbouring pixels.
    EXPECT_EQ(second.red, next_byte());

    auto again = screen("_test2");
    ASSERT_TRUE(load(*again, ~2));
    // A generator that carried its state over from the first load would give another value here.
    EXPECT_EQ(pixel(*again, 0, 1).red, first.red);
}

TEST_F(SourceIntake, UnknownCardWarnsAndMakesThePlainRamp) {
    auto image = screen("_test7");
    test::ConsoleCapture console;
    // An unknown number is a warning and not a failure: the load succeeds with card 0's ramp,
    // where column 200 is grey 200.
    ASSERT_TRUE(load(*image, ~7));
    EXPECT_EQ(console.out(), "unknown testcard index (7)\n");
    EXPECT_EQ(pixel(*image, 200, 199).red, 200);
}

// The programs print the library's open and close lines; a handle opened in
// a server's conversion says nothing.
TEST_F(SourceIntake, HandleOpensOnceSilentlyAndKnowsItsVersion) {
    // With quiet off, the empty console checked at the end cannot be put down to that setting.
    set_quiet(false);
    test::ConsoleCapture console;
    ImageIO& first = image_io();
    ImageIO& second = image_io();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.version(), FreeImage_GetVersion());
    // One close is enough after two calls, since both returned the same object. `first` and
    // `second` must not be used from here on.
    close_image_io();
    EXPECT_FALSE(image_io_is_open());
    EXPECT_EQ(console.out(), "");
}

}  // namespace
}  // namespace tsl
