#pragma once
// The conversion of one screen: its settings, log and picture files, the
// units it makes from the settings, and the passes that fill the screen. The
// screen is plain data (image/tslimage.h); everything else a pass reads
// comes from here, handed on to the units as parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

struct ConversionOptions;
class Log;
class TSLImage;
class DitherUnit;
class InterlaceUnit;
class ErrorUnit;
class ReduceUnit;
class DiagnosticUnit;
class PictureFiles;

class Conversion {
public:
    // The screen, settings, log and files must outlive the conversion. The
    // diagnostic pictures and a user's perception mask go through `files`.
    Conversion(TSLImage& screen, const ConversionOptions& settings, Log& log, const PictureFiles& files);
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // The whole conversion; true at once when no PCT is in effect, false
    // when the log asked it to stop.
    bool generate();
    // Runs the error-feedback iterations over every field, then packs the result.
    bool convert();
    // Reduces one field into its chunky and palette buffers.
    void reduce_field(uint8_t* chunky, uint16_t* palette, int field);
    // Whether the two fields' reductions share no state, so that they can run
    // side by side with the same result as one after the other.
    bool fields_are_independent() const;
    void reduce_fields_side_by_side();
    // Method 7's last step: pixels and palettes rearranged for the eye.
    void search_for_the_eye();
    double reduction_share() const;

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

    // The picture file of the finished screen, written to `path` or, with
    // `file_in_memory`, there (the messages name `path` all the same).
    bool write_output(const std::string& path, std::vector<uint8_t>* file_in_memory = nullptr);

    TSLImage& screen;
    const ConversionOptions& settings;
    Log& log;
    const PictureFiles& files;
    int32_t iteration = 0;
    std::unique_ptr<DitherUnit> dither_unit;
    std::unique_ptr<InterlaceUnit> interlace_unit;
    std::unique_ptr<ErrorUnit> error_unit;
    std::unique_ptr<ReduceUnit> reduce_unit;
    std::vector<std::unique_ptr<DiagnosticUnit>> diagnostic_units;
};

}  // namespace tsl
