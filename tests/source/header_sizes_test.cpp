// The sizes our own header readers find, for the formats the image library
// reads only whole: each from a small made-up header.

#include <gtest/gtest.h>

#include <string>

#include "source/header_sizes.h"

namespace tsl {
namespace {

struct HeaderCase {
    const char* name;
    FREE_IMAGE_FORMAT format;
    std::vector<uint8_t> head;
    uint32_t width;  // 0: no size
    uint32_t height;
};

// The braces build the vector from the iterator range; they cannot mean a list of two elements,
// since string iterators do not convert to bytes.
std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HeaderSizes, EachFormatsHeaderGivesItsSize) {
    // The sizes test each format's own byte order and layout. GIF is low byte first, so 0x40, 0x01
    // is 320; SGI is high byte first, so 0x02, 0x00 is 512. DDS gives the height before the width.
    // WBMP packs seven bits a byte, so 0x81, 0x00 is 1 x 128 + 0. The one-byte ANNO chunk in the
    // IFF case is followed by a pad byte that must be skipped to reach BMHD.
    const HeaderCase cases[] = {
        {"GIF logical screen", FIF_GIF, {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xC8, 0x00, 0, 0, 0}, 320, 200},
        {"GIF image larger than its screen, past a colour table and an extension", FIF_GIF,
         {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x00, 0x10, 0x00, 0x80, 0, 0, 1, 2, 3, 4, 5, 6,
          0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0x00, 0x10, 0x20, 0x00, 0},
         4096, 32},
        {"SGI", FIF_SGI, {0x01, 0xDA, 0, 1, 0, 3, 0x02, 0x00, 0x01, 0x00, 0, 3}, 512, 256},
        {"SGI of another magic", FIF_SGI, {0x01, 0xDB, 0, 1, 0, 3, 0x02, 0x00, 0x01, 0x00, 0, 3}, 0, 0},
        {"XBM", FIF_XBM, text_bytes("#define a_width 40\n#define a_height 30\nstatic char a_bits[] = {"), 40, 30},
        {"IFF", FIF_IFF,
         {'F', 'O', 'R', 'M', 0, 0, 1, 0, 'I', 'L', 'B', 'M', 'A', 'N', 'N', 'O', 0, 0, 0, 1, 'x', 0,
          'B', 'M', 'H', 'D', 0, 0, 0, 20, 0x01, 0x40, 0x00, 0xC8},
         320, 200},
        {"MNG", FIF_MNG,
         {0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 28, 'M', 'H', 'D', 'R', 0, 0, 0x10, 0, 0, 0, 0x08, 0},
         4096, 2048},
        {"DDS", FIF_DDS, {'D', 'D', 'S', ' ', 124, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x00, 0x04, 0, 0}, 1024, 512},
        {"WBMP", FIF_WBMP, {0, 0, 0x81, 0x00, 0x40}, 128, 64},
        {"JPEG 2000 code stream", FIF_J2K,
         {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         4096, 2048},
        {"KOALA", FIF_KOALA, {0x00, 0x60}, 320, 200},
        {"a format the library reads alone", FIF_PNG, {0x89, 'P', 'N', 'G'}, 0, 0},
        {"a cut header", FIF_GIF, {'G', 'I', 'F'}, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        const std::optional<PictureSize> size = size_from_header(c.head, c.format);
        // A width of 0 marks a case that must give no size at all; its height is not looked at.
        if (c.width == 0) {
            EXPECT_FALSE(size) << c.name;
            continue;
        }
        // This has to stop the test on failure, because the next lines read through the optional.
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(size->width, c.width) << c.name;
        EXPECT_EQ(size->height, c.height) << c.name;
    }
}

}  // namespace
}  // namespace tsl
