/*
 * Both pictures go through filtered_lab, which cuts out the scored rows, blurs them in opponent
 * channels and converts the result to CIELAB; the measures then compare the two results pixel by
 * pixel. scielab_difference is the average of scielab_map, while field_flicker compares lightness
 * alone. The buffers must hold three bytes per pixel for every row up to last_row, as nothing here
 * checks their size.
 */
#include "diag/perceptual_measures.h"

#include <array>
#include <cmath>

#include "image/eye_model.h"

namespace tsl {

namespace {

// The scored rows of a picture in CIELAB after the eye's filter, as three
// planes (L, a, b) of width x rows.
std::array<std::vector<double>, 3> filtered_lab(const std::vector<uint8_t>& rgb, int width, int first_row, int rows,
                                                double samples_per_degree) {
    const size_t pixels = static_cast<size_t>(width) * rows;
    std::array<std::vector<double>, 3> planes;
    for (auto& plane : planes) plane.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        // The index i counts from the first scored row: with width 10, first_row 2 and i = 3 this
        // is pixel 23, at byte 69.
        const uint8_t* p = rgb.data() + (static_cast<size_t>(first_row) * width + i) * 3;
        const Triple o = opponent_from_bytes(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) planes[c][i] = o[c];
    }
    // The blur has to come before the CIELAB conversion, which is not linear: blurring Lab values
    // would not give the colour that the blended light has.
    for (int c = 0; c < 3; ++c) filter_plane(planes[c], width, rows, eye_kernel(c, samples_per_degree));
    for (size_t i = 0; i < pixels; ++i) {
        const Triple lab = lab_from_opponent(Triple{planes[0][i], planes[1][i], planes[2][i]});
        // The planes are reused for the result; all three opponent values of the pixel have been
        // read into `lab` by now.
        for (int c = 0; c < 3; ++c) planes[c][i] = lab[c];
    }
    return planes;
}

}  // namespace

std::vector<double> scielab_map(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                                int first_row, int last_row, double samples_per_degree) {
    const int rows = last_row - first_row + 1;
    // Both row bounds are inclusive, so equal bounds score one row. An empty area gives an empty
    // map, which scielab_difference relies on.
    if (width <= 0 || rows <= 0) return {};
    const auto a = filtered_lab(shown, width, first_row, rows, samples_per_degree);
    const auto b = filtered_lab(source, width, first_row, rows, samples_per_degree);
    std::vector<double> map(a[0].size());
    for (size_t i = 0; i < a[0].size(); ++i) {
        const double dl = a[0][i] - b[0][i], da = a[1][i] - b[1][i], db = a[2][i] - b[2][i];
        map[i] = std::sqrt(dl * dl + da * da + db * db);
    }
    return map;
}

double scielab_difference(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& source, int width,
                          int first_row, int last_row, double samples_per_degree) {
    const std::vector<double> map = scielab_map(shown, source, width, first_row, last_row, samples_per_degree);
    // Avoids dividing by zero; an empty area therefore scores the same as identical pictures.
    if (map.empty()) return 0.0;
    double sum = 0.0;
    for (const double difference : map) sum += difference;
    return sum / static_cast<double>(map.size());
}

double field_flicker(const std::vector<uint8_t>& field0, const std::vector<uint8_t>& field1, int width, int first_row,
                     int last_row, double samples_per_degree) {
    const int rows = last_row - first_row + 1;
    if (width <= 0 || rows <= 0) return 0.0;
    const auto a = filtered_lab(field0, width, first_row, rows, samples_per_degree);
    const auto b = filtered_lab(field1, width, first_row, rows, samples_per_degree);
    double sum = 0.0;
    // Only plane 0, the lightness, is compared, so fields that differ just in a* or b* add
    // nothing.
    for (size_t i = 0; i < a[0].size(); ++i) sum += std::fabs(a[0][i] - b[0][i]);
    return sum / static_cast<double>(a[0].size());
}

}  // namespace tsl
