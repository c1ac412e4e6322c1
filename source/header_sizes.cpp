#include "source/header_sizes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tsl {

namespace {

uint32_t big16(const std::vector<uint8_t>& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t big32(const std::vector<uint8_t>& b, size_t at) { return big16(b, at) << 16 | big16(b, at + 2); }
uint32_t little16(const std::vector<uint8_t>& b, size_t at) { return uint32_t{b[at + 1]} << 8 | b[at]; }
uint32_t little32(const std::vector<uint8_t>& b, size_t at) {
    return little16(b, at + 2) << 16 | little16(b, at);
}

std::optional<PictureSize> sized(uint32_t width, uint32_t height) { return PictureSize{width, height}; }

// The first image's own size: after the logical screen's descriptor and
// its colour table, past any extension blocks.
std::optional<PictureSize> first_gif_image(const std::vector<uint8_t>& b) {
    size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size() && b[at] == 0x21) {  // an extension: label, then sub-blocks to a zero
        at += 2;
        while (at < b.size() && b[at] != 0) at += 1 + size_t{b[at]};
        ++at;
    }
    if (at + 9 > b.size() || b[at] != 0x2C) return std::nullopt;
    return sized(little16(b, at + 5), little16(b, at + 7));
}

// The logical screen and the first image, whichever is larger each way:
// the decoder takes room for both.
std::optional<PictureSize> gif_size(const std::vector<uint8_t>& b) {
    if (b.size() < 13) return std::nullopt;
    PictureSize size{little16(b, 6), little16(b, 8)};
    if (const std::optional<PictureSize> image = first_gif_image(b)) {
        size.width = std::max(size.width, image->width);
        size.height = std::max(size.height, image->height);
    }
    return size;
}

std::optional<PictureSize> sgi_size(const std::vector<uint8_t>& b) {
    if (b.size() < 10 || big16(b, 0) != 474) return std::nullopt;
    return sized(big16(b, 6), big16(b, 8));
}

// "#define NAME_width 16" and "#define NAME_height 16", in the text's first lines.
std::optional<PictureSize> xbm_size(const std::vector<uint8_t>& b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    uint32_t values[2] = {0, 0};
    const char* keys[2] = {"_width", "_height"};
    for (int k = 0; k < 2; ++k) {
        const size_t at = text.find(keys[k]);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string rest(text.substr(at + std::strlen(keys[k]), 24));
        values[k] = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    }
    return sized(values[0], values[1]);
}

// The BMHD chunk of a FORM ILBM (or PBM) file.
std::optional<PictureSize> iff_size(const std::vector<uint8_t>& b) {
    for (size_t at = 12; at + 12 <= b.size();) {
        const uint32_t length = big32(b, at + 4);
        if (std::memcmp(b.data() + at, "BMHD", 4) == 0) return sized(big16(b, at + 8), big16(b, at + 10));
        if (length > b.size()) break;
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

std::optional<PictureSize> mng_size(const std::vector<uint8_t>& b) {
    if (b.size() < 24 || std::memcmp(b.data() + 12, "MHDR", 4) != 0) return std::nullopt;
    return sized(big32(b, 16), big32(b, 20));
}

std::optional<PictureSize> dds_size(const std::vector<uint8_t>& b) {
    if (b.size() < 20 || std::memcmp(b.data(), "DDS ", 4) != 0) return std::nullopt;
    return sized(little32(b, 16), little32(b, 12));
}

// Type 0: a type byte, a header byte, then width and height as numbers of
// seven bits a byte, the high bit saying another byte follows.
std::optional<PictureSize> wbmp_size(const std::vector<uint8_t>& b) {
    size_t at = 2;
    uint32_t values[2] = {0, 0};
    for (uint32_t& value : values) {
        for (int bytes = 0;; ++bytes) {
            if (at >= b.size() || bytes == 5) return std::nullopt;
            value = value << 7 | (b[at] & 0x7F);
            if ((b[at++] & 0x80) == 0) break;
        }
    }
    return sized(values[0], values[1]);
}

// The SIZ segment of a JPEG 2000 code stream (also inside a JP2 file's box).
std::optional<PictureSize> jpeg2000_size(const std::vector<uint8_t>& b) {
    for (size_t at = 0; at + 24 <= b.size(); ++at) {
        if (b[at] != 0xFF || b[at + 1] != 0x51) continue;
        // Xsiz, Ysiz, then the offsets XOsiz, YOsiz of the picture area
        const uint32_t x = big32(b, at + 6), y = big32(b, at + 10);
        const uint32_t x0 = big32(b, at + 14), y0 = big32(b, at + 18);
        if (x0 > x || y0 > y) return std::nullopt;
        return sized(x - x0, y - y0);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> size_from_header(const std::vector<uint8_t>& head, FREE_IMAGE_FORMAT format) {
    switch (format) {
        case FIF_GIF: return gif_size(head);
        case FIF_SGI: return sgi_size(head);
        case FIF_XBM: return xbm_size(head);
        case FIF_IFF: return iff_size(head);
        case FIF_MNG: return mng_size(head);
        case FIF_DDS: return dds_size(head);
        case FIF_WBMP: return wbmp_size(head);
        case FIF_J2K:
        case FIF_JP2: return jpeg2000_size(head);
        case FIF_KOALA: return sized(320, 200);
        default: return std::nullopt;
    }
}

}  // namespace tsl
