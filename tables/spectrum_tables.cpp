/*
 * Builds the palette selector and mask tables of a 320-column line at compile time and exposes
 * them as plain pointers into static arrays.
 */
#include "tables/spectrum_tables.h"

#include <array>

#include "tables/line_tables.h"

namespace tsl {

namespace {

constexpr int pct_cells = spectrum_width * colour_registers;

constexpr int8_t spectrum_selector(int x, int r) {
    // Register 1 has its second palette from column 5, so it shows palette 0 at 0 to 4, palette 1
    // at 5 to 164 and palette 2 from 165.
    const int second = spectrum_second_palette_column(r);
    if (x >= second + spectrum_width / 2) return 2;
    if (x >= second) return 1;
    return 0;
}

constexpr std::array<int8_t, pct_cells> make_spectrum_pct() {
    std::array<int8_t, pct_cells> table{};
    for (int x = 0; x < spectrum_width; ++x) {
        for (int r = 0; r < colour_registers; ++r) table[x * colour_registers + r] = spectrum_selector(x, r);
    }
    return table;
}

constexpr std::array<int8_t, pct_cells> spectrum_pct_data = make_spectrum_pct();
constexpr std::array<uint16_t, spectrum_width> spectrum_dpt_data{};

constexpr std::array<uint16_t, spectrum_width> make_spc_dpt() {
    std::array<uint16_t, spectrum_width> table{};
    // Only bit 15 is set, giving 0x8000 in every column.
    for (uint16_t& mask : table) mask = uint16_t{1} << (colour_registers - 1);
    return table;
}

constexpr std::array<uint16_t, spectrum_width> spectrum_spc_dpt_data = make_spc_dpt();

}  // namespace

const int8_t* const spectrum_pct = spectrum_pct_data.data();
const uint16_t* const spectrum_dpt = spectrum_dpt_data.data();
const uint16_t* const spectrum_spc_dpt = spectrum_spc_dpt_data.data();

}  // namespace tsl
