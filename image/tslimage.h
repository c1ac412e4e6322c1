#pragma once
// The screen of one conversion task: geometry and native depth, the source
// and work bitmaps, the perception mask, and per field a bitplane framebuffer,
// a palette buffer and (while converting) a chunky buffer of register numbers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/bitmap.h"

namespace tsl {

struct ConversionSettings;
class Log;

class DitherUnit;
class InterlaceUnit;
class ErrorUnit;
class ReduceUnit;
class DiagnosticUnit;

inline constexpr int max_field_slots = 4;
inline constexpr int palette_size = 16;
inline constexpr int pixels_per_group = 16;
inline constexpr int bitplanes = 4;
inline constexpr int max_native_depth = 5;
// The field mode in which one bitmap is shown with two derived palettes.
inline constexpr int shared_bitmap_mode = 1;
// Spare words at the end of every framebuffer and palette buffer.
inline constexpr int spare_words = 4;

class TSLImage {
public:
    // The settings and log are the conversion's: they must outlive the image.
    TSLImage(const ConversionSettings& settings, Log& log, std::string source_path, int32_t xsize, int32_t ysize,
             int32_t depth, int32_t npalettes, int32_t nskips, int32_t field_count);
    virtual ~TSLImage();
    TSLImage(const TSLImage&) = delete;
    TSLImage& operator=(const TSLImage&) = delete;

    // Runs the error-feedback iterations over every field, then packs the result.
    virtual bool convert();
    // Reduces one field into its chunky and palette buffers.
    virtual void reduce_field(uint8_t* chunky, uint16_t* palette, int field);
    // Whether the two fields' reductions share no state, so that they can run
    // side by side with the same result as one after the other.
    bool fields_are_independent() const;
    // Method 7's last step: pixels and palettes rearranged for the eye.
    void search_for_the_eye();
    void reduce_fields_side_by_side();

    // The whole conversion; returns at once when no PCT is in effect.
    bool generate();

    void create_interlace_unit(int field);
    void create_dither_unit(int field);
    void create_error_unit();
    void create_reduce_unit(int field);
    void create_perception_filter();
    // The units of the settings, made without being kept; the error unit says
    // which it is only when asked to announce itself.
    std::unique_ptr<InterlaceUnit> new_interlace_unit(int field) const;
    std::unique_ptr<DitherUnit> new_dither_unit(int field) const;
    std::unique_ptr<ErrorUnit> new_error_unit(bool announce) const;
    std::unique_ptr<ReduceUnit> new_reduce_unit(int field);

    // The diagnostic pass: every measure over the simulated display, then
    // the field and final images.
    void run_diagnostics();
    void build_diagnostic_units();
    void run_measure(DiagnosticUnit& measure);
    void draw_field_diagnostic(int field);
    void draw_final_diagnostic();

    // Formats the finished screen and writes it to `path`.
    // The picture file, written to `path` or, with `file_in_memory`, there
    // (the messages name `path` all the same).
    bool write_output(const std::string& path, std::vector<uint8_t>* file_in_memory = nullptr);

    // The sanitised source as plain top-down RGB bytes (three per pixel),
    // made from source_bitmap on first use.
    const uint8_t* source_rgb();

    // What the conversion of this screen reads and where it reports.
    const ConversionSettings& settings;
    Log& log;

    Bitmap source_bitmap;
    Bitmap work_bitmap;
    std::unique_ptr<uint8_t[]> pfm_mask;
    std::string source_path;
    std::unique_ptr<uint8_t[]> file_buffer;
    int32_t file_length = 0;
    bool verify_output = true;
    std::unique_ptr<uint16_t[]> framebuffer[max_field_slots];
    std::unique_ptr<uint16_t[]> palettebuffer[max_field_slots];
    std::unique_ptr<uint8_t[]> chunkybuffer[max_field_slots];
    int32_t iteration = 0;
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
    std::unique_ptr<DitherUnit> dither_unit;
    std::unique_ptr<InterlaceUnit> interlace_unit;
    std::unique_ptr<ErrorUnit> error_unit;
    std::unique_ptr<ReduceUnit> reduce_unit;
    std::vector<std::unique_ptr<DiagnosticUnit>> diagnostic_units;

private:
    std::vector<uint8_t> source_rgb_;
};

class TSLImage_std_sgl : public TSLImage {
public:
    TSLImage_std_sgl(const ConversionSettings& settings, Log& log, std::string source_path, int32_t xsize,
                     int32_t ysize, int32_t depth, int32_t npalettes, int32_t nskips);
    ~TSLImage_std_sgl() override;
};

class TSLImage_std_dual : public TSLImage {
public:
    TSLImage_std_dual(const ConversionSettings& settings, Log& log, std::string source_path, int32_t xsize,
                      int32_t ysize, int32_t depth, int32_t npalettes, int32_t nskips);
    ~TSLImage_std_dual() override;
};

// Allocates a field buffer of `words` words plus the spare words, cleared
// (throws AllocationFailure naming `what`).
std::unique_ptr<uint16_t[]> allocate_field_buffer(int32_t words, const char* what);

}  // namespace tsl
