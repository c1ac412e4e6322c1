#include <array>

#include "tables/line_tables.h"

namespace tsl {

namespace {

constexpr int pct_cells = builtin_table_width * colour_registers;

// Register r is reloaded with palette 0 at column 4r, with palette 1 at 76 + 4r
// (registers 14 and 15: 92 + 4r) and with palette 2 at 176 + 4r + 12 * (r / 2)
// (registers 14 and 15 keep palette 1). Before its first reload a register
// still shows the last palette of the line above (selector -1).
constexpr int8_t builtin_selector(int x, int r) {
    const int palette0_from = 4 * r;
    const int palette1_from = r < 14 ? 76 + 4 * r : 92 + 4 * r;
    const int palette2_from = r < 14 ? 176 + 4 * r + 12 * (r / 2) : builtin_table_width;
    if (x < palette0_from) return -1;
    if (x < palette1_from) return 0;
    if (x < palette2_from) return 1;
    return 2;
}

constexpr std::array<int8_t, pct_cells> make_builtin_pct() {
    std::array<int8_t, pct_cells> table{};
    for (int x = 0; x < builtin_table_width; ++x) {
        for (int r = 0; r < colour_registers; ++r) table[x * colour_registers + r] = builtin_selector(x, r);
    }
    return table;
}

constexpr std::array<int8_t, pct_cells> builtin_pct_data = make_builtin_pct();

// A register is masked in the column where it starts a palette of the current
// line (it is being rewritten there); register 0 also in the last four columns.
constexpr std::array<uint16_t, builtin_table_width> make_builtin_dpt() {
    std::array<uint16_t, builtin_table_width> table{};
    for (int x = 0; x < builtin_table_width; ++x) {
        for (int r = 0; r < colour_registers; ++r) {
            const int8_t selector = builtin_pct_data[x * colour_registers + r];
            const bool run_starts = x == 0 || builtin_pct_data[(x - 1) * colour_registers + r] != selector;
            if (selector >= 0 && run_starts) table[x] = static_cast<uint16_t>(table[x] | (1u << r));
        }
    }
    for (int x = 316; x < builtin_table_width; ++x) table[x] |= 1u;
    return table;
}

constexpr std::array<uint16_t, builtin_table_width> builtin_dpt_data = make_builtin_dpt();

}  // namespace

const int8_t* const builtin_pct = builtin_pct_data.data();
const uint16_t* const builtin_dpt = builtin_dpt_data.data();

}  // namespace tsl
