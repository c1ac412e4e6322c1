// Every format the image library reads: each picture, saved in another
// format by the test itself, must give exactly the .TSL file that the same
// pixels give as a PNG; deeper pictures are rounded to 8 bits a channel.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "source/bitmap.h"
#include "source/image_io.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

constexpr int width = 48;
constexpr int height = 30;

// The channels are offset by 85, so the three values of a pixel always differ. Values wrap at 256:
// x = 3, y = 1, channel 1 gives 111 + 91 + 85 = 287, which becomes 31.
uint8_t pattern(int x, int y, int channel) { return static_cast<uint8_t>((x * 37 + y * 91 + channel * 85) % 256); }

Bitmap rgb_picture() {
    // Comes before the first FreeImage call, an order the other tests here keep too.
    image_io();
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x, line += 3) {
            // The library's byte order within a pixel depends on the platform, so the channels are
            // placed by its index constants.
            line[FI_RGBA_RED] = pattern(x, y, 0);
            line[FI_RGBA_GREEN] = pattern(x, y, 1);
            line[FI_RGBA_BLUE] = pattern(x, y, 2);
        }
    }
    return bitmap;
}

// The output name keeps the source's extension, as in picture.bmp.TSL, so that a picture and its
// twin in one directory do not overwrite each other. With -q alone the program must print nothing.
// A failed expectation is recorded, but the bytes are still read and returned.
std::vector<uint8_t> converted(const TempDir& dir, const std::string& name) {
    const RunResult run = run_tsl5({"-q", name, "-o", name + ".TSL"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "") << name;
    return read_bytes(dir / (name + ".TSL"));
}

struct Format {
    const char* name;
    const char* file;
    FREE_IMAGE_FORMAT format;
    int flags;
    bool palettised;  // saved (with its PNG twin) as an 8-bit palette picture
};

const Format formats[] = {
    {"bmp", "picture.bmp", FIF_BMP, 0, false},
    {"tiff_lzw", "picture.tif", FIF_TIFF, TIFF_LZW, false},
    {"webp_lossless", "picture.webp", FIF_WEBP, WEBP_LOSSLESS, false},
    {"ppm", "picture.ppm", FIF_PPM, PNM_SAVE_RAW, false},
    {"gif", "picture.gif", FIF_GIF, 0, true},
    {"jpeg_named_jpeg", "picture.jpeg", FIF_JPEG, JPEG_QUALITYSUPERB, false},
};

class PictureFormat : public testing::TestWithParam<Format> {};

TEST_P(PictureFormat, GivesTheSameFileAsThePixelsAsPng) {
    TempDir dir;
    const Format& f = GetParam();
    Bitmap picture = rgb_picture();
    // The colours are reduced once, before either file is saved, so that the GIF and its PNG twin
    // hold the same pixels. The new bitmap is made before reset lets go of the old one.
    if (f.palettised) picture.reset(FreeImage_ColorQuantize(picture.get(), FIQ_WUQUANT));
    ASSERT_TRUE(FreeImage_Save(f.format, picture.get(), (dir / f.file).c_str(), f.flags));
    if (f.format == FIF_JPEG) {
        // lossy: its twin is what the library reads back
        picture.reset(FreeImage_Load(FIF_JPEG, (dir / f.file).c_str(), 0));
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), (dir / "twin.png").c_str(), 0));
    EXPECT_EQ(converted(dir, f.file), converted(dir, "twin.png"));
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormat, testing::ValuesIn(formats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

// Deep pictures against the 8-bit picture of their rounded values.
struct Deep {
    const char* name;
    const char* file;
    FREE_IMAGE_FORMAT format;
    std::function<Bitmap(Bitmap& twin)> make;  // the deep picture; fills the 8-bit twin
};

// A channel of 16 bits whose rounding to 8 bits is known: v = 257 k + d
// rounds to k for |d| <= 128 (within half a step of 255/65535).
uint16_t deep_value(uint8_t level, int x) { return static_cast<uint16_t>(std::clamp(257 * level + (x % 2 ? 120 : -120), 0, 65535)); }

Bitmap grey16(Bitmap& twin) {
    Bitmap deep(FreeImage_AllocateT(FIT_UINT16, width, height));
    twin.reset(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(deep.get(), y));
        BYTE* out = FreeImage_GetScanLine(twin.get(), y);
        for (int x = 0; x < width; ++x, out += 3) {
            // Even columns sit 120 below the exact value and odd ones 120 above. Level 10 in an
            // odd column is 2570 + 120 = 2690, and 2690 / 257 is about 10.47, which rounds back to
            // 10; level 0 in an even column is clamped to 0.
            in[x] = deep_value(pattern(x, y, 0), x);
            out[0] = out[1] = out[2] = pattern(x, y, 0);
        }
    }
    return deep;
}

