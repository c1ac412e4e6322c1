#include "image/perception_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>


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

// Weights factor / (distance + floor) of the pixel pairs a[i], b[i]: the
// weight of a pair is the same seen from either pixel, so each is worked out
// once for both.
void pair_weights(const uint8_t* a, const uint8_t* b, int count, float factor, float* weights) {
    for (int i = 0; i < count; ++i, a += 3, b += 3) {
        const int dr = b[0] - a[0], dg = b[1] - a[1], db = b[2] - a[2];
        weights[i] = factor / (std::sqrt(static_cast<float>(dr * dr + dg * dg + db * db)) + distance_floor);
    }
}

// The weights between one row's pixels and their neighbours to the right and
// on the row below.
struct RowPairs {
    explicit RowPairs(int width)
        : right(static_cast<size_t>(width)),
          down(static_cast<size_t>(width)),
          down_right(static_cast<size_t>(width)),
          down_left(static_cast<size_t>(width)) {}

    void compute(const uint8_t* rgb, int width, int y) {
        const uint8_t* row = rgb + static_cast<size_t>(y) * width * 3;
        const uint8_t* below = row + static_cast<size_t>(width) * 3;
        pair_weights(row, row + 3, width - 1, orthogonal_factor, right.data());
        pair_weights(row, below, width, orthogonal_factor, down.data());
        pair_weights(row, below + 3, width - 1, diagonal_factor, down_right.data());
        pair_weights(row + 3, below, width - 1, diagonal_factor, down_left.data());  // (x + 1, y) with (x, y + 1)
    }

    std::vector<float> right, down, down_right, down_left;
};

float united(float union_weight, float weight) { return 1.0f - (1.0f - weight) * (1.0f - union_weight); }

// The mask bytes of row y's inner pixels, from the pair weights of the row
// above and of this row, united in the neighbours' fixed order.
void inner_mask_row(const RowPairs& above, const RowPairs& here, int width, uint8_t* mask_row) {
    constexpr float centre_weight = 0.0f;  // a pixel at distance 0 from itself, times factor 0
    for (int x = 1; x < width - 1; ++x) {
        float u = 0.0f;
        u = united(u, above.down_right[x - 1]);
        u = united(u, above.down[x]);
        u = united(u, above.down_left[x]);
        u = united(u, here.right[x - 1]);
        u = united(u, centre_weight);
        u = united(u, here.right[x]);
        u = united(u, here.down_left[x - 1]);
        u = united(u, here.down[x]);
        u = united(u, here.down_right[x]);
        mask_row[x] = scale_to_byte(u);
    }
}

}  // namespace

void draw_mask_preview(RgbPicture& picture, const uint8_t* mask, float gamma, float influence) {
    const std::array<float, 256> weights = perception_weights(gamma, influence);
    std::array<uint8_t, 256> levels{};
    for (size_t m = 0; m < levels.size(); ++m) levels[m] = scale_to_byte(weights[m]);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x, ++mask) {
            const uint8_t grey = levels[*mask];
            picture.set(x, y, grey, grey, grey);
        }
    }
}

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

std::array<float, 256> perception_weights(float gamma, float influence) {
    std::array<float, 256> weights{};
    for (size_t m = 0; m < weights.size(); ++m) weights[m] = perception_weight(static_cast<uint8_t>(m), gamma, influence);
    return weights;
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

void internal_mask(const uint8_t* rgb, int width, int height, uint8_t* mask) {
    auto border_byte = [&](int x, int y) { mask[static_cast<size_t>(y) * width + x] = internal_mask_byte(rgb, width, height, x, y); };
    if (width < 3 || height < 3) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) border_byte(x, y);
        return;
    }
    for (int x = 0; x < width; ++x) border_byte(x, 0);
    RowPairs above(width), here(width);
    above.compute(rgb, width, 0);
    for (int y = 1; y < height - 1; ++y) {
        here.compute(rgb, width, y);
        border_byte(0, y);
        inner_mask_row(above, here, width, mask + static_cast<size_t>(y) * width);
        border_byte(width - 1, y);
        std::swap(above, here);
    }
    for (int x = 0; x < width; ++x) border_byte(x, height - 1);
}

}  // namespace tsl
