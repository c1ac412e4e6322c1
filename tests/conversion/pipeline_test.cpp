/*
 * Runs whole conversions on small synthetic screens and checks what they print, which buffers they
 * leave behind and when they do nothing. The fixture installs the built-in tables; a test then
 * adjusts the global settings, builds a screen and runs a conversion on it. Where printed text is
 * compared, the capture starts after the screen is made, so the text comes from the conversion
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tables/line_tables.h"
#include "base/settings.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "support/screen_fixture.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class Pipeline : public test::QuietSettings {
protected:
    void SetUp() override {
        settings().layout.pct_table = builtin_pct;
        settings().layout.dpt_table = builtin_dpt;
    }
    std::unique_ptr<TSLImage> gradient(int fields) {
        return test::make_screen(320, 8, fields, 4, [](int x, int y) {
            return test::Rgb{static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 30), 128};
        });
    }
};

TEST_F(Pipeline, WithoutTableNothingIsConverted) {
    // A missing table is no error here: generate still returns true, but makes neither an error
    // unit nor a work picture. Verbose is on so that the empty output means something.
    settings().layout.pct_table = nullptr;
    set_verbose(true);
    auto image = gradient(2);
    test::ConsoleCapture console;
    Conversion conversion = conversion_of(*image);
    EXPECT_TRUE(conversion.generate());
    EXPECT_EQ(console.out(), "");
    EXPECT_TRUE(image->work_picture.empty());
    EXPECT_FALSE(conversion.error_unit);
}

// The work picture is made for what draws into it: the mask's preview
// (methods above 2) and the diagnostic pictures.
TEST_F(Pipeline, WorkPictureIsMadeForThePreviewOrTheDiagnostics) {
    struct Case {
        int method;
        bool diagnostics;
        bool made;
    };
    const Case cases[] = {{0, false, false}, {2, false, false}, {3, false, true}, {4, false, true}, {0, true, true}};
    for (const Case& c : cases) {
        settings().reduction.method = static_cast<Method>(c.method);
        settings().diagnostics = c.diagnostics;
        test::TempDir folder;  // the diagnostic pictures go to the current folder
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        auto image = gradient(1);
        test::ConsoleCapture console;
        const bool generated = conversion_of(*image).generate();
        // The current folder belongs to the whole process, so it is put back before the assertion:
        // a failing ASSERT_TRUE leaves the test at once and would strand later tests in this
        // case's folder.
        std::filesystem::current_path(previous);
        ASSERT_TRUE(generated);
        EXPECT_EQ(!image->work_picture.empty(), c.made) << "method " << c.method;
    }
}

TEST_F(Pipeline, FieldIterationsRunInOrderAndReportTheirMagnitudes) {
    set_verbose(true);
    settings().reduction.method = Method::scan_subdivision;
    settings().reduction.error_type = ErrorFeedback::other_field;
    settings().reduction.error_iters = 3;
    auto image = gradient(2);
    Conversion conversion = conversion_of(*image);
    test::ConsoleCapture console;
    ASSERT_TRUE(conversion.generate());
    const std::string out = console.out();
    EXPECT_EQ(out.find("creating perception filter"), std::string::npos);
    // The first magnitude is 0.0000 because no error has been gathered yet. It then grows by
    // 0.1998 a field and carries over into the next iteration, which therefore starts at 0.3996
    // and not at zero. Only this beginning is compared, so the later magnitudes are left open.
    const std::string expected_start =
        "generating image...\n"
        "using FIELD error feedback unit with 99.90% feedback level, 3 iterations...\n"
        "error iteration 0... \n"
        "field error magnitude: 0.0000\n"
        "reducing field 0 of 2 / method 1 (scan subdivision)...\n"
        "field error magnitude: 0.1998\n"
        "reducing field 1 of 2 / method 1 (scan subdivision)...\n"
        "error iteration 1... \n"
        "field error magnitude: 0.3996\n";
    EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
    EXPECT_NE(out.find("error iteration 2... \n"), std::string::npos);
    // The counter ends one past the last index, after iterations 0, 1 and 2.
    EXPECT_EQ(conversion.iteration, 3);
    for (const auto& chunky : image->chunkybuffer) EXPECT_FALSE(chunky);
}

TEST_F(Pipeline, DefaultMethodBuildsTheMaskAndPacksTheScreen) {
    set_verbose(true);
    auto image = gradient(2);
    Conversion conversion = conversion_of(*image);
    test::ConsoleCapture console;
    ASSERT_TRUE(conversion.generate());
    // With position 0, rfind can match only at the very start, so this is a prefix test.
    EXPECT_EQ(console.out().rfind("creating perception filter...\ngenerating internal perception filter mask...\n", 0),
              0u);
    ASSERT_TRUE(image->pfm_mask);
    for (int f = 0; f < 2; ++f) {
        // Palette words use their low twelve bits only; the top four must stay clear.
        for (int i = 0; i < image->palettebuffer_words; ++i) EXPECT_EQ(image->palettebuffer[f][i] & 0xF000, 0);
    }
    // The two fields differ (interlace bias) but both hold bitplanes of every line from 1 on.
    bool fields_differ = false;
    for (int i = 0; i < image->framebuffer_words; ++i) fields_differ |= image->framebuffer[0][i] != image->framebuffer[1][i];
    EXPECT_TRUE(fields_differ);
}

TEST_F(Pipeline, SharedBitmapConvertsOneFieldAndDerivesTwoPalettes) {
    settings().layout.fieldmode = FieldMode::shared_bitmap;
    settings().layout.fields = 1;
    settings().reduction.lace_type = InterlaceType::no_unit;
    auto image = test::make_screen(320, 4, 1, 5, [](int x, int) {
        return test::Rgb{static_cast<uint8_t>(x * 255 / 319), 0, 0};
    }, true);
    ASSERT_TRUE(conversion_of(*image).generate());
    // One field was asked for, yet the second palette must exist while the second bitmap must not,
    // since both palettes share the first.
    ASSERT_TRUE(image->palettebuffer[1]);
    EXPECT_FALSE(image->framebuffer[1]);
}

}  // namespace
}  // namespace tsl
