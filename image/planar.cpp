/*
 * Turns register numbers into interleaved plane words, and palette colours with 5-bit channels
 * into packed 4-bit ones. encode_planar_field walks the chunky buffer group by group through
 * encode_group, while pack_palettes rewrites the palette buffers in place through
 * pack_colour_word. Splitting a shared palette reads the 5-bit fields, so it has to happen before
 * packing replaces them.
 */
#include "image/planar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/tslimage.h"

namespace tsl {

namespace {

constexpr int channel_field_bits = 5;
constexpr int channel_fields[3] = {10, 5, 0};  // red, green, blue field positions
constexpr int max_field_value = 31;

// A 4-bit channel value in STE order: its least significant bit on top.
uint16_t ste_nibble(unsigned value) { return static_cast<uint16_t>((value >> 1) | ((value & 1) << 3)); }

void pack_buffer(uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) words[i] = pack_colour_word(words[i]);
}

}  // namespace

void encode_group(const uint8_t* registers, uint16_t* plane_words) {
    uint16_t planes[bitplanes] = {0, 0, 0, 0};
    for (int i = 0; i < pixels_per_group; ++i) {
        for (int k = 0; k < bitplanes; ++k) {
            // Shifting left for each pixel leaves the first one in bit 15; a register of 5 sets
            // its bit in planes 0 and 2.
            planes[k] = static_cast<uint16_t>((planes[k] << 1) | ((registers[i] >> k) & 1));
        }
    }
    std::memcpy(plane_words, planes, sizeof(planes));
}

void encode_planar_field(TSLImage& image, int field) {
    uint16_t* words = image.framebuffer[field].get();
    std::memset(words, 0, static_cast<size_t>(image.framebuffer_words) * sizeof(uint16_t));
    const uint8_t* chunky = image.chunkybuffer[field].get();
    const int groups = image.xsize / pixels_per_group;
    for (int32_t y = 0; y < image.ysize; ++y) {
        const uint8_t* line = chunky + static_cast<size_t>(y) * image.xsize;
        for (int g = 0; g < groups; ++g) {
            encode_group(line + g * pixels_per_group, words + (static_cast<size_t>(y) * groups + g) * bitplanes);
        }
    }
}

uint16_t pack_colour_word(uint16_t word) {
    uint16_t packed = 0;
    for (int c = 0; c < 3; ++c) {
        const int position = channel_fields[c];
        const unsigned value = (word >> (position + 1)) & 0xF;  // top four bits of the 5-bit field
        // A field of 22 gives the value 11, binary 1011, which is stored as 1101. Field positions
        // 10, 5 and 0 land at bits 8, 4 and 0.
        packed = static_cast<uint16_t>(packed | ste_nibble(value) << (position / channel_field_bits * 4));
    }
    return packed;
}

void split_shared_colour(uint16_t word, int depth, int line, uint16_t& slot0, uint16_t& slot1) {
    const int shift = 6 - depth;
    const int step = 1 << shift;
    const int down = step / 2;
    const int up = step - 1 - down;
    const int mask = ((1 << (depth - 1)) - 1) << shift;  // the top depth-1 bits of a 5-bit field
    uint16_t high = 0, low = 0;
    for (int position : channel_fields) {
        const int q = (word >> position) & max_field_value;
        // The clamp has to precede the mask: at depth 4 an unclamped 31 + 1 would mask to 0, and 0
        // - 2 to 28. At that depth 16 splits into 16 and 12, and 18 into 16 twice.
        high = static_cast<uint16_t>(high | (std::clamp(q + up, 0, max_field_value) & mask) << position);
        low = static_cast<uint16_t>(low | (std::clamp(q - down, 0, max_field_value) & mask) << position);
    }
    const bool even_line = (line & 1) == 0;
    slot0 = even_line ? high : low;
    slot1 = even_line ? low : high;
}

void pack_palettes(TSLImage& image, bool shared_bitmap) {
    if (!shared_bitmap) {
        for (int f = 0; f < image.field_count; ++f) pack_buffer(image.palettebuffer[f].get(), image.palettebuffer_words);
        return;
    }
    image.palettebuffer[1] = allocate_field_buffer(image.palettebuffer_words, "palettebuffer");
    uint16_t* first = image.palettebuffer[0].get();
    uint16_t* second = image.palettebuffer[1].get();
    for (int32_t i = 0; i < image.palettebuffer_words; ++i) {
        // The word is passed by value, so writing a result back to first[i] does not disturb the
        // split.
        split_shared_colour(first[i], image.depth, i / image.colours_per_line, first[i], second[i]);
    }
    pack_buffer(first, image.palettebuffer_words);
    pack_buffer(second, image.palettebuffer_words);
}

}  // namespace tsl
