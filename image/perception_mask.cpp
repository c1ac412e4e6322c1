#include "image/perception_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/settings.h"
#include "image/tslimage.h"
#include "source/image_io.h"

namespace tsl {

namespace {

// Added to every colour distance, so identical neighbours weigh 1/2 (times their factor).
constexpr float distance_floor = 2.0f;
constexpr float diagonal_factor = 0.707f;
constexpr float orthogonal_factor = 1.0f;
// The largest float below 256: scales [0, 1] onto the byte range.
constexpr float byte_scale = 255.99998f;

struct Neighbour {
    int dx;
    int dy;
    float factor;
};

// The visiting order matters: the union is taken in single precision.
constexpr Neighbour neighbours[9] = {
    {-1, -1, diagonal_factor}, {0, -1, orthogonal_factor}, {1, -1, diagonal_factor},
    {-1, 0, orthogonal_factor}, {0, 0, 0.0f},              {1, 0, orthogonal_factor},
    {-1, 1, diagonal_factor},  {0, 1, orthogonal_factor},  {1, 1, diagonal_factor},
};

uint8_t scale_to_byte(float value) {
    const float scaled = std::trunc(value * byte_scale);
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

bool read_user_mask(TSLImage& image, const std::string& path) {
    if (settings().verbose) std::printf("reading user defined perception filter mask... [%s]\n", path.c_str());
    Bitmap picture = image_io().load_png(path);
    if (!picture) return false;
    if (static_cast<int32_t>(FreeImage_GetWidth(picture.get())) != image.xsize ||
        static_cast<int32_t>(FreeImage_GetHeight(picture.get())) != image.ysize) {
        picture.reset(FreeImage_Rescale(picture.get(), image.xsize, image.ysize, FILTER_BILINEAR));
        if (!picture) return false;
    }
    for (int32_t y = 0; y < image.ysize; ++y) {
        const unsigned row = static_cast<unsigned>(image.ysize - 1 - y);
        for (int32_t x = 0; x < image.xsize; ++x) {
            RGBQUAD colour{};
            if (!FreeImage_GetPixelColor(picture.get(), static_cast<unsigned>(x), row, &colour)) return false;
            image.pfm_mask[static_cast<size_t>(y) * image.xsize + x] = colour.rgbRed;
        }
    }
    return true;
}

void build_internal_mask(TSLImage& image) {
    const ConversionSettings& s = settings();
    if (s.verbose) std::puts("generating internal perception filter mask...");
    const uint8_t* rgb = image.source_rgb();
    for (int32_t y = 0; y < image.ysize; ++y) {
        for (int32_t x = 0; x < image.xsize; ++x) {
            const uint8_t m = internal_mask_byte(rgb, image.xsize, image.ysize, x, y);
            image.pfm_mask[static_cast<size_t>(y) * image.xsize + x] = m;
            if (!image.work_bitmap) continue;
            RGBQUAD grey{};
            grey.rgbRed = grey.rgbGreen = grey.rgbBlue = scale_to_byte(perception_weight(m, s.pfm_gamma, s.pfm_influence));
            FreeImage_SetPixelColor(image.work_bitmap.get(), static_cast<unsigned>(x),
                                    static_cast<unsigned>(image.ysize - 1 - y), &grey);
        }
    }
    if (s.diagnostics && image.work_bitmap) image_io().save_png(image.work_bitmap.get(), "pcfmask.png");
}

}  // namespace

float perception_weight(uint8_t mask_byte, float gamma, float influence) {
    const float p = powf(mask_byte / 255.0f, gamma);
    float o = 1.0f;
    if (p >= 1.0f) {
        o = 0.0f;
    } else if (p > 0.0f) {
        o = 1.0f - p;
    }
    return 1.0f - o * influence;
}

uint8_t internal_mask_byte(const uint8_t* rgb, int width, int height, int x, int y) {
    const uint8_t* centre = rgb + (static_cast<size_t>(y) * width + x) * 3;
    float union_weight = 0.0f;
    for (const Neighbour& n : neighbours) {
        const int nx = std::clamp(x + n.dx, 0, width - 1);
        const int ny = std::clamp(y + n.dy, 0, height - 1);
        const uint8_t* other = rgb + (static_cast<size_t>(ny) * width + nx) * 3;
        const int dr = other[0] - centre[0], dg = other[1] - centre[1], db = other[2] - centre[2];
        const float distance = std::sqrt(static_cast<float>(dr * dr + dg * dg + db * db));
        const float w = n.factor / (distance + distance_floor);
        union_weight = 1.0f - (1.0f - w) * (1.0f - union_weight);
    }
    return scale_to_byte(union_weight);
}

void TSLImage::create_perception_filter() {
    pfm_mask.reset(new uint8_t[static_cast<size_t>(xsize) * ysize]());
    image_io();
    const std::string& path = settings().pfm_source;
    if (path.empty()) {
        build_internal_mask(*this);
        return;
    }
    if (!read_user_mask(*this, path)) {
        std::printf("warning - could not read perception filter mask [%s] - using the internal mask\n", path.c_str());
        build_internal_mask(*this);
    }
}

}  // namespace tsl
