// Spectrum 512 files: the byte runs of the compressed bitmap, both files
// read back to the screen they were made from, and damaged files refused
// with a reason.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "output/spectrum_file.h"

namespace tsl {
namespace {

// Reads the runs independently of the code under test. A control of 0 to 127 is followed by
// control + 1 literal bytes; a negative one repeats the next byte 2 - control times, so 0xFF gives
// 3 copies and 0x80 gives 130. It has no bounds checks and expects complete runs.
std::vector<uint8_t> unpack_runs(const std::vector<uint8_t>& runs) {
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at < runs.size();) {
        // The control byte has to be read as signed, or repeats would be taken for long literals.
        const auto control = static_cast<int8_t>(runs[at++]);
        if (control >= 0) {
            bytes.insert(bytes.end(), runs.begin() + static_cast<std::ptrdiff_t>(at),
                         runs.begin() + static_cast<std::ptrdiff_t>(at) + control + 1);
            at += static_cast<size_t>(control) + 1;
        } else {
            bytes.insert(bytes.end(), static_cast<size_t>(2 - control), runs[at++]);
        }
    }
    return bytes;
}

struct RunCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t most_run_bytes;  // the runs may take at most this many bytes
};

std::vector<uint8_t> repeated(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

std::vector<uint8_t> counting(size_t count) {
    std::vector<uint8_t> bytes(count);
    // Neighbours differ by 7 modulo 256, so the data never holds two equal bytes in a row and must
    // stay literal.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

std::vector<uint8_t> joined(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SpectrumRuns, UnpackToTheBytesAndRepeatWhereThreeOrMoreAreEqual) {
    // The limits follow from two bytes per repeat and one extra byte per literal block. 131 equal
    // bytes need a run of 130 and one literal, 4 bytes in all; 7960 zeros need 61 full runs and
    // one of 30, which is 124 bytes.
    const RunCase cases[] = {
        {"nothing", {}, 0},
        {"one byte", {9}, 2},
        {"two equal bytes stay literal", {5, 5}, 3},
        {"three equal bytes are a run", {5, 5, 5}, 2},
        {"the longest run", repeated(130, 0xAA), 2},
        {"one more than the longest run", repeated(131, 0xAA), 4},
        {"a plane of one colour", repeated(7960, 0), 2 * (7960 / 130 + 1)},
        {"the longest literal", counting(128), 129},
        {"one more than the longest literal", counting(129), 131},
        {"literals around a run", joined({counting(5), repeated(40, 3), counting(2)}), 6 + 2 + 3},
        {"a run between pairs", joined({repeated(2, 1), repeated(3, 2), repeated(2, 1)}), 3 + 2 + 3},
    };
    for (const RunCase& c : cases) {
        const std::vector<uint8_t> runs = spectrum_runs(c.bytes);
        // Unpacking proves the content and the size limit proves the packing. Exact bytes are not
        // compared, so another division into runs of the same cost would pass.
        EXPECT_EQ(unpack_runs(runs), c.bytes) << c.name;
        EXPECT_LE(runs.size(), c.most_run_bytes) << c.name;
    }
}

// 200 lines of 80 bitmap words (20 groups of four planes) and 48 colours (three palettes of 16),
// all starting at zero.
struct Screen {
    std::vector<uint16_t> bitmap = std::vector<uint16_t>(200 * 80);
    std::vector<uint16_t> palettes = std::vector<uint16_t>(200 * 48);
};

// Random planes (with some runs) and random ST colours, line 0 blank.
Screen random_screen(unsigned seed) {
    std::mt19937 random(seed);
    Screen screen;
    for (size_t i = 80; i < screen.bitmap.size(); ++i) {
        screen.bitmap[i] = i % 7 < 3 ? 0 : static_cast<uint16_t>(random());
    }
    for (size_t i = 48; i < screen.palettes.size(); ++i) {
        // Three bits per channel is the ST's range. About a quarter of the colours are forced to
        // black, so the compressed file has both stored and left-out colours.
        screen.palettes[i] = random() % 4 == 0 ? 0 : static_cast<uint16_t>(random() & 0x0777);
    }
    return screen;
}

TEST(SpectrumFile, BothKindsReadBackToTheScreen) {
    for (const PictureContainer kind : {PictureContainer::spu, PictureContainer::spc}) {
        // Made anew for each kind, because the .SPC branch below changes it after the file is
        // written.
        Screen screen = random_screen(3);
        const std::vector<uint8_t> file = spectrum_file_bytes(kind, screen.bitmap.data(), screen.palettes.data());
        std::string error;
        const std::optional<StoredPicture> read = read_spectrum_file(file, kind, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->width, 320);
        EXPECT_EQ(read->height, 200);
        EXPECT_EQ(read->field_count, 1);
        EXPECT_EQ(read->container, kind);
        // a .SPC file stores no colour 15: it reads as black
        if (kind == PictureContainer::spc) {
            for (size_t i = 15; i < screen.palettes.size(); i += 16) screen.palettes[i] = 0;
        }
        EXPECT_EQ(read->bitmaps[0], screen.bitmap);
        EXPECT_EQ(read->palettes[0], screen.palettes);
    }
}

TEST(SpectrumFile, TheUncompressedFileIsTheScreenThenTheColoursOfLines1To199) {
    Screen screen = random_screen(5);
    screen.bitmap[0] = 0xFFFF;  // line 0 is never stored
    screen.palettes[0] = 0x0777;
    const std::vector<uint8_t> file =
        spectrum_file_bytes(PictureContainer::spu, screen.bitmap.data(), screen.palettes.data());
    // 32000 bytes of bitmap and 199 lines of 48 two-byte colours, 19104 bytes, make 51104.
    ASSERT_EQ(file.size(), 51104u);
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(file[1], 0);
    EXPECT_EQ(file[160], screen.bitmap[80] >> 8);
    EXPECT_EQ(file[161], screen.bitmap[80] & 0xFF);
    EXPECT_EQ(file[32000], screen.palettes[48] >> 8);
    EXPECT_EQ(file[32001], screen.palettes[48] & 0xFF);
}

TEST(SpectrumFile, TheCompressedFileHasItsHeaderAndStoresOnlyColoursThatAreNotBlack) {
    Screen screen;  // all black, all register 0
    screen.palettes[48 + 16 + 2] = 0x0123;  // line 1, palette 1, colour 2
    const std::vector<uint8_t> file =
        spectrum_file_bytes(PictureContainer::spc, screen.bitmap.data(), screen.palettes.data());
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{'S', 'P', 0, 0}));
    // The first byte is widened to 32 unsigned bits before the shift, since a value of 0x80 or
    // more shifted by 24 would not fit an int.
    const uint32_t bitmap_length = uint32_t{file[4]} << 24 | file[5] << 16 | file[6] << 8 | file[7];
    const uint32_t colour_length = uint32_t{file[8]} << 24 | file[9] << 16 | file[10] << 8 | file[11];
    EXPECT_EQ(bitmap_length % 2, 0u);
    EXPECT_EQ(12 + bitmap_length + colour_length, file.size());
    // 597 palettes with a two-byte mask each and one two-byte colour give 1196 bytes.
    EXPECT_EQ(colour_length, 199u * 3 * 2 + 2);  // a mask each, and the one colour
    // The first palette is all black and takes only its two mask bytes, so the second mask follows
    // at once. Colour 2 sets bit 2, hence 0x0004, and its word 0x0123 comes right after the mask.
    const size_t second_mask = 12 + bitmap_length + 2;
    EXPECT_EQ(file[second_mask], 0);
    EXPECT_EQ(file[second_mask + 1], 0x04);
    EXPECT_EQ(file[second_mask + 2], 0x01);
    EXPECT_EQ(file[second_mask + 3], 0x23);
}

