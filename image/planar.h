#pragma once
// The reduced screen in the target machine's own form: chunky register
// numbers become interleaved bitplanes, palette colour words become STE
// colour words (each 4-bit channel in STE nibble order).

#include <cstdint>

namespace tsl {

class TSLImage;

// Encodes the chunky buffer of field `field` into its framebuffer; only whole
// groups of 16 pixels are encoded.
void encode_planar_field(TSLImage& image, int field);

// Encodes one line group: 16 register numbers into the four plane words.
void encode_group(const uint8_t* registers, uint16_t* plane_words);

// A palette colour word as an STE colour word: the top four bits of each
// 5-bit channel field, with the least significant of them moved to bit 3.
uint16_t pack_colour_word(uint16_t word);

// Packs every field's palettes in place; in shared-bitmap mode first splits
// the single deeper palette buffer into the two fields' buffers.
void pack_palettes(TSLImage& image, bool shared_bitmap);

// The shared-bitmap split of one palette colour word at depth `depth`, for the
// given line: the colours of slot 0 and slot 1.
void split_shared_colour(uint16_t word, int depth, int line, uint16_t& slot0, uint16_t& slot1);

}  // namespace tsl
