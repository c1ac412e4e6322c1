#pragma once
// Diagnostic measures: each accumulates one statistic of the difference
// between the colour the screen shows and the source colour, may draw a
// false-colour image of it, and reports the statistic (saving its image).

#include <cstdint>
#include <string>

#include "picture/picture_files.h"
#include "picture/rgb_picture.h"

namespace tsl {

class Log;

// The comparison grids: the 8-bit source grid, or the levels the fields of
// the screen can show together.
enum DiagnosticMode : int32_t { grid_8bit = 0, grid_virtual = 1 };

class DiagnosticUnit {
public:
    DiagnosticUnit(int16_t width, int16_t height, int16_t depth, int16_t field_count, int32_t mode,
                   std::string file_name);
    virtual ~DiagnosticUnit() = default;

    // One measured pixel; colours in channel units, already on the measure's
    // grid. A measure with a picture draws it into `picture` (none: not drawn).
    virtual void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green,
                            double shown_blue, double source_red, double source_green, double source_blue) = 0;
    // Saves the picture (where the measure has one) through `files` and says the statistic.
    virtual void report(const RgbPicture* picture, const PictureFiles& files, Log& log) = 0;
    virtual void clear();

    const char* mode_name() const { return mode == grid_virtual ? "virt" : "8bit"; }

    int16_t width;
    int16_t height;
    int16_t depth;
    int16_t field_count;
    int32_t mode;
    std::string file_name;
    double sum = 0.0;
    double count = 0.0;

protected:
    static void draw(RgbPicture* picture, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue);
    void save(const RgbPicture* picture, const PictureFiles& files) const;
};

// The byte of a value: 0 at or below 0, 255 at or above 255, else rounded.
uint8_t diagnostic_byte(double value);

class DiagnosticUnit_Bias : public DiagnosticUnit {
public:
    using DiagnosticUnit::DiagnosticUnit;
    void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green, double shown_blue,
                    double source_red, double source_green, double source_blue) override;
    void report(const RgbPicture* picture, const PictureFiles& files, Log& log) override;

    // The bias of the last report, in channel units.
    double measured = 0.0;
};

class DiagnosticUnit_Range : public DiagnosticUnit {
public:
    using DiagnosticUnit::DiagnosticUnit;
    void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green, double shown_blue,
                    double source_red, double source_green, double source_blue) override;
    void report(const RgbPicture* picture, const PictureFiles& files, Log& log) override;
    void clear() override;

    // The bias measure whose last report the range is taken around (none: no bias).
    const DiagnosticUnit_Bias* bias = nullptr;
    double upper_sum = 0.0;
    double lower_sum = 0.0;
    double upper_count = 0.0;
    double lower_count = 0.0;
};

class DiagnosticUnit_LinERR : public DiagnosticUnit {
public:
    using DiagnosticUnit::DiagnosticUnit;
    void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green, double shown_blue,
                    double source_red, double source_green, double source_blue) override;
    void report(const RgbPicture* picture, const PictureFiles& files, Log& log) override;
};

class DiagnosticUnit_VecERR : public DiagnosticUnit {
public:
    using DiagnosticUnit::DiagnosticUnit;
    void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green, double shown_blue,
                    double source_red, double source_green, double source_blue) override;
    void report(const RgbPicture* picture, const PictureFiles& files, Log& log) override;
};

class DiagnosticUnit_SquERR : public DiagnosticUnit {
public:
    using DiagnosticUnit::DiagnosticUnit;
    void accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green, double shown_blue,
                    double source_red, double source_green, double source_blue) override;
    void report(const RgbPicture* picture, const PictureFiles& files, Log& log) override;
};

}  // namespace tsl
