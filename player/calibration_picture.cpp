/*
 * Builds a raw picture file in memory: six header bytes, the bitmap, then the palettes, each
 * appended to the end, so the order of the steps is the file's layout. The marks come from the
 * columns of calibration_change_columns, while the colour changes are made by the display itself,
 * so a gap between the two on the screen shows the timing error.
 */
#include "player/calibration_picture.h"

#include "output/picture_format.h"

namespace tsl {

namespace {

constexpr int width = 320;
constexpr int height = 200;
constexpr int groups_per_line = width / 16;
constexpr int palettes_per_line = 3;
constexpr int skipped_words = 32;  // line 0's palettes 0 and 1 are not stored
constexpr int marker_register = 15;
constexpr uint16_t palette_colours[palettes_per_line] = {0x700, 0x070, 0x007};
constexpr uint16_t marker_colour = 0x777;
constexpr int black_border_column = 316;  // register 0, in the columns the timing leaves it

int band_register(int y) {
    const int band = y / calibration_band_lines;
    return band < marker_register ? band : marker_register;
}

bool is_marked(int x, int y) {
    const int reg = band_register(y);
    if (reg == marker_register || y % calibration_band_lines >= calibration_mark_lines) return false;
    for (const int column : calibration_change_columns(reg)) {
        if (column == x) return true;
    }
    return false;
}

void put_word(std::vector<uint8_t>& file, uint16_t word) {
    file.push_back(static_cast<uint8_t>(word >> 8));
    file.push_back(static_cast<uint8_t>(word));
}

// Four plane words for 16 pixels: bit p of each pixel's register.
void put_pixel_group(std::vector<uint8_t>& file, int group, int y) {
    uint16_t planes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const int x = group * 16 + i;
        const int reg = is_marked(x, y) ? marker_register : band_register(y);
        for (int p = 0; p < 4; ++p) {
            if (reg >> p & 1) planes[p] = static_cast<uint16_t>(planes[p] | 0x8000u >> i);
        }
    }
    for (const uint16_t plane : planes) put_word(file, plane);
}

}  // namespace

std::vector<int> calibration_change_columns(int reg) {
    // The third column lies beyond the picture, 276 + 56 = 332 for register 14, so is_marked never
    // meets it: x stops at 319.
    if (reg >= 14) return {4 * reg, 92 + 4 * reg, 276 + 4 * reg};
    if (reg == 0) return {0, 76, 176, black_border_column};
    // The integer division moves the last column by 12 more at every second register: 180 for
    // register 1, 196 for 2, 200 for 3.
    return {4 * reg, 76 + 4 * reg, 176 + 4 * reg + 12 * (reg / 2)};
}

std::vector<uint8_t> calibration_picture() {
    std::vector<uint8_t> file;
    const uint8_t flags = static_cast<uint8_t>(storage_raw << flag_storage_shift);
    for (const uint8_t byte : {uint8_t{width >> 8}, uint8_t{width & 0xFF}, uint8_t{0}, uint8_t{height}, flags,
                               header_magic}) {
        file.push_back(byte);
    }
    for (int y = 0; y < height; ++y) {
        for (int group = 0; group < groups_per_line; ++group) put_pixel_group(file, group, y);
    }
    int word = 0;
    for (int y = 0; y < height; ++y) {
        for (int palette = 0; palette < palettes_per_line; ++palette) {
            for (int reg = 0; reg < 16; ++reg, ++word) {
                if (word < skipped_words) continue;
                put_word(file, reg == marker_register ? marker_colour : palette_colours[palette]);
            }
        }
    }
    return file;
}

}  // namespace tsl
