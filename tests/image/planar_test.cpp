/*
 * Checks the steps that turn converted pixels and colours into the screen's own format: pixel
 * registers into four bitplanes, and 15-bit colour words into packed palette words. In shared
 * bitmap mode one palette is also split into a high and a low version, which swap fields on
 * alternate lines. The split is tested alone first, then together with the packing through
 * pack_palettes().
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/settings.h"
#include "image/planar.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// Bit n of a register goes to plane n, and the first pixel lands in the highest bit. Plane 0 sees
// 0, 1, 0, 1 and so on, which is 0x5555; plane 3 sees eight zeros and then eight ones, which is
// 0x00FF.
TEST(PlanarEncoding, RegistersZeroToFifteenGiveTheClassicPlanes) {
    uint8_t registers[16];
    for (int i = 0; i < 16; ++i) registers[i] = static_cast<uint8_t>(i | 0xF0);  // high bits are ignored
    uint16_t planes[4];
    encode_group(registers, planes);
    EXPECT_EQ(planes[0], 0x5555);
    EXPECT_EQ(planes[1], 0x3333);
    EXPECT_EQ(planes[2], 0x0F0F);
    EXPECT_EQ(planes[3], 0x00FF);
}

TEST(PlanarEncoding, OnlyWholeGroupsAreEncoded) {
    ConversionSettings s;
    ConsoleLog log;
    // 330 pixels hold 20 groups of 16 with 10 pixels left over, so a line takes 20 * 4 = 80 words.
    TSLImage_std_sgl image("x", 330, 2, 4, 3, 0);
    ASSERT_EQ(image.framebuffer_words, 2 * 20 * 4);
    image.chunkybuffer[0].reset(new uint8_t[330 * 2]());
    image.chunkybuffer[0][330] = 1;         // first pixel of line 1
    image.chunkybuffer[0][329] = 15;        // trailing pixel of line 0: dropped
    encode_planar_field(image, 0);
    EXPECT_EQ(image.framebuffer[0][20 * 4], 0x8000);
    for (int w = 0; w < 20 * 4; ++w) EXPECT_EQ(image.framebuffer[0][w], 0) << w;
    close_image_io();
}

struct PackCase {
    uint16_t word;
    uint16_t packed;
};

class PaletteWordPacking : public testing::TestWithParam<PackCase> {};

// Each 5-bit field loses its lowest bit, and the lowest of the remaining four moves to the top of
// the nibble. In 0xD000 red is 20, so the level is 10, binary 1010, which becomes 0101, or 5.
TEST_P(PaletteWordPacking, MovesTheTopFourBitsIntoSteOrder) {
    EXPECT_EQ(pack_colour_word(GetParam().word), GetParam().packed);
}

INSTANTIATE_TEST_SUITE_P(Words, PaletteWordPacking,
                         testing::Values(PackCase{0xFBDE, 0x0FFF},  // depth 4 white
                                         PackCase{0x8800, 0x0800},  // depth 4 red 1
                                         PackCase{0xD000, 0x0500},  // depth 3 red 5
                                         PackCase{0xF39C, 0x0777},  // depth 3 white
                                         PackCase{0x8421, 0x0000},  // depth 5 lowest bits dropped
                                         PackCase{0x0042, 0x0088}),
                         [](const testing::TestParamInfo<PaletteWordPacking::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, "word " + std::to_string(p.word));
                         });

// The lowest bit in use is bit 0 at depth 5 and bit 1 at depth 4. In these cases, when it is set
// both levels are the field without it; when it is clear, low is one step below high, but not
// below 0. At depth 4, field 8 gives 8 and 4, while field 6 gives 4 and 4.
struct SplitCase {
    int depth;
    int field;  // one channel field value, 0..31
    int high;
    int low;
};

class SharedBitmapSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(SharedBitmapSplit, DerivesHighAndLowLevelsAlternatingByLine) {
    const SplitCase c = GetParam();
    // Bit 15 is set here but absent from the expected slots, so the split has to drop it.
    const uint16_t word = static_cast<uint16_t>(0x8000 | c.field << 10 | c.field << 5 | c.field);
    uint16_t slot0 = 0, slot1 = 0;
    split_shared_colour(word, c.depth, 0, slot0, slot1);
    EXPECT_EQ(slot0, c.high << 10 | c.high << 5 | c.high);
    EXPECT_EQ(slot1, c.low << 10 | c.low << 5 | c.low);
    split_shared_colour(word, c.depth, 1, slot0, slot1);
    EXPECT_EQ(slot0, c.low << 10 | c.low << 5 | c.low);
    EXPECT_EQ(slot1, c.high << 10 | c.high << 5 | c.high);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedBitmapSplit,
                         testing::Values(SplitCase{5, 6, 6, 4}, SplitCase{5, 7, 6, 6}, SplitCase{5, 0, 0, 0},
                                         SplitCase{5, 31, 30, 30}, SplitCase{4, 6, 4, 4}, SplitCase{4, 8, 8, 4}),
                         [](const testing::TestParamInfo<SharedBitmapSplit::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, "depth " + std::to_string(p.depth) + " field " + std::to_string(p.field));
                         });

TEST(PalettePacking, SharedBitmapModeMakesTheSecondFieldsPalettes) {
    ConversionSettings s;
    ConsoleLog log;
    s.layout.fieldmode = FieldMode::shared_bitmap;
    TSLImage_std_sgl image("x", 16, 2, 5, 1, 0, true);
    ASSERT_TRUE(image.palettebuffer[1]);  // exists before any conversion
    image.palettebuffer[0][0] = 0x8000 | 6 << 10;   // line 0: red field 6
    image.palettebuffer[0][16] = 0x8000 | 6 << 10;  // line 1
    pack_palettes(image, true);
    EXPECT_EQ(image.palettebuffer[0][0], 0x0900);  // high: STE 3, nibble 1001
    EXPECT_EQ(image.palettebuffer[1][0], 0x0100);  // low: STE 2, nibble 0001
    EXPECT_EQ(image.palettebuffer[0][16], 0x0100);
    EXPECT_EQ(image.palettebuffer[1][16], 0x0900);
    close_image_io();
}

}  // namespace
}  // namespace tsl
