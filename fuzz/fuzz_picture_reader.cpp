// The picture-file reader on arbitrary bytes: a file is read or refused with
// a reason, and whatever is read can be shown.

#include <string>
#include <vector>

#include "tables/line_tables.h"
#include "fuzz_support.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::fuzz::InputBytes input(data, size);
    tsl::PictureLayout layout;
    const bool builtin = input.byte() & 1;
    // With the built-in table the layout keeps its defaults and the file starts at byte 1;
    // otherwise three more bytes are taken first and it starts at byte 4.
    if (!builtin) {
        layout.npalettes = input.in_range(1, 8);
        layout.nskips = input.in_range(0, 20);
        layout.headerless_width = input.in_range(2, 64);
    }
    const std::vector<uint8_t> file(input.rest(), input.rest() + input.remaining());
    std::string error;
    const auto picture = tsl::read_picture(file, layout, error);
    if (!picture) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (picture->width != layout.headerless_width) return 0;  // the viewer refuses these
    std::vector<int8_t> pct(static_cast<size_t>(picture->width) * 16);
    for (size_t i = 0; i < pct.size(); ++i) {
        // Keeps each selector within -npalettes to npalettes - 1: with 3 palettes, i = 0, 1, 2
        // give -3, -2, -1. The remainder becomes an int before the subtraction, since an unsigned
        // one would wrap below zero.
        pct[i] = static_cast<int8_t>(static_cast<int>(i * 7 % (2 * layout.npalettes)) - layout.npalettes);
    }
    const tsl::DisplaySetup setup{builtin ? tsl::builtin_pct : pct.data(), layout, tsl::ShownLevels::ste};
    const auto rgb = tsl::render_picture(*picture, setup, -1);
    if (rgb.size() != static_cast<size_t>(picture->width) * picture->height * 3) __builtin_trap();
    return 0;
}
