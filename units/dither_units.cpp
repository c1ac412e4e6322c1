/*
 * Computes the small offsets that dither a colour before it is quantised, from random draws, a
 * checkerboard or a threshold matrix. They are divided by levels(), so they shrink as that number
 * grows. The random units advance a generator state that reset() seeds from the field number, so
 * their result depends on the order of calls; stipple and matrix offsets depend only on the
 * settings and the pixel position.
 */
#include "units/dither_unit.h"

namespace tsl {

namespace {

// Each field starts its random sequence from its own state.
constexpr int32_t dither_seed_per_field = 1317;
constexpr int32_t dither_seed_base = -1047966859;

constexpr float tiny_matrix[3 * 3] = {
    2, 6, 4,  //
    5, 0, 1,  //
    8, 3, 7,
};

constexpr float bayer4_matrix[4 * 4] = {
    0,  8,  2,  10,  //
    12, 4,  14, 6,   //
    3,  11, 1,  9,   //
    15, 7,  13, 5,
};

constexpr float meshed_matrix[4 * 4] = {
    11, 4,  6,  9,   //
    12, 0,  2,  14,  //
    7,  8,  10, 5,   //
    3,  15, 13, 1,
};

// The value 3 occurs twice and 4 not at all; the mean follows from that.
constexpr float panmagic_matrix[4 * 4] = {
    7,  10, 13, 0,   //
    12, 1,  6,  11,  //
    2,  15, 8,  5,   //
    9,  3,  3,  14,
};

// Runs from 1 to 64 while the 4 x 4 Bayer table starts at 0; this shifts no offset, as the mean,
// 32.5 here, is subtracted.
constexpr float bayer8_matrix[8 * 8] = {
    1,  33, 9,  41, 3,  35, 11, 43,  //
    49, 17, 57, 25, 51, 19, 59, 27,  //
    13, 45, 5,  37, 15, 47, 7,  39,  //
    61, 29, 53, 21, 63, 31, 55, 23,  //
    4,  36, 12, 44, 2,  34, 10, 42,  //
    52, 20, 60, 28, 50, 18, 58, 26,  //
    16, 48, 8,  40, 14, 46, 6,  38,  //
    64, 32, 56, 24, 62, 30, 54, 22,
};

}  // namespace

DitherUnit::DitherUnit(int16_t field, int16_t field_count, int16_t depth, float level)
    : field(field), field_count(field_count), depth(depth), level(level) {
    // During construction this reaches only the on_reset of DitherUnit itself; an override in a
    // derived class first runs at a later reset().
    reset();
}

void DitherUnit::reset() {
    // 32-bit wrap-around arithmetic on the sign-extended field number
    seed = static_cast<uint32_t>(field) * static_cast<uint32_t>(dither_seed_per_field) +
           static_cast<uint32_t>(dither_seed_base);
    on_reset();
}

// Leaves the outputs at the caller's preset 0, which means no dither.
void DitherUnit::offset_at(int16_t, int16_t, float&, float&, float&) {}

float DitherUnit_PRNG::draw_offset() {
    const uint32_t k = (step() >> 15) & 0xFF;
    // k runs from 0 to 255, so with level 1 and levels() 16 the offset lies between -0.03125 and
    // 0.03125.
    return static_cast<float>((k / 255.0 - 0.5) * level / levels());
}

void DitherUnit_PRNG::offset_at(int16_t, int16_t, float& red, float& green, float& blue) {
    red = green = blue = draw_offset();
}

// Takes three draws a pixel, so the channels vary independently; the order red, green, blue is
// part of the sequence.
void DitherUnit_CPRNG::offset_at(int16_t, int16_t, float& red, float& green, float& blue) {
    red = draw_offset();
    green = draw_offset();
    blue = draw_offset();
}

void DitherUnit_STIPPLE::offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) {
    const float d = static_cast<float>(0.25 * level / levels());
    red = green = blue = ((x + y) & 1) != 0 ? -d : d;
}

DitherUnit_MATRIX::DitherUnit_MATRIX(int16_t field, int16_t field_count, int16_t depth, float level, int32_t size,
                                     const float* matrix)
    : DitherUnit(field, field_count, depth, level), size(size), matrix(matrix) {
    float sum = 0.0f;
    float max = 0.0f;
    for (int32_t i = 0; i < size * size; ++i) {
        sum += matrix[i];
        if (matrix[i] > max) max = matrix[i];
    }
    mean = sum / static_cast<float>(size * size);
    // The added 0.5 keeps the largest scaled value below 1: for the 4 x 4 Bayer table, 7.5 / 8 =
    // 0.9375.
    scale = 1.0f / ((max - mean) + 0.5f);
}

void DitherUnit_MATRIX::offset_at(int16_t x, int16_t y, float& red, float& green, float& blue) {
    // The matrix repeats across the picture: with size 4, pixel (5, 2) reads index 2 * 4 + 1 = 9.
    const float v = matrix[(y % size) * size + (x % size)];
    const float weighted = ((v - mean) * scale) * level;
    red = green = blue = static_cast<float>(weighted * 0.5 / levels());
}

DitherUnit_TINY::DitherUnit_TINY(int16_t field, int16_t field_count, int16_t depth, float level)
    : DitherUnit_MATRIX(field, field_count, depth, level, 3, tiny_matrix) {}

DitherUnit_BAYER4::DitherUnit_BAYER4(int16_t field, int16_t field_count, int16_t depth, float level)
    : DitherUnit_MATRIX(field, field_count, depth, level, 4, bayer4_matrix) {}

DitherUnit_BAYER8::DitherUnit_BAYER8(int16_t field, int16_t field_count, int16_t depth, float level)
    : DitherUnit_MATRIX(field, field_count, depth, level, 8, bayer8_matrix) {}

DitherUnit_MESHED::DitherUnit_MESHED(int16_t field, int16_t field_count, int16_t depth, float level)
    : DitherUnit_MATRIX(field, field_count, depth, level, 4, meshed_matrix) {}

DitherUnit_PANMAGIC::DitherUnit_PANMAGIC(int16_t field, int16_t field_count, int16_t depth, float level)
    : DitherUnit_MATRIX(field, field_count, depth, level, 4, panmagic_matrix) {}

}  // namespace tsl