// One way to spoil a valid file of the given kind, with the exact message the reader must give for
// it.
struct DamageCase {
    const char* name;
    PictureContainer kind;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
};

TEST(SpectrumFile, DamagedFilesAreRefusedWithTheirReason) {
    const Screen screen = random_screen(9);
    // Overwrites a 32-bit length with its high byte first, as the header stores it; offset 4 is
    // the bitmap's length.
    const auto set_long = [](std::vector<uint8_t>& file, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    const DamageCase cases[] = {
        {"an uncompressed file one byte short", PictureContainer::spu, [](auto& f) { f.pop_back(); },
         "not a Spectrum 512 .SPU file: it has 51103 bytes, not 51104"},
        {"an uncompressed file one byte long", PictureContainer::spu, [](auto& f) { f.push_back(0); },
         "not a Spectrum 512 .SPU file: it has 51105 bytes, not 51104"},
        {"an empty file", PictureContainer::spc, [](auto& f) { f.clear(); },
         "not a Spectrum 512 .SPC file: it does not begin with \"SP\""},
        {"another kind of file", PictureContainer::spc, [](auto& f) { f[0] = 'X'; },
         "not a Spectrum 512 .SPC file: it does not begin with \"SP\""},
        {"a bitmap longer than the file", PictureContainer::spc,
         [&](auto& f) { set_long(f, 4, 0xFFFFFFF0u); },
         "damaged .SPC file: its bitmap of 4294967280 bytes is longer than the file"},
        {"a bitmap cut short", PictureContainer::spc, [&](auto& f) { set_long(f, 4, 100); },
         "damaged .SPC file: the bitmap ends early"},
        {"a run past the screen's end", PictureContainer::spc,
         [&](auto& f) {
             // 245 of the longest repeats: the screen holds 244.9
             f.assign({'S', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             // 0x80 serves as both control and value here, so each pair repeats one byte 130
             // times. 245 pairs give 31850 bytes, while 199 lines of 160 bytes hold 31840.
             f.insert(f.end(), 490, 0x80);
             // The header was just written with zero lengths, so the bitmap's length has to be set
             // for the reader to reach the runs at all.
             set_long(f, 4, 490);
         },
         "damaged .SPC file: a run of the bitmap goes past the screen's end"},
        {"palettes cut short", PictureContainer::spc, [](auto& f) { f.resize(f.size() - 3); },
         "damaged .SPC file: the palettes end early"},
    };
    for (const DamageCase& c : cases) {
        // Every case starts from a fresh valid file, so the one damage applied is the only cause
        // of the refusal.
        std::vector<uint8_t> file = spectrum_file_bytes(c.kind, screen.bitmap.data(), screen.palettes.data());
        c.damage(file);
        std::string error;
        EXPECT_FALSE(read_spectrum_file(file, c.kind, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

TEST(SpectrumFile, TheKindOfAFileIsTheExtensionInAnyCase) {
    EXPECT_EQ(container_of_file_name("a.SPU"), PictureContainer::spu);
    EXPECT_EQ(container_of_file_name("dir.x/b.spc"), PictureContainer::spc);
    EXPECT_EQ(container_of_file_name("c.Spc"), PictureContainer::spc);
    EXPECT_EQ(container_of_file_name("d.TSL"), PictureContainer::tsl);
    // Without a dot the name has no extension, and the next case shows that the whole extension
    // must match. Both fall back to the .TSL kind.
    EXPECT_EQ(container_of_file_name("spu"), PictureContainer::tsl);
    EXPECT_EQ(container_of_file_name("e.spux"), PictureContainer::tsl);
}

}  // namespace
}  // namespace tsl
