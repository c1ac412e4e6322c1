#include "tables/overscan_tables.h"

#include <array>

#include "tables/line_tables.h"

namespace tsl {

namespace {

constexpr int pct_cells = overscan_width * colour_registers;

// Each palette is one movem.l store, one register every 4 columns: palette 0
// from column 4r - 3 (registers 0 and 1 change before or at the first column),
// palette 1 from 149 + 4r and palette 2 from 277 + 4r, which it shows to the
// end of the line and into the next one. The columns were measured on the
// emulated ST and STE with the display routine's own schedule.
constexpr int palette_from(int palette, int r) {
    constexpr int first_column[] = {-3, 149, 277};
    return first_column[palette] + 4 * r;
}

constexpr int8_t overscan_selector(int x, int r) {
    if (x >= palette_from(2, r)) return 2;
    if (x >= palette_from(1, r)) return 1;
    if (x >= palette_from(0, r)) return 0;
    return -1;
}

constexpr std::array<int8_t, pct_cells> make_overscan_pct() {
    std::array<int8_t, pct_cells> table{};
    for (int x = 0; x < overscan_width; ++x) {
        for (int r = 0; r < colour_registers; ++r) table[x * colour_registers + r] = overscan_selector(x, r);
    }
    return table;
}

// A register is masked in the column where it is rewritten. No column has
// two, and the borders need no black register: the picture fills them.
constexpr std::array<uint16_t, overscan_width> make_overscan_dpt() {
    std::array<uint16_t, overscan_width> table{};
    for (int palette = 0; palette < 3; ++palette) {
        for (int r = 0; r < colour_registers; ++r) {
            const int x = palette_from(palette, r);
            if (x >= 0 && x < overscan_width) table[x] = static_cast<uint16_t>(table[x] | (1u << r));
        }
    }
    return table;
}

constexpr std::array<int8_t, pct_cells> overscan_pct_data = make_overscan_pct();
constexpr std::array<uint16_t, overscan_width> overscan_dpt_data = make_overscan_dpt();

}  // namespace

const int8_t* const overscan_pct = overscan_pct_data.data();
const uint16_t* const overscan_dpt = overscan_dpt_data.data();

}  // namespace tsl