Bitmap rgb16(Bitmap& twin) {
    Bitmap deep(FreeImage_AllocateT(FIT_RGB16, width, height));
    // Twin and deep picture are filled by the same scan line number, so they agree even though the
    // library stores lines from the bottom up.
    twin = rgb_picture();
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep.get(), y));
        for (int x = 0; x < width; ++x) {
            in[x].red = deep_value(pattern(x, y, 0), x);
            in[x].green = deep_value(pattern(x, y, 1), x);
            in[x].blue = deep_value(pattern(x, y, 2), x);
        }
    }
    return deep;
}

Bitmap rgb_float(Bitmap& twin) {
    Bitmap deep(FreeImage_AllocateT(FIT_RGBF, width, height));
    twin = rgb_picture();
    for (int y = 0; y < height; ++y) {
        auto* in = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(deep.get(), y));
        for (int x = 0; x < width; ++x) {
            // within a third of a step of level k; and out-of-range values clamp
            in[x].red = (pattern(x, y, 0) + (x % 2 ? 0.3f : -0.3f)) / 255.0f;
            // Full green is stored as 1.5 and zero blue as -0.5, which must come out as 255 and 0
            // like the twin's values.
            in[x].green = pattern(x, y, 1) == 255 ? 1.5f : pattern(x, y, 1) / 255.0f;
            in[x].blue = pattern(x, y, 2) == 0 ? -0.5f : pattern(x, y, 2) / 255.0f;
        }
    }
    return deep;
}

