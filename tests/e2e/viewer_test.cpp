// tslview as a user runs it: round trips against the converter's own final
// diagnostic image, and damaged files refused cleanly.

#include <gtest/gtest.h>

#include <FreeImage.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_tsl5;
using test::run_tslview;

// Top-down RGB bytes of a PNG, or nothing.
std::vector<uint8_t> png_pixels(const std::filesystem::path& path, int& width, int& height) {
    // On failure the result is empty and width and height keep the caller's values. Callers that
    // start them at 0 can therefore detect an unreadable file by its size.
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (bitmap == nullptr) return {};
    width = static_cast<int>(FreeImage_GetWidth(bitmap));
    height = static_cast<int>(FreeImage_GetHeight(bitmap));
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RGBQUAD c{};
            // FreeImage counts rows from the bottom, so the row is turned round: with a height of
            // 200, y = 0 reads row 199, the top of the picture.
            FreeImage_GetPixelColor(bitmap, x, height - 1 - y, &c);
            // The channels are taken by name because their order in memory depends on the
            // platform.
            rgb.insert(rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    // FreeImage_Load hands the bitmap to the caller, who has to release it. The pixels have been
    // copied by now.
    FreeImage_Unload(bitmap);
    return rgb;
}

struct RoundTrip {
    std::vector<std::string> convert;
    std::vector<std::string> view;
};

class ViewerRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ViewerRoundTrip, ShowsWhatTheConverterSawRowsOneOn) {
    test::TempDir folder;
    // The -dg option makes the converter leave final.png beside the picture, which is the
    // reference for the comparison below.
    std::vector<std::string> convert = {"-q", "-dg", "_test2", "-o", "card.TSL"};
    convert.insert(convert.end(), GetParam().convert.begin(), GetParam().convert.end());
    ASSERT_EQ(run_tsl5(convert, folder.path()).status, 0);
    std::vector<std::string> view = {"-q", "card.TSL"};
    view.insert(view.end(), GetParam().view.begin(), GetParam().view.end());
    const auto shown = run_tslview(view, folder.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "");
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // No -o is given to the viewer, so the output name comes from the input: card.TSL becomes
    // card.png.
    const auto preview = png_pixels(folder / "card.png", w1, h1);
    const auto final_image = png_pixels(folder / "final.png", w2, h2);
    // An unreadable preview leaves w1 at 0 and stops here, so two empty images can't pass as
    // equal.
    ASSERT_EQ(w1, 320);
    ASSERT_EQ(h1, 200);
    // This check has to be fatal: std::equal below takes its length from the preview alone and
    // would read past the end of a shorter final image.
    ASSERT_EQ(preview.size(), final_image.size());
    // The first row is left out on both sides. It takes 320 x 3 = 960 bytes, so the comparison
    // covers rows 1 to 199.
    EXPECT_TRUE(std::equal(preview.begin() + 320 * 3, preview.end(), final_image.begin() + 320 * 3));
}

// The first list goes to the converter and the second to the viewer. The cases with -cd in both
// lists give the two programs different values, so the viewer's picture has to match the
// converter's across that difference.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ViewerRoundTrip,
    testing::Values(RoundTrip{{}, {}},                                   // two fields, deltas adopted
                    RoundTrip{{"-m", "0", "-lt", "0"}, {}},              // fields differ everywhere
                    RoundTrip{{"-f", "1"}, {}},                          // one field
                    RoundTrip{{"-s", "1"}, {}}, RoundTrip{{"-s", "2"}, {}},
                    RoundTrip{{"-s", "3"}, {}},                          // no header
                    RoundTrip{{"-cd", "st", "-f", "1", "-s", "3"}, {"-cd", "3"}},
                    RoundTrip{{"-cd", "3"}, {"-cd", "st"}},
                    // method 7's search changes the screen after the reduction: the
                    // diagnostics show the screen as it ends
                    RoundTrip{{"-m", "7"}, {}}, RoundTrip{{"-m", "7", "-f", "1", "-cd", "3"}, {"-cd", "st"}}),
                         [](const testing::TestParamInfo<ViewerRoundTrip::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, test::joined(p.convert) + " view " + test::joined(p.view));
                         });

