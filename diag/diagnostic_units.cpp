/*
 * Each measure takes one pixel at a time through accumulate, adds its error to running totals and,
 * for Bias, LinERR and VecERR, paints the pixel in a false-colour picture. The report call then
 * turns the totals into a logged figure, but does not reset them, so clear has to come before a
 * new run. Range subtracts the figure that its Bias measure stored at its last report, so Bias
 * must have seen the whole picture and reported before Range accumulates its first pixel. Channel
 * values run on a scale where 1.0 is full intensity, hence the factors of 255 and 100 in the
 * output.
 */
#include <cmath>
#include <cstdio>

#include "base/log.h"
#include "diag/diagnostic_unit.h"

namespace tsl {

namespace {

// One 8-bit level in channel units, about 0.0039. Bias paints a pixel as matching when all three
// channel errors are smaller than this.
constexpr double one_step = 1.0 / 255.0;
// Sums closer to zero than this count as zero, so rounding residue neither gives a pixel a sign in
// Bias nor becomes a divisor in Range.
constexpr double balance_threshold = 0.000001;
// A VecERR channel saturates once its error reaches 1/sqrt(128) of the range.
constexpr double squared_error_gain = 128.0;

}  // namespace

// The two range tests come before the cast because converting an out-of-range double to uint8_t is
// undefined.
uint8_t diagnostic_byte(double value) {
    if (value <= 0.0) return 0;
    if (value >= 255.0) return 255;
    // Halves round up: 127.5 gives 128. A value just under 255 floors to 255 at most, so the cast
    // cannot overflow.
    return static_cast<uint8_t>(std::floor(value + 0.5));
}

DiagnosticUnit::DiagnosticUnit(int16_t width, int16_t height, int16_t depth, int16_t field_count, int32_t mode,
                               std::string file_name)
    : width(width),
      height(height),
      depth(depth),
      field_count(field_count),
      mode(mode),
      file_name(std::move(file_name)) {}

// Only the totals are reset. Bias does not override this, so its `measured` outlives a clear and
// Range can go on using it.
void DiagnosticUnit::clear() {
    sum = 0.0;
    count = 0.0;
}

void DiagnosticUnit::draw(RgbPicture* picture, int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) {
    // A null picture or a position outside it is ignored here, so accumulate can call draw
    // unconditionally; the pixel still counts in the statistic.
    if (picture == nullptr || x < 0 || y < 0 || x >= picture->width || y >= picture->height) return;
    picture->set(x, y, red, green, blue);
}

void DiagnosticUnit::save(const RgbPicture* picture, const PictureFiles& files) const {
    if (picture != nullptr) files.save_png(*picture, file_name);  // a failed save is not reported
}

void DiagnosticUnit_Bias::accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green,
                                     double shown_blue, double source_red, double source_green, double source_blue) {
    const double dr = shown_red - source_red, dg = shown_green - source_green, db = shown_blue - source_blue;
    const double l = dr + dg + db;
    // The errors keep their sign, so too bright and too dark cancel over the picture. The count
    // rises by 3 because the sum covers three channels, which makes the result a mean per channel.
    sum += l;
    count += 3;
    // This test comes first, so small errors show white whatever their sum: three errors of +0.003
    // add 0.009 to the total but do not turn the pixel green. Errors of +0.02, -0.01 and -0.01
    // fail it, sum to zero and end up yellow.
    if (std::fabs(dr) < one_step && std::fabs(dg) < one_step && std::fabs(db) < one_step) {
        draw(picture, x, y, 255, 255, 255);
    } else if (l > balance_threshold) {
        draw(picture, x, y, 0, 255, 0);
    } else if (l < -balance_threshold) {
        draw(picture, x, y, 0, 0, 255);
    } else {
        draw(picture, x, y, 255, 255, 0);  // the errors cancel, but a channel is off
    }
}

void DiagnosticUnit_Bias::report(const RgbPicture* picture, const PictureFiles& files, Log& log) {
    save(picture, files);
    const double bias = sum / count;
    // Kept for Range, which reads it at each pixel. A sum of 0.6 over a count of 300 stores 0.002,
    // logged as 0.51 / 255 and 0.2%.
    measured = bias;
    log.say("Bias   = %.6f / 255 (%.4f%%)\n", bias * 255, bias * 100);
}

