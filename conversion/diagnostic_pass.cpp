// The conversion's diagnostic pass: simulates what the display shows for
// every pixel from the chunky buffers, palettes and PCT, and compares it with
// the source through the measure set.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "base/conversion_options.h"
#include "conversion/conversion.h"
#include "diag/diagnostic_unit.h"
#include "image/tslimage.h"
#include "picture/picture_files.h"

namespace tsl {

namespace {

// Channels run from 0 to 1 for display and source alike, so the two can be compared directly
// whatever the screen's depth.
struct Colour {
    float red, green, blue;
};

// Reads the colours the pass compares, from the image's plain buffers.
class ScreenColours {
public:
    // The top level of a channel follows from the depth: depth 3 gives (1 << 3) - 1 = 7, depth 4
    // gives 15. channel() divides by it.
    ScreenColours(TSLImage& image, const int8_t* pct)
        : image_(image),
          pct_(pct),
          source_(image.source_rgb()),
          max_level_(static_cast<float>((1 << image.depth) - 1)) {}

    // Callers test this before reading a colour, because field() and source() use both pointers
    // unchecked.
    bool usable() const { return pct_ != nullptr && source_ != nullptr; }

    // Needs the chunky buffers and the unpacked palettes, so it has to run before convert() packs
    // the palettes and frees those buffers.
    Colour field(int f, int x, int y) const {
        const size_t pixel = static_cast<size_t>(y) * image_.xsize + x;
        const int reg = image_.chunkybuffer[f][pixel];
        // The PCT tells which of the line's palettes a register shows at this column. For x = 10
        // and register 3 it reads entry 163; if that holds 2, the colour is word 2 * 16 + 3 = 35
        // of the line.
        const int palette = pct_[x * 16 + reg];
        const uint16_t word =
            image_.palettebuffer[f][static_cast<ptrdiff_t>(y) * image_.colours_per_line + palette * 16 + reg];
        return Colour{channel(word, image_.red_shift), channel(word, image_.green_shift),
                      channel(word, image_.blue_shift)};
    }

    // The mean of the fields, as the alternating display blends them.
    Colour displayed(int x, int y) const {
        Colour sum{0.0f, 0.0f, 0.0f};
        for (int f = 0; f < image_.field_count; ++f) {
            const Colour c = field(f, x, y);
            sum.red += c.red;
            sum.green += c.green;
            sum.blue += c.blue;
        }
        // Fields showing 7/15 and 8/15 blend to 0.5, a level neither field can show alone.
        const float share = 1.0f / static_cast<float>(image_.field_count);
        return Colour{sum.red * share, sum.green * share, sum.blue * share};
    }