TEST(Viewer, SharedBitmapShowsBothDerivedPalettesAndFieldImages) {
    test::TempDir folder;
    ASSERT_EQ(run_tsl5({"-q", "-f", "1", "-fm", "1", "_test1", "-o", "dual.TSL"}, folder.path()).status, 0);
    const auto shown = run_tslview({"--fields", "dual.TSL", "-o", "dual-view.png"}, folder.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Without -q each image written gets a line, the blended one first. The field images take
    // their names from the -o name, with .field0 or .field1 put before the extension.
    EXPECT_EQ(shown.out,
              "dual.TSL -> dual-view.png\ndual.TSL -> dual-view.field0.png\ndual.TSL -> dual-view.field1.png\n");
    int w = 0, h = 0;
    const auto field0 = png_pixels(folder / "dual-view.field0.png", w, h);
    const auto field1 = png_pixels(folder / "dual-view.field1.png", w, h);
    const auto blended = png_pixels(folder / "dual-view.png", w, h);
    // The loop below indexes by the length of the blended image, so a field image of another size,
    // or one that failed to load, must stop the test first.
    ASSERT_EQ(field0.size(), blended.size());
    // The two palettes differ somewhere on the ramp, and the display lies between them.
    EXPECT_NE(field0, field1);
    // The bounds are tested for each colour channel, from the second row on as in the round trip.
    // If the fields hold 64 and 96, any blended value from 64 to 96 passes, so no exact rounding
    // is demanded.
    for (size_t i = 320 * 3; i < blended.size(); ++i) {
        EXPECT_GE(blended[i], std::min(field0[i], field1[i]));
        EXPECT_LE(blended[i], std::max(field0[i], field1[i]));
    }
}

TEST(Viewer, InfoSummarisesWithoutWritingImages) {
    test::TempDir folder;
    ASSERT_EQ(run_tsl5({"-q", "_test2", "-o", "card.TSL"}, folder.path()).status, 0);
    const auto info = run_tslview({"--info", "card.TSL"}, folder.path());
    EXPECT_EQ(info.status, 0);
    // The whole opening is fixed, from the name to the start of the second line. What follows
    // "second field: " depends on the picture and is left open.
    EXPECT_EQ(info.out.rfind("card.TSL: 320 x 200, 2 fields, storage format 0 (compressed)\n  second field: ", 0), 0u);
    EXPECT_NE(info.out.find("  colours per line (as shown): min "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "card.png"));
}

// None of the named files exist in the new folder. Status 2 instead of 1 shows that the command
// line is judged before a file is opened. Two inputs with one -o name count as bad usage too,
// while asking for help is a success.
TEST(Viewer, BadUsageExitsWithTwo) {
    test::TempDir folder;
    EXPECT_EQ(run_tslview({}, folder.path()).status, 2);
    EXPECT_EQ(run_tslview({"--bogus", "a.TSL"}, folder.path()).status, 2);
    EXPECT_EQ(run_tslview({"-o", "x.png", "a.TSL", "b.TSL"}, folder.path()).status, 2);
    EXPECT_EQ(run_tslview({"-cd", "5", "a.TSL"}, folder.path()).status, 2);
    const auto help = run_tslview({"-h"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

// Damaged copies of a real file: each is refused with a message naming it,
// exit status 1, and no picture written.
struct Damage {
    const char* name;
    // Edits the bytes of the good file in place and may change their number.
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message;
};

class DamagedFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsRefusedCleanly) {
    test::TempDir folder;
    ASSERT_EQ(run_tsl5({"-q", "_test2", "-o", "good.TSL"}, folder.path()).status, 0);
    std::vector<uint8_t> bytes = test::read_bytes(folder / "good.TSL");
    GetParam().apply(bytes);
    {
        // The inner block closes the stream before the viewer starts; otherwise part of the data
        // could still be in its buffer. Binary mode keeps the bytes as they are.
        std::ofstream out(folder / "bad.TSL", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The damaged file comes first, so the good one is reached only if the viewer carries on after
    // an error. The status must still be 1 at the end.
    const auto shown = run_tslview({"bad.TSL", "good.TSL"}, folder.path());
    EXPECT_EQ(shown.status, 1);
    // The error text is compared whole, so one damaged file gives exactly one line and the good
    // file adds nothing.
    EXPECT_EQ(shown.err, std::string("tslview: bad.TSL: ") + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "good.png"));  // the batch goes on
}

// The header takes 6 bytes, with width and height in the first four, high byte first. In "bigger
// size" the height 200 (0x00C8) becomes 0x7FC8 = 32712, still within 32767, so the size check
// passes and the section check must catch it: 32712 x 160 = 5233920 units are needed, while the
// section holds 200 x 160 = 32000. Cutting at 1000 bytes hits field 0, and dropping the last byte
// hits field 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    testing::Values(
        Damage{"empty", [](auto& b) { b.clear(); }, "file too short for a picture"},
        Damage{"header only", [](auto& b) { b.resize(6); }, "field 0: section ends before its code count"},
        Damage{"cut in bitmap", [](auto& b) { b.resize(1000); }, "field 0: section ends inside a code"},
        Damage{"cut at the end", [](auto& b) { b.pop_back(); }, "field 1: section ends inside a code"},
        Damage{"extra byte", [](auto& b) { b.push_back(0); }, "1 bytes of unknown data after the last section"},
        Damage{"huge size", [](auto& b) { b[0] = b[1] = b[2] = b[3] = 0xFF; },
               "picture size 65535 x 65535 is outside 2 to 32767"},
        Damage{"bigger size", [](auto& b) { b[2] = 0x7F; },
               "field 0: section holds 32000 units where 5233920 are needed"},
        Damage{"more codes", [](auto& b) { b[6] = 0xFF; }, "field 0: a code runs past the end of its section"},
        Damage{"header only format", [](auto& b) { b[4] = 0x93; b.resize(6); },
               "the file holds only a header (storage format 4), no picture"},
        Damage{"bad storage code", [](auto& b) { b[4] = 0x9F; }, "not a picture file (bad header)"},
        Damage{"run past section", [](auto& b) { b[8] = 0x7F; b[9] = 0xFF; },
               "field 0: a code runs past the end of its section"}),
                         [](const testing::TestParamInfo<DamagedFile::ParamType>& info) {
                             const auto& p = info.param;
                             // The names contain spaces, which GoogleTest doesn't accept in a test
                             // name, so they go through the helper too.
                             return test::readable_case_name(info.index, std::string(p.name));
                         });

TEST(Viewer, MissingFileIsReported) {
    test::TempDir folder;
    const auto shown = run_tslview({"nothing.TSL"}, folder.path());
    // A missing file counts as a failed input, like a damaged one, and not as bad usage with its
    // status 2.
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, "tslview: nothing.TSL: cannot read the file: No such file or directory\n");
}

}  // namespace
}  // namespace tsl
