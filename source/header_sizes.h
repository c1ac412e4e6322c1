#pragma once
// A picture's width and height from the first bytes of its file, for the
// formats whose header the image library cannot read without decoding the
// whole picture (GIF, SGI, XBM, IFF, MNG, DDS, WBMP, JPEG 2000, KOALA): a
// picture too large to take is refused before it takes the memory.

#include <FreeImage.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tsl {

struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t pixels() const { return uint64_t{width} * height; }
};

// How many of a file's first bytes size_from_header looks at, at most.
inline constexpr size_t header_bytes_looked_at = 65536;

// The size the header of a file of `format` gives; nothing when the format
// is not one of the above or its header does not say.
std::optional<PictureSize> size_from_header(const std::vector<uint8_t>& head, FREE_IMAGE_FORMAT format);

}  // namespace tsl
