/*
 * Sets up a screen's geometry and allocates its cleared framebuffers and palette buffers; the
 * chunky buffers, the mask and the pictures stay empty here. The single and dual classes differ in
 * what they hand to the base constructor: one field with an optional shared bitmap, or two fields
 * without. Code that uses the buffers takes their lengths from framebuffer_words and
 * palettebuffer_words.
 */
#include "image/tslimage.h"

#include "base/allocation.h"

namespace tsl {

std::unique_ptr<uint16_t[]> allocate_field_buffer(int32_t words, const char* what) {
    // The spare words are not part of the two stored word counts, so loops over those counts leave
    // them alone.
    return std::unique_ptr<uint16_t[]>(allocate_buffer<uint16_t>(static_cast<size_t>(words) + spare_words, what));
}

TSLImage::TSLImage(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth, int32_t npalettes,
                   int32_t nskips, int32_t field_count, bool shared_bitmap)
    : source_path(std::move(source_path)),
      nskips(nskips),
      npalettes(npalettes),
      colours_per_line(static_cast<int16_t>(npalettes * palette_size)),
      xsize(xsize),
      ysize(ysize),
      field_count(field_count),
      depth(depth),
      channel_mask(static_cast<uint16_t>((1u << depth) - 1)) {
    framebuffer_words = ysize * (xsize / pixels_per_group) * bitplanes;
    palettebuffer_words = colours_per_line * ysize;
    // Buffers start cleared, so a file written without any conversion holds zeros.
    for (int f = 0; f < field_count; ++f) {
        // field_count must not exceed max_field_slots, the length of these arrays.
        framebuffer[f] = allocate_field_buffer(framebuffer_words, "framebuffer");
        palettebuffer[f] = allocate_field_buffer(palettebuffer_words, "palettebuffer");
    }
    // In shared-bitmap mode the second field's palettes are derived from the
    // first; the file needs them even when no conversion runs.
    if (shared_bitmap && field_count == 1) {
        palettebuffer[1] = allocate_field_buffer(palettebuffer_words, "palettebuffer");
    }
}

TSLImage::~TSLImage() = default;

TSLImage_std_sgl::TSLImage_std_sgl(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth,
                                   int32_t npalettes, int32_t nskips, bool shared_bitmap)
    : TSLImage(std::move(source_path), xsize, ysize, depth, npalettes, nskips, 1, shared_bitmap) {}

TSLImage_std_sgl::~TSLImage_std_sgl() = default;

TSLImage_std_dual::TSLImage_std_dual(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth,
                                     int32_t npalettes, int32_t nskips)
    : TSLImage(std::move(source_path), xsize, ysize, depth, npalettes, nskips, 2, false) {}

TSLImage_std_dual::~TSLImage_std_dual() = default;

}  // namespace tsl