void DiagnosticUnit_Range::accumulate(RgbPicture*, int16_t, int16_t, double shown_red, double shown_green,
                                      double shown_blue, double source_red, double source_green,
                                      double source_blue) {
    const double bias = this->bias != nullptr ? this->bias->measured : 0.0;
    // The bias is taken off each channel, so an even brightness shift of the whole picture does
    // not show up as a change of range.
    const double s = ((shown_red - source_red) - bias) + ((shown_green - source_green) - bias) +
                     ((shown_blue - source_blue) - bias);
    // Pixels are split by the source's mean, not the shown one, so an error cannot move a pixel to
    // the other half. A mean of exactly 0.5 belongs to the upper half.
    if ((source_red + source_green + source_blue) / 3 >= 0.5) {
        upper_sum += s;
        upper_count += 3;
    } else {
        // Subtracting makes darkening positive here, so positive figures in both halves mean
        // stretched contrast. A grey of 0.2 shown as 0.1 with no bias has s = -0.3, adds 0.3 over
        // a count of 3, and reports 25.5 / 255.
        lower_sum -= s;
        lower_count += 3;
    }
    sum += s;
    count += 3;
}

void DiagnosticUnit_Range::report(const RgbPicture*, const PictureFiles&, Log& log) {
    // A half without pixels reports 0 instead of dividing by a zero count.
    const double upper = upper_count > 0 ? 255 * upper_sum / upper_count : 0.0;
    const double lower = lower_count > 0 ? 255 * lower_sum / lower_count : 0.0;
    log.say("uRange = %.6f / 255 (%.4f%%)\n", upper, upper / 255 * 100);
    log.say("lRange = %.6f / 255 (%.4f%%)\n", lower, lower / 255 * 100);
    // The ratio needs a non-zero total in both halves; this also implies that both counts are
    // above zero.
    if (std::fabs(upper_sum) > balance_threshold && std::fabs(lower_sum) > balance_threshold) {
        log.say("nRange = %.6f\n", upper / lower);
    }
}

void DiagnosticUnit_Range::clear() {
    DiagnosticUnit::clear();
    upper_sum = lower_sum = upper_count = lower_count = 0.0;
}

void DiagnosticUnit_LinERR::accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green,
                                       double shown_blue, double source_red, double source_green,
                                       double source_blue) {
    const double dr = std::fabs(shown_red - source_red), dg = std::fabs(shown_green - source_green),
                 db = std::fabs(shown_blue - source_blue);
    // The three channels are averaged here, so the count is pixels. Errors of 0.2, 0.4 and 0.6 add
    // 0.4 and draw the bytes 51, 102 and 153.
    sum += (dr + dg + db) / 3;
    count += 1;
    draw(picture, x, y, diagnostic_byte(dr * 255), diagnostic_byte(dg * 255), diagnostic_byte(db * 255));
}

void DiagnosticUnit_LinERR::report(const RgbPicture* picture, const PictureFiles& files, Log& log) {
    save(picture, files);
    log.say("LinERR(%s) = %.6f%%\n", mode_name(), 100 * sum / count);
}

void DiagnosticUnit_VecERR::accumulate(RgbPicture* picture, int16_t x, int16_t y, double shown_red, double shown_green,
                                       double shown_blue, double source_red, double source_green,
                                       double source_blue) {
    const double dr = shown_red - source_red, dg = shown_green - source_green, db = shown_blue - source_blue;
    // This is the length of the error vector, not a channel mean, so a pixel can add up to the
    // square root of 3 and the percentage can exceed 100.
    sum += std::sqrt(dr * dr + dg * dg + db * db);
    count += 1;
    // Squaring before the gain keeps small errors dark and lifts larger ones quickly: 0.05 draws
    // 82, while 0.1 is already capped at 255.
    draw(picture, x, y, diagnostic_byte(dr * dr * squared_error_gain * 255),
         diagnostic_byte(dg * dg * squared_error_gain * 255), diagnostic_byte(db * db * squared_error_gain * 255));
}

void DiagnosticUnit_VecERR::report(const RgbPicture* picture, const PictureFiles& files, Log& log) {
    save(picture, files);
    log.say("VecERR(%s) = %.6f%%\n", mode_name(), 100 * sum / count);
}

void DiagnosticUnit_SquERR::accumulate(RgbPicture*, int16_t, int16_t, double shown_red, double shown_green,
                                       double shown_blue, double source_red, double source_green,
                                       double source_blue) {
    const double dr = shown_red - source_red, dg = shown_green - source_green, db = shown_blue - source_blue;
    sum += dr * dr + dg * dg + db * db;
    count += 1;
}

// The square root of the total divided by the count, as the figure has always been given.
void DiagnosticUnit_SquERR::report(const RgbPicture*, const PictureFiles&, Log& log) {
    log.say("SquERR(%s) = %.8f\n", mode_name(), std::sqrt(sum) / count);
}

}  // namespace tsl
