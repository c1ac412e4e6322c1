/*
 * Writes small screens through write_output() and reads the files back with a separate decoder, to
 * check the header, the section choices and the stored words. A screen is filled with seeded
 * random data, write() picks the storage format and returns the file's bytes, and the decoder
 * needs stored_palette_words() to know how many colours to expect. The leading nskips palettes are
 * not stored, so comparisons start after them. Other tests cover what happens on disk: a failed
 * conversion, an existing file behind a link, and a device.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tables/line_tables.h"
#include "base/settings.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "conversion/picture_file_conversion.h"
#include "source/source_intake.h"
#include "support/picture_decoder.h"
#include "support/settings_fixture.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class PictureWriter : public test::QuietSettings {
protected:

    std::unique_ptr<TSLImage> screen(int fields, int width = 32, int height = 4, int nskips = 2) {
        if (fields == 2) return std::make_unique<TSLImage_std_dual>("x", width, height, 4, 3, nskips);
        return std::make_unique<TSLImage_std_sgl>("x", width, height, 4, 3, nskips);
    }

    // Equal seeds give equal fields, which the delta test relies on. The bitmap is drawn before
    // the palettes from one generator, so changing the number of draws changes both.
    static void fill(TSLImage& image, int field, unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < image.framebuffer_words; ++i) image.framebuffer[field][i] = static_cast<uint16_t>(random());
        for (int i = 0; i < image.palettebuffer_words; ++i) {
            // Only four colours can occur: 0, 0x0123, 0x0246 and 0x0369. They fit in 12 bits and
            // repeat often enough to give runs.
            image.palettebuffer[field][i] = static_cast<uint16_t>(random() % 4 * 0x0123);
        }
    }

    // Each call replaces out.TSL in the test's own folder. A failed write is recorded but does not
    // stop the test here.
    std::vector<uint8_t> write(TSLImage& image, int storage) {
        settings().output.storage = static_cast<StorageFormat>(storage);
        const auto path = folder_ / "out.TSL";
        EXPECT_TRUE(conversion_of(image).write_output(path.string()));
        return test::read_bytes(path);
    }

    // A 32 by 4 screen with three palettes of 16 a line has 192 palette words; with nskips 2, the
    // first 32 are left out and 160 are stored.
    static size_t stored_palette_words(const TSLImage& image) {
        return static_cast<size_t>(image.palettebuffer_words - image.nskips * 16);
    }

    test::TempDir folder_;
};

TEST_F(PictureWriter, OneFieldCompressedDecodesBackToTheScreen) {
    auto image = screen(1);
    fill(*image, 0, 1);
    const auto bytes = write(*image, 0);
    ASSERT_GE(bytes.size(), 6u);
    // The header starts with width 32 and height 4, each with its high byte first. The flags byte
    // is 0 for a single field in storage format 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), (std::vector<uint8_t>{0, 32, 0, 4, 0x00, 0xC1}));
    const auto decoded = test::decode_picture(bytes, stored_palette_words(*image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmaps[0], std::vector<uint16_t>(image->framebuffer[0].get(),
                                                         image->framebuffer[0].get() + image->framebuffer_words));
    EXPECT_EQ(decoded->palettes[0],
              std::vector<uint16_t>(image->palettebuffer[0].get() + 32,
                                    image->palettebuffer[0].get() + image->palettebuffer_words));
}

TEST_F(PictureWriter, SecondFieldAsDeltasWhenTheyCodeSmaller) {
    auto image = screen(2);
    fill(*image, 0, 2);
    fill(*image, 1, 2);
    // One changed bit leaves the second field's bitmap almost equal to the first, so its deltas
    // are nearly all zero and code much shorter than the random words. The palettes are equal
    // throughout.
    image->framebuffer[1][3] ^= 0x0100;
    const auto bytes = write(*image, 1);
    EXPECT_EQ(bytes[4], 0x84);  // two fields, format 1, both deltas adopted
    const auto decoded = test::decode_picture(bytes, stored_palette_words(*image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmaps[1][3], image->framebuffer[1][3]);
    EXPECT_EQ(decoded->palettes[1], decoded->palettes[0]);
}

TEST_F(PictureWriter, UnrelatedFieldsAreStoredInFull) {
    auto image = screen(2);
    // Each field is one constant value, so the second field is a single repeated value both in
    // full and as a delta. The two codings come out equally long, which tests the tie.
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < image->framebuffer_words; ++i) image->framebuffer[f][i] = static_cast<uint16_t>(f * 0xFFFF);
        for (int i = 0; i < image->palettebuffer_words; ++i) image->palettebuffer[f][i] = static_cast<uint16_t>(f * 7);
    }
    const auto bytes = write(*image, 0);
    EXPECT_EQ(bytes[4], 0x83);  // equal lengths keep the full sections
    const auto decoded = test::decode_picture(bytes, stored_palette_words(*image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmaps[1][0], 0xFFFF);
    EXPECT_EQ(decoded->palettes[1][0], 7);
}

TEST_F(PictureWriter, SharedBitmapStoresTheOneBitmapTwice) {
    settings().layout.fieldmode = FieldMode::shared_bitmap;
    auto image = std::make_unique<TSLImage_std_sgl>("x", 32, 4, 5, 3, 2, true);
    fill(*image, 0, 3);
    // The values rise without repeating, so the second field's palettes differ from the first
    // field's random ones while the bitmap stays shared.
    for (int i = 0; i < image->palettebuffer_words; ++i) image->palettebuffer[1][i] = static_cast<uint16_t>(i * 3);
    const auto bytes = write(*image, 0);
    // The mask ignores bit 1, the palettes' choice, which this test leaves open. Bit 0 must be
    // clear because the bitmap went in as a delta.
    EXPECT_EQ(bytes[4] & 0xFD, 0x80);  // bitmap delta (all zero) adopted
    const auto decoded = test::decode_picture(bytes, stored_palette_words(*image));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmaps[1], decoded->bitmaps[0]);
}

// Storage 2 has a header and raw data, 3 raw data alone, and 4 the header alone. The storage
// number sits in the flags from bit 2 up, 0x80 marks two fields and the low two bits mark full
// sections: two fields in storage 2 give 0x80 + 0x08 + 0x03 = 0x8B. The flags value is not looked
// at when there is no header.
struct RawCase {
    int fields;
    int storage;
    uint8_t flags;
    bool header;
};

class RawFormats : public PictureWriter, public testing::WithParamInterface<RawCase> {};

TEST_P(RawFormats, HaveTheirExactLengthAndFlags) {
    const RawCase c = GetParam();
    auto image = screen(c.fields);
    for (int f = 0; f < c.fields; ++f) fill(*image, f, 9 + f);
    const auto bytes = write(*image, c.storage);
    // Both buffers count 16-bit words. For the 32 by 4 screen this is 64 + 320 = 384 bytes, so two
    // fields with a header take 774.
    const size_t per_field = 2 * image->framebuffer_words + 2 * stored_palette_words(*image);
    if (c.storage == 4) {
        ASSERT_EQ(bytes.size(), 6u);
    } else {
        ASSERT_EQ(bytes.size(), (c.header ? 6u : 0u) + c.fields * per_field);
    }
    if (c.header) {
        EXPECT_EQ(bytes[4], c.flags);
        EXPECT_EQ(bytes[5], 0xC1);
    } else {
        EXPECT_EQ(bytes[0], image->framebuffer[0][0] >> 8);
        EXPECT_EQ(bytes[1], image->framebuffer[0][0] & 0xFF);
    }
    if (c.storage == 2) {
        const auto decoded = test::decode_picture(bytes, stored_palette_words(*image));
        ASSERT_TRUE(decoded);
        // The very last colour of the last field shows that nothing before it was dropped or
        // shifted.
        EXPECT_EQ(decoded->palettes[c.fields - 1].back(), image->palettebuffer[c.fields - 1][image->palettebuffer_words - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RawFormats,
                         testing::Values(RawCase{2, 2, 0x8B, true}, RawCase{1, 2, 0x08, true},
                                         RawCase{1, 3, 0, false}, RawCase{2, 3, 0, false},
                                         RawCase{1, 4, 0x10, true}, RawCase{2, 4, 0x93, true}),
                         [](const testing::TestParamInfo<RawFormats::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, std::to_string(p.fields) + " fields storage " + std::to_string(p.storage));
                         });

TEST_F(PictureWriter, NarrowScreenCannotBeCompressedAndNoFileIsMade) {
    set_quiet(false);
    // Eight pixels do not fill one group of 16, so the bitmap is empty and its compressed form
    // fails verification.
    auto image = screen(1, 8, 4);
    const auto path = folder_ / "narrow.TSL";
    test::ConsoleCapture console;
    EXPECT_FALSE(conversion_of(*image).write_output(path.string()));
    EXPECT_EQ(console.out(),
              "overrun failure @ [block] code=0, offset=0, runsize=1, overrun=1\n"
              "error - decompression verify failed bounds: sizein=0, sizeout=1\n"
              "creating output file [" + path.string() + "]\n"
              "error formatting output file!\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PictureWriter, ReplacesAnExistingFileKeepingItsPermissionsAndFollowsLinks) {
    const auto target = folder_ / "real.TSL";
    folder_.write("real.TSL", "old contents");
    ::chmod(target.c_str(), 0640);
    // The link's target is relative, so it resolves inside the folder that holds the link.
    std::filesystem::create_symlink("real.TSL", folder_ / "link.TSL");
    auto image = screen(1);
    fill(*image, 0, 5);
    ASSERT_TRUE(conversion_of(*image).write_output((folder_ / "link.TSL").string()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.TSL"));
    const auto bytes = test::read_bytes(target);
    ASSERT_GE(bytes.size(), 6u);
    // The old text is longer than six bytes, so the size check alone would pass on it; this byte
    // shows that the new picture replaced it.
    EXPECT_EQ(bytes[5], 0xC1);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    size_t entries = 0;
    // The folder should hold just the real file and the link. exists() follows links, so a
    // dangling link would count as 0 and fail too.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) entries += entry.exists();
    EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

TEST_F(PictureWriter, WritesToDevicesDirectly) {
    auto image = screen(1);
    // Nothing can be read back from this device, so only the result is checked.
    EXPECT_TRUE(conversion_of(*image).write_output("/dev/null"));
}

// The whole conversion of a test card, read back by the independent decoder.
TEST_F(PictureWriter, ConvertedScreenDecodesBackExactly) {
    settings().layout.pct_table = builtin_pct;
    settings().layout.dpt_table = builtin_dpt;
    TSLImage_std_dual image("_test2", 320, 200, 4, 3, 2);
    ASSERT_TRUE(load_screen_source(image, ~2, settings(), log()));
    ASSERT_TRUE(conversion_of(image).generate());
    const auto bytes = write(image, 0);
    const auto decoded = test::decode_picture(bytes, stored_palette_words(image));
    ASSERT_TRUE(decoded);
    for (int f = 0; f < 2; ++f) {
        // 320 * 200 pixels at four bits each make 16000 words; 200 lines of 48 colours make 9600,
        // of which the first 32 are not stored.
        EXPECT_EQ(decoded->bitmaps[f],
                  std::vector<uint16_t>(image.framebuffer[f].get(), image.framebuffer[f].get() + 16000));
        EXPECT_EQ(decoded->palettes[f],
                  std::vector<uint16_t>(image.palettebuffer[f].get() + 32, image.palettebuffer[f].get() + 9600));
    }
    // Packed colours use only the low 12 bits, so a set top bit would mean a palette was written
    // before packing.
    for (uint16_t word : decoded->palettes[1]) EXPECT_EQ(word & 0xF000, 0);
}

}  // namespace
}  // namespace tsl
