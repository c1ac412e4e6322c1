#pragma once
// The screen of one conversion task, as plain data: geometry and native
// depth, the source and work pictures, the perception mask, and per field a
// bitplane framebuffer, a palette buffer and (while converting) a chunky
// buffer of register numbers. The passes that fill it live above, in
// conversion/, and take it as a parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/rgb_picture.h"

namespace tsl {

inline constexpr int max_field_slots = 4;
inline constexpr int palette_size = 16;
inline constexpr int pixels_per_group = 16;
inline constexpr int bitplanes = 4;
inline constexpr int max_native_depth = 5;
// Spare words at the end of every framebuffer and palette buffer.
inline constexpr int spare_words = 4;

class TSLImage {
public:
    // A one-field screen in shared-bitmap mode also holds the second
    // field's palette buffer, which is derived from the first.
    TSLImage(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth, int32_t npalettes, int32_t nskips,
             int32_t field_count, bool shared_bitmap);
    virtual ~TSLImage();
    TSLImage(const TSLImage&) = delete;
    TSLImage& operator=(const TSLImage&) = delete;

    // The source at the screen's size as RGB bytes (three per pixel, top down).
    const uint8_t* source_rgb() const { return source_picture.pixels.data(); }

    // The framed source, at the screen's size.
    RgbPicture source_picture;
    // Where the mask's preview and the diagnostic pictures are drawn (empty
    // when neither is asked for).
    RgbPicture work_picture;
    std::unique_ptr<uint8_t[]> pfm_mask;
    std::string source_path;
    std::unique_ptr<uint8_t[]> file_buffer;
    int32_t file_length = 0;
    bool verify_output = true;
    std::unique_ptr<uint16_t[]> framebuffer[max_field_slots];
    std::unique_ptr<uint16_t[]> palettebuffer[max_field_slots];
    std::unique_ptr<uint8_t[]> chunkybuffer[max_field_slots];
    int32_t framebuffer_words = 0;
    int32_t palettebuffer_words = 0;
    int32_t nskips = 0;
    int32_t npalettes = 0;
    int16_t colours_per_line = 0;
    int32_t xsize = 0;
    int32_t ysize = 0;
    int32_t field_count = 0;
    int32_t depth = 0;
    int16_t red_shift = 15;
    int16_t green_shift = 10;
    int16_t blue_shift = 5;
    uint16_t channel_mask = 0;
};

class TSLImage_std_sgl : public TSLImage {
public:
    TSLImage_std_sgl(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth, int32_t npalettes,
                     int32_t nskips, bool shared_bitmap = false);
    ~TSLImage_std_sgl() override;
};

class TSLImage_std_dual : public TSLImage {
public:
    TSLImage_std_dual(std::string source_path, int32_t xsize, int32_t ysize, int32_t depth, int32_t npalettes,
                      int32_t nskips);
    ~TSLImage_std_dual() override;
};

// Allocates a field buffer of `words` words plus the spare words, cleared
// (throws AllocationFailure naming `what`).
std::unique_ptr<uint16_t[]> allocate_field_buffer(int32_t words, const char* what);

}  // namespace tsl
