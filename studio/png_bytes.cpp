#include "studio/png_bytes.h"

#include "source/bitmap.h"
#include "source/image_io.h"
#include "source/rgb_rows.h"

namespace tsl::studio {

std::vector<uint8_t> png_of(const std::vector<uint8_t>& rgb, int width, int height) {
    image_io();
    if (rgb.size() < static_cast<size_t>(width) * height * 3) return {};
    Bitmap bitmap(bitmap_from_rgb_top_down(rgb.data(), width, height));
    if (!bitmap) return {};
    return image_io().png_bytes(bitmap.get());
}

std::string base64_of(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t chunk = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                               (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += alphabet[chunk >> 18 & 63];
        text += alphabet[chunk >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[chunk >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return text;
}

}  // namespace tsl::studio