    Colour source(int x, int y) const {
        const uint8_t* rgb = source_ + (static_cast<size_t>(y) * image_.xsize + x) * 3;
        return Colour{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    }

private:
    // The shift counts to the bit just above the channel: with depth 4 and a shift of 12, the word
    // moves down by 8 before it is masked.
    float channel(uint16_t word, int shift) const {
        return static_cast<float>((word >> (shift - image_.depth)) & image_.channel_mask) / max_level_;
    }

    TSLImage& image_;
    const int8_t* pct_;
    const uint8_t* source_;
    float max_level_;
};

// Rounds to the nearest of 256 levels, with the ends cut off first: 0.5 becomes 127.5, then
// 128/255.
float snap_8bit(float v) {
    const float scaled = v * 255.0f;
    if (scaled <= 0.0f) return 0.0f;
    if (scaled >= 255.0f) return 1.0f;
    return std::floor(scaled + 0.5f) / 255.0f;
}

float snap_virtual(float v, float levels) {
    const float snapped = std::floor(std::clamp(v * levels, 0.0f, levels) + 0.5f) / levels;
    return std::clamp(snapped, 0.0f, 1.0f);
}

// The virtual grid has the steps that the mean of the fields can take. At depth 4 with two fields
// that is 15 * 2 = 30, so 7/15 and 8/15 average to 15/30. A single field at depth 3 leaves 7.
Colour snap(Colour c, const DiagnosticUnit& measure) {
    if (measure.mode == grid_8bit) return Colour{snap_8bit(c.red), snap_8bit(c.green), snap_8bit(c.blue)};
    const float levels = static_cast<float>(((1 << measure.depth) - 1) * measure.field_count);
    return Colour{snap_virtual(c.red, levels), snap_virtual(c.green, levels), snap_virtual(c.blue, levels)};
}

void set_pixel(RgbPicture& picture, int x, int y, Colour c) {
    picture.set(x, y, diagnostic_byte(c.red * 255.0), diagnostic_byte(c.green * 255.0), diagnostic_byte(c.blue * 255.0));
}

// Runs `draw(x, y)` over the measured pixels: rows 1 on, left to right.
template <typename Visit>
void for_measured_pixels(const TSLImage& image, Visit visit) {
    // Row 0 is skipped, so the drawing passes leave that row of the work picture as they found it.
    for (int y = 1; y < image.ysize; ++y) {
        for (int x = 0; x < image.xsize; ++x) visit(x, y);
    }
}

void announce(Log& log, const char* line) {
    if (!log.quiet()) log.line(line);
}

}  // namespace

// Starts by emptying the list from the back, so the range unit goes before the bias unit it points
// to.
void Conversion::build_diagnostic_units() {
    while (!diagnostic_units.empty()) diagnostic_units.pop_back();
    const auto w = static_cast<int16_t>(screen.xsize), h = static_cast<int16_t>(screen.ysize);
    const auto d = static_cast<int16_t>(screen.depth), f = static_cast<int16_t>(screen.field_count);
    auto bias = std::make_unique<DiagnosticUnit_Bias>(w, h, d, f, grid_8bit, "bias.png");
    auto range = std::make_unique<DiagnosticUnit_Range>(w, h, d, f, grid_8bit, "none");
    // A plain pointer: the bias unit has to stay in the list as long as the range unit. It also
    // stands earlier there, so its run is complete when the range unit's begins.
    range->bias = bias.get();
    diagnostic_units.push_back(std::move(bias));
    diagnostic_units.push_back(std::move(range));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_LinERR>(w, h, d, f, grid_virtual, "linerrnv.png"));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_VecERR>(w, h, d, f, grid_virtual, "vecerrnv.png"));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_SquERR>(w, h, d, f, grid_virtual, "none"));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_LinERR>(w, h, d, f, grid_8bit, "linerr8b.png"));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_VecERR>(w, h, d, f, grid_8bit, "vecerr8b.png"));
    diagnostic_units.push_back(std::make_unique<DiagnosticUnit_SquERR>(w, h, d, f, grid_8bit, "none"));
}

// Clears the unit, feeds it each measured pixel, then lets it report. Both colours are snapped to
// the unit's own grid first, so differences finer than that grid do not count.
void Conversion::run_measure(DiagnosticUnit& measure) {
    const ScreenColours colours(screen, settings.layout.pct_table);
    if (!colours.usable()) return;
    // Without a work picture the unit is handed null, and it still measures.
    RgbPicture* picture = screen.work_picture.empty() ? nullptr : &screen.work_picture;
    measure.clear();
    for_measured_pixels(screen, [&](int x, int y) {
        const Colour shown = snap(colours.displayed(x, y), measure);
        const Colour source = snap(colours.source(x, y), measure);
        measure.accumulate(picture, static_cast<int16_t>(x), static_cast<int16_t>(y), shown.red, shown.green,
                           shown.blue, source.red, source.green, source.blue);
    });
    measure.report(picture, files, log);
}

void Conversion::draw_field_diagnostic(int field) {
    const ScreenColours colours(screen, settings.layout.pct_table);
    if (!colours.usable() || screen.work_picture.empty()) return;
    for_measured_pixels(screen, [&](int x, int y) { set_pixel(screen.work_picture, x, y, colours.field(field, x, y)); });
}

void Conversion::draw_final_diagnostic() {
    const ScreenColours colours(screen, settings.layout.pct_table);
    if (!colours.usable() || screen.work_picture.empty()) return;
    for_measured_pixels(screen, [&](int x, int y) { set_pixel(screen.work_picture, x, y, colours.displayed(x, y)); });
}

// convert() calls this at the end of an error iteration when diagnostics are on, so a later
// iteration saves its field and final pictures under the same names. They share one work picture,
// which is why each is saved before the next is drawn.
void Conversion::run_diagnostics() {
    log.line("performing diagnostic passes...");
    build_diagnostic_units();
    for (const auto& measure : diagnostic_units) run_measure(*measure);
    // With a single field the final picture already equals that field, so separate field pictures
    // are left out.
    if (screen.field_count > 1) {
        announce(log, "writing field 0 diagnostic...");
        draw_field_diagnostic(0);
        files.save_png(screen.work_picture, "field0.png");
        announce(log, "writing field 1 diagnostic...");
        draw_field_diagnostic(1);
        files.save_png(screen.work_picture, "field1.png");
    }
    announce(log, "writing final diagnostic...");
    draw_final_diagnostic();
    files.save_png(screen.work_picture, "final.png");
}

}  // namespace tsl
