// The floppy image as TOS reads it: the boot sector's parameter block for
// each geometry, the refusals, and the short names of the pictures.

#include <gtest/gtest.h>

#include "tsldisk/floppy_image.h"
#include "tsldisk/short_names.h"

namespace tsl {
namespace {

// Reads two bytes as one little-endian number: the bytes 0xD0 0x02 give 0x02D0, or 720. The shift
// binds tighter than the OR, and both bytes are promoted to int first, so the high byte isn't cut
// off. There is no bounds check, so at + 1 must lie inside the image.
int le16(const std::vector<uint8_t>& image, size_t at) { return image[at] | image[at + 1] << 8; }

// One disk layout and what its boot sector must say. total_sectors is sides times sectors times
// the 80 tracks the test passes, as 2 * 9 * 80 = 1440, and the media byte in the cases follows the
// number of sides.
struct GeometryCase {
    int sides;
    int sectors;
    int total_sectors;
    uint8_t media;
};

class BootSector : public testing::TestWithParam<GeometryCase> {};

// Builds an image holding one three-byte file and checks the parameter block at its fixed byte
// offsets. The size check is an ASSERT and comes first, because the reads after it index the image
// without bounds checks.
TEST_P(BootSector, DescribesTheGeometryAndIsNotRunAsCode) {
    const GeometryCase& c = GetParam();
    const FloppyGeometry geometry{c.sides, c.sectors, 80};
    std::string error;
    const auto image = build_floppy_image(geometry, FloppyContents{{{"TSLSHOW.PRG", {1, 2, 3}}}, {}}, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->size(), static_cast<size_t>(c.total_sectors) * 512);
    EXPECT_EQ(le16(*image, 11), 512);  // bytes a sector
    EXPECT_EQ((*image)[13], 2);        // sectors a cluster
    EXPECT_EQ(le16(*image, 14), 1);    // reserved sectors
    EXPECT_EQ((*image)[16], 2);        // FATs
    EXPECT_EQ(le16(*image, 17), 112);  // root entries
    EXPECT_EQ(le16(*image, 19), c.total_sectors);
    EXPECT_EQ((*image)[21], c.media);
    EXPECT_EQ(le16(*image, 22), 5);  // sectors a FAT
    EXPECT_EQ(le16(*image, 24), c.sectors);
    EXPECT_EQ(le16(*image, 26), c.sides);
    EXPECT_EQ(le16(*image, 28), 0);
    // TOS runs a boot sector whose 256 big-endian words add up to 0x1234 modulo 65536, so the sum
    // must be anything else. The high byte comes first here, unlike in the parameter block, and
    // the mask drops the carries that the 32-bit sum keeps.
    uint32_t sum = 0;
    for (size_t i = 0; i < 512; i += 2) sum += uint32_t{(*image)[i]} << 8 | (*image)[i + 1];
    EXPECT_NE(sum & 0xFFFF, 0x1234u);
    // Both FATs start with the media byte and hold the same chains.
    EXPECT_EQ((*image)[512], c.media);
    // With one boot sector and five sectors a FAT, the first copy fills sectors 1 to 5 and the
    // second starts at sector 6, byte 3072.
    EXPECT_TRUE(std::equal(image->begin() + 512, image->begin() + 512 * 6, image->begin() + 512 * 6));
}

INSTANTIATE_TEST_SUITE_P(Geometries, BootSector,
                         testing::Values(GeometryCase{1, 9, 720, 0xF8}, GeometryCase{2, 9, 1440, 0xF9},
                                         GeometryCase{1, 10, 800, 0xF8}, GeometryCase{2, 10, 1600, 0xF9}),
                         [](const testing::TestParamInfo<GeometryCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the numbers and words are joined without separators, as
                             // in 1sides9sectors.
                             return std::to_string(info.param.sides) + "sides" + std::to_string(info.param.sectors) +
                                    "sectors";
                         });

TEST(FloppyImage, ContentsThatDoNotFitAreRefusedWithTheBytesOver) {
    const FloppyGeometry geometry{1, 9, 80};
    const int64_t capacity = floppy_file_capacity(geometry);
    // Of 720 sectors, one is the boot sector, ten hold the two FATs and seven hold the root folder
    // (112 entries of 32 bytes). The other 702 make 351 clusters of 1024 bytes, so 359424 bytes
    // are left for files.
    EXPECT_EQ(capacity, (720 - 1 - 10 - 7) / 2 * 1024);
    FloppyContents contents;
    // One byte too many takes a whole further cluster, which is why the message speaks of 1024
    // bytes and not of 1.
    contents.root.push_back({"BIG.TSL", std::vector<uint8_t>(static_cast<size_t>(capacity) + 1, 7)});
    std::string error;
    EXPECT_FALSE(build_floppy_image(geometry, contents, error));
    EXPECT_EQ(error, "the files need 1024 bytes more than the disk holds (" + std::to_string(capacity) +
                         " bytes for files on 1 side of 9 sectors a track)");

    contents.root.back().bytes.resize(static_cast<size_t>(capacity));  // exactly full
    EXPECT_TRUE(build_floppy_image(geometry, contents, error)) << error;

    FloppyContents crowded;
    // 113 is one more than the root folder's 112 entries. The files are empty and their names
    // differ, so neither file data nor a name clash is what gets refused.
    for (int i = 0; i < 113; ++i) crowded.root.push_back({std::string("F").append(std::to_string(i)).append(".TSL"), {}});
    EXPECT_FALSE(build_floppy_image(FloppyGeometry{}, crowded, error));
    EXPECT_EQ(error, "too many files for the root folder (113; it holds 112)");
}

// Wraps each path in a record whose short name is still empty and whose renamed flag is off;
// assign_short_names fills in both.
std::vector<DiskName> paths(const std::vector<std::string>& texts) {
    std::vector<DiskName> names;
    for (const std::string& text : texts) names.push_back(DiskName{text, "", false});
    return names;
}

TEST(ShortNames, AreUpperCaseEightThreeWithClashesNumbered) {
    // Folders are dropped, the extension always comes out as TSL, and the stem is cut to eight
    // characters. An earlier dot turns into an underscore, and so does each byte outside the
    // allowed set: in UTF-8 the é is two bytes, so with the plus sign it makes three underscores.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.TSL", "PHOTO.TSL"},           {"pics/my card.tsl", "MY_CARD.TSL"},
        {"averyverylongname.TSL", "AVERYVER.TSL"}, {"Café+1.TSL", "CAF___1.TSL"},
        {"noextension", "NOEXTENS.TSL"},      {"a-b_c.x.TSL", "A-B_C_X.TSL"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(picture_short_name(path), expected) << path;

    // The first three differ only in folder and case, so they clash. The number has to fit within
    // the eight characters, so LONGERNA is cut to six before ~1 is added.
    std::vector<DiskName> names = paths({"a/photo.TSL", "b/PHOTO.tsl", "c/photo.TSL", "longername1.TSL",
                                         "longername2.TSL"});
    std::string error;
    ASSERT_TRUE(assign_short_names(names, error)) << error;
    const std::vector<std::string> expected = {"PHOTO.TSL", "PHOTO~1.TSL", "PHOTO~2.TSL", "LONGERNA.TSL",
                                               "LONGER~1.TSL"};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].short_name, expected[i]);
        // Only names that got a number count as renamed. Index 3 was shortened to LONGERNA and
        // still has the flag off.
        EXPECT_EQ(names[i].renamed, i == 1 || i == 2 || i == 4);
    }
}

TEST(ShortNames, ANameThatCannotBeMadeUniqueIsReported) {
    // The plain name and ~1 to ~999 make 1000 possible names, so the 1001st equal path is the
    // first with none left.
    std::vector<DiskName> names = paths(std::vector<std::string>(1001, "x.TSL"));
    std::string error;
    EXPECT_FALSE(assign_short_names(names, error));
    EXPECT_EQ(error, "x.TSL: no free short name (X.TSL and X~1 to X~999 are taken)");
}

}  // namespace
}  // namespace tsl
