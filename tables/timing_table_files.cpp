/*
 * Turns a built-in timing into the CSV text of its two tables and writes both files into an
 * existing folder, stopping at the first failure.
 */
#include "tables/timing_table_files.h"

#include <cstdio>
#include <filesystem>

#include "base/file_replace.h"
#include "tables/line_tables.h"

namespace tsl {

namespace {

constexpr int masks_a_row = 16;

bool write_text(const std::filesystem::path& path, const std::string& text, std::string& error) {
    std::string reason;
    if (replace_file(path.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size(), reason)) return true;
    error = "could not write " + path.string() + ": " + reason;
    return false;
}

}  // namespace

std::string pct_csv_text(const LineTiming& timing) {
    std::string text = std::to_string(timing.width) + "," + std::to_string(colour_registers) + "," +
                       std::to_string(timing.npalettes) + "," + std::to_string(timing.nskips) + ",1\n";
    for (int x = 0; x < timing.width; ++x) {
        for (int r = 0; r < colour_registers; ++r) {
            // Each int8_t is widened to int here, so -1 is written as a number and not as a
            // character.
            text += std::to_string(timing.pct[x * colour_registers + r]);
            text += r + 1 < colour_registers ? "," : "\n";
        }
    }
    return text;
}

std::string dpt_csv_text(const LineTiming& timing) {
    std::string text;
    for (int x = 0; x < timing.width; ++x) {
        // Six characters and the closing null need 7 of the 8 bytes.
        char cell[8];
        std::snprintf(cell, sizeof cell, "0x%04x", static_cast<unsigned>(timing.dpt[x]));
        text += cell;
        // A row ends after 16 masks or at the last column, so 320 columns give 20 rows and no
        // trailing comma.
        text += (x + 1) % masks_a_row == 0 || x + 1 == timing.width ? "\n" : ",";
    }
    return text;
}

bool write_timing_tables(const LineTiming& timing, const std::string& dir, TimingTableFiles& written,
                         std::string& error) {
    std::error_code code;
    // With the error_code overload a failed check yields false instead of throwing.
    if (!std::filesystem::is_directory(dir, code)) {
        error = "no such folder: " + dir;
        return false;
    }
    const std::string name = timing.name;
    const std::filesystem::path pct_path = std::filesystem::path(dir) / (name + "-pct.csv");
    const std::filesystem::path dpt_path = std::filesystem::path(dir) / (name + "-dpt.csv");
    if (!write_text(pct_path, pct_csv_text(timing), error)) return false;
    if (!write_text(dpt_path, dpt_csv_text(timing), error)) return false;
    // Set only after both files are written; if the second write fails, the first file stays in
    // the folder.
    written = {pct_path.string(), dpt_path.string()};
    return true;
}

}  // namespace tsl
