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

}  // namespace tsl::studio
