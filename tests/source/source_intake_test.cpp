#include <gtest/gtest.h>

#include "base/settings.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "conversion/screen_source.h"
#include "source/source_intake.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class SourceIntake : public test::QuietSettings {
protected:

    std::unique_ptr<TSLImage> screen(const std::string& path, int fields = 2, int depth = 4) {
        if (fields == 2) return std::make_unique<TSLImage_std_dual>(path, 320, 200, depth, 3, 2);
        return std::make_unique<TSLImage_std_sgl>(path, 320, 200, depth, 3, 2);
    }

    static RGBQUAD pixel(FIBITMAP* bitmap, unsigned x, unsigned library_row) {
        RGBQUAD colour{};
        EXPECT_TRUE(FreeImage_GetPixelColor(bitmap, x, library_row, &colour));
        return colour;
    }
};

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
    ASSERT_TRUE(load_source(*image, GetParam().type, log()));
    ASSERT_TRUE(sanitise_source(*image, settings(), log()));
    const std::string out = console.out();
    EXPECT_NE(out.find(GetParam().verbose_lines), std::string::npos) << out;
    EXPECT_EQ(FreeImage_GetBPP(image->source_bitmap.get()), 24u);
    EXPECT_EQ(FreeImage_GetWidth(image->source_bitmap.get()), 320u);
    EXPECT_EQ(FreeImage_GetHeight(image->source_bitmap.get()), 200u);

    test::TempDir folder;
    const std::string reference = (folder / "srcref.png").string();
    ASSERT_TRUE(write_reference_png(image->source_bitmap.get(), reference));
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
    EXPECT_FALSE(load_source(*image, source_jpeg, log()));
    EXPECT_EQ(console.out(), "\n*** JPEG Format\nFreeImage_Load: failed to open file no-such-file.jpg ***\n");
    EXPECT_FALSE(image->source_bitmap);
}

TEST_F(SourceIntake, LibraryMessagesPrintPerCentSignsUnchanged) {
    auto image = screen("100%d%s.png");
    test::ConsoleCapture console;
    EXPECT_FALSE(load_source(*image, source_png, log()));
    EXPECT_EQ(console.out(), "\n*** PNG Format\nFreeImage_Load: failed to open file 100%d%s.png ***\n");
}

TEST_F(SourceIntake, CorruptFileFails) {
    test::TempDir folder;
    const std::string path = folder.write("bad.png", "this is not a picture");
    auto image = screen(path);
    test::ConsoleCapture console;
    EXPECT_FALSE(load_source(*image, source_png, log()));
}

TEST_F(SourceIntake, SanitiseWithoutSourceFails) {
    auto image = screen("x.jpg");
    EXPECT_FALSE(sanitise_source(*image, settings(), log()));
    EXPECT_FALSE(write_reference_png(image->source_bitmap.get(), "unused.png"));
}

TEST_F(SourceIntake, PlainRampWithBlackTopRow) {
    auto image = screen("_test0");
    ASSERT_TRUE(load_source(*image, ~0, log()));
    FIBITMAP* card = image->source_bitmap.get();
    EXPECT_EQ(pixel(card, 100, 199).rgbRed, 0);   // top row
    EXPECT_EQ(pixel(card, 255, 0).rgbGreen, 255);
    EXPECT_EQ(pixel(card, 256, 0).rgbBlue, 0);
    EXPECT_EQ(pixel(card, 319, 198).rgbRed, 63);
}

TEST_F(SourceIntake, QuantisedRampStepsFollowFieldsAndDepth) {
    auto single = screen("_test1", 1, 4);
    ASSERT_TRUE(load_source(*single, ~1, log()));
    // L = 15: column 11 gives q = floor(15 * 11 / 320 + 0.5) = 1, grey 17
    EXPECT_EQ(pixel(single->source_bitmap.get(), 11, 0).rgbRed, 17);
    EXPECT_EQ(pixel(single->source_bitmap.get(), 10, 0).rgbRed, 0);
    EXPECT_EQ(pixel(single->source_bitmap.get(), 319, 0).rgbRed, 255);

    auto dual = screen("_test1", 2, 4);
    ASSERT_TRUE(load_source(*dual, ~1, log()));
    // L = 30: column 6 gives q = 1, grey floor(255 / 30 + 0.5) = 9
    EXPECT_EQ(pixel(dual->source_bitmap.get(), 6, 0).rgbRed, 9);
    EXPECT_EQ(pixel(dual->source_bitmap.get(), 5, 0).rgbRed, 0);
}

TEST_F(SourceIntake, NoiseCardStartsFromItsSeedEveryTime) {
    auto image = screen("_test2");
    ASSERT_TRUE(load_source(*image, ~2, log()));
    uint32_t state = 12951;
    auto next_byte = [&state] {
        state = state * 19387u + 27791u;
        return static_cast<BYTE>(state >> 15);
    };
    const RGBQUAD first = pixel(image->source_bitmap.get(), 0, 198);
    EXPECT_EQ(first.rgbRed, next_byte());
    EXPECT_EQ(first.rgbGreen, next_byte());
    EXPECT_EQ(first.rgbBlue, next_byte());
    const RGBQUAD second = pixel(image->source_bitmap.get(), 1, 198);
    EXPECT_EQ(second.rgbRed, next_byte());

    auto again = screen("_test2");
    ASSERT_TRUE(load_source(*again, ~2, log()));
    EXPECT_EQ(pixel(again->source_bitmap.get(), 0, 198).rgbRed, first.rgbRed);
}

TEST_F(SourceIntake, UnknownCardWarnsAndMakesThePlainRamp) {
    auto image = screen("_test7");
    test::ConsoleCapture console;
    ASSERT_TRUE(load_source(*image, ~7, log()));
    EXPECT_EQ(console.out(), "unknown testcard index (7)\n");
    EXPECT_EQ(pixel(image->source_bitmap.get(), 200, 0).rgbRed, 200);
}

// The programs print the library's open and close lines; a handle opened in
// a server's conversion says nothing.
TEST_F(SourceIntake, HandleOpensOnceSilentlyAndKnowsItsVersion) {
    set_quiet(false);
    test::ConsoleCapture console;
    ImageIO& first = image_io();
    ImageIO& second = image_io();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.version(), FreeImage_GetVersion());
    close_image_io();
    EXPECT_FALSE(image_io_is_open());
    EXPECT_EQ(console.out(), "");
}

}  // namespace
}  // namespace tsl
