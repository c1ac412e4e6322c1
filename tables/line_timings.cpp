/*
 * Holds the fixed list of built-in display modes and looks them up by name. The list is built on
 * the first call of line_timings and then shared by the lookup and by the joined text of names, so
 * both see the same modes in the same order.
 */
#include "tables/line_timings.h"

#include <array>

#include "tables/line_tables.h"
#include "tables/overscan_tables.h"
#include "tables/spectrum_tables.h"

namespace tsl {

namespace {

std::array<LineTiming, 3> make_timings() {
    return {{
        {"st48", "48 colours a line, 320 x 200, any ST or STE (the default)", builtin_table_width, 200, 3, 2, 48,
         builtin_pct, builtin_dpt},
        {"overscan", "48 colours a line, 416 x 274 without borders, any ST or STE", overscan_width, overscan_height,
         3, 0, 48, overscan_pct, overscan_dpt},
        // Line 0 is black: the file leaves out its three palettes.
        {"spectrum", "48 colours a line, 320 x 200, Spectrum 512's layout (.SPU, .SPC), any ST or STE",
         spectrum_width, spectrum_height, spectrum_palettes, spectrum_palettes, 48, spectrum_pct, spectrum_dpt},
    }};
}

}  // namespace

std::span<const LineTiming> line_timings() {
    // Building inside the function delays reading the table pointers, which other source files
    // define, until the first call; the returned span stays valid because the array is static.
    static const std::array<LineTiming, 3> timings = make_timings();
    return timings;
}

const LineTiming* find_line_timing(std::string_view name) {
    for (const LineTiming& timing : line_timings()) {
        if (name == timing.name) return &timing;
    }
    return nullptr;
}

std::string line_timing_names() {
    std::string names;
    for (const LineTiming& timing : line_timings()) {
        if (!names.empty()) names += ", ";
        names += timing.name;
    }
    return names;
}

}  // namespace tsl