// PNG numbers are stored high byte first: 48 becomes 0, 0, 0, 48.
void put_long(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length. That is why the two are joined in body first.
void put_chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put_long(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_long(png, FreeImage_ZLibCRC32(0, body.data(), static_cast<DWORD>(body.size())));
}

// The library writes no grey-with-alpha PNG, so the test writes one itself:
// colour type 4, 8 bits, every row unfiltered.
Bitmap grey_alpha(Bitmap& twin, const std::filesystem::path& file) {
    std::vector<uint8_t> rows;
    twin.reset(FreeImage_Allocate(width, height, 24));
    for (int y = 0; y < height; ++y) {
        // Each PNG row begins with its filter type; 0 means the bytes follow unfiltered.
        rows.push_back(0);
        BYTE* out = FreeImage_GetScanLine(twin.get(), height - 1 - y);
        for (int x = 0; x < width; ++x, out += 3) {
            rows.push_back(out[0] = out[1] = out[2] = pattern(x, y, 0));
            // The largest value is 47 x 5 = 235, so the alpha varies along the row without
            // wrapping.
            rows.push_back(static_cast<uint8_t>(x * 5));  // alpha, dropped
        }
    }
    // The rows take 30 x (1 + 48 x 2) = 2910 bytes. The extra 1024 leave room in case packing
    // makes them larger, and the buffer is then cut to the size the compressor returns.
    std::vector<uint8_t> packed(rows.size() + 1024);
    packed.resize(FreeImage_ZLibCompress(packed.data(), static_cast<DWORD>(packed.size()), rows.data(),
                                         static_cast<DWORD>(rows.size())));
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_long(header, width);
    put_long(header, height);
    // After depth and colour type come the compression method, the filter method and no
    // interlacing.
    header.insert(header.end(), {8, 4, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program is run on it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    // The caller ignores this empty bitmap and uses only the file and the twin.
    return nullptr;  // already written
}

const Deep deep_pictures[] = {
    {"grey16_png", "deep.png", FIF_PNG, grey16},
    {"rgb16_png", "deep.png", FIF_PNG, rgb16},
    {"rgb_float_tiff", "deep.tif", FIF_TIFF, rgb_float},
    // written and read by the decoder that is loaded on first use
    {"rgb_half_float_exr", "deep.exr", FIF_EXR, rgb_float},
};

class DeepPicture : public testing::TestWithParam<Deep> {};

TEST_P(DeepPicture, IsRoundedToEightBitsAChannel) {
    TempDir dir;
    image_io();
    Bitmap twin;
    // make fills twin as well as returning the deep picture, so both are checked before either is
    // saved.
    Bitmap deep = GetParam().make(twin);
    ASSERT_TRUE(deep && twin);
    ASSERT_TRUE(FreeImage_Save(GetParam().format, deep.get(), (dir / GetParam().file).c_str(), 0));
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, twin.get(), (dir / "twin.png").c_str(), 0));
    EXPECT_EQ(converted(dir, GetParam().file), converted(dir, "twin.png"));
}

INSTANTIATE_TEST_SUITE_P(Pictures, DeepPicture, testing::ValuesIn(deep_pictures),
                         [](const testing::TestParamInfo<Deep>& info) { return std::string(info.param.name); });

TEST(PictureFormats, GreyWithAlphaPngLosesItsAlpha) {
    TempDir dir;
    image_io();
    Bitmap twin;
    grey_alpha(twin, dir / "grey_alpha.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, twin.get(), (dir / "twin.png").c_str(), 0));
    EXPECT_EQ(converted(dir, "grey_alpha.png"), converted(dir, "twin.png"));
}

TEST(PictureFormats, FoundFromTheContentWithoutExtensionAndNamedByTheRules) {
    TempDir dir;
    Bitmap picture = rgb_picture();
    // Saved without an extension, so only the content can tell the program that this is a PNG.
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), (dir / "picture").c_str(), 0));
    ASSERT_TRUE(FreeImage_Save(FIF_WEBP, picture.get(), (dir / "photo.webp").c_str(), WEBP_LOSSLESS));
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), (dir / "twin.png").c_str(), 0));
    // No -o is given, so the program names the outputs itself: picture becomes picture.TSL, and
    // photo.webp loses its extension and becomes photo.TSL. The twin goes to twin.png.TSL and
    // cannot collide with them. With -v the loading lines appear in spite of -q.
    const RunResult run = run_tsl5({"-q", "-v", "picture", "photo.webp"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("loading png: picture\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loading webp: photo.webp\n"), std::string::npos) << run.out;
    const std::vector<uint8_t> expected = converted(dir, "twin.png");
    EXPECT_EQ(read_bytes(dir / "picture.TSL"), expected);
    EXPECT_EQ(read_bytes(dir / "photo.TSL"), expected);
}

struct Unreadable {
    const char* name;
    const char* file;
    const char* content;
    const char* message;
};

// The message depends on the name first: a known extension with unusable content is a reading
// error, while a name that tells nothing, with content that tells nothing either, is an unknown
// extension.
const Unreadable unreadable[] = {
    {"garbage_with_known_extension", "garbage.bmp", "not a bitmap at all\n", "error reading source image!\n"},
    {"unknown_extension_and_content", "notes.xyz", "plain text\n", "error - unknown source image file extension!\n"},
    {"no_extension_unknown_content", "notes", "plain text\n", "error - unknown source image file extension!\n"},
    {"text_named_png_takes_the_png_way", "text.png", "plain text\n", "error reading source image!\n"},
    {"text_named_as_a_camera_file", "shot.nef", "plain text\n", "error reading source image!\n"},
    {"text_named_exr", "scene.exr", "plain text\n", "error reading source image!\n"},
};

class UnreadablePicture : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadablePicture, FailsWithItsMessageAndWritesNothing) {
    TempDir dir;
    dir.write(GetParam().file, GetParam().content);
    const RunResult run = run_tsl5({"-q", GetParam().file, "-o", "out.TSL"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(GetParam().message), std::string::npos) << run.out;
    // The output was named on the command line, yet a failed read must not leave even an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.TSL"));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadablePicture, testing::ValuesIn(unreadable),
                         [](const testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsl::test
