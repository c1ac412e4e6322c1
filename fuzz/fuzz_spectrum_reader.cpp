// The Spectrum 512 readers on arbitrary bytes: a file is read or refused with
// a reason; whatever is read can be shown, and written again it reads back
// to the same screen.

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "output/picture_display.h"
#include "output/spectrum_file.h"
#include "tables/spectrum_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::fuzz::InputBytes input(data, size);
    const tsl::PictureContainer kind = input.byte() & 1 ? tsl::PictureContainer::spc : tsl::PictureContainer::spu;
    const std::vector<uint8_t> file(input.rest(), input.rest() + input.remaining());
    std::string error;
    const auto picture = tsl::read_spectrum_file(file, kind, error);
    if (!picture) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const tsl::DisplaySetup setup{tsl::spectrum_pct, tsl::PictureLayout{3, 3, 320, 1}, tsl::ShownLevels::st};
    if (tsl::render_picture(*picture, setup, -1).size() != 320u * 200 * 3) __builtin_trap();
    const std::vector<uint8_t> again =
        tsl::spectrum_file_bytes(kind, picture->bitmaps[0].data(), picture->palettes[0].data());
    const auto reread = tsl::read_spectrum_file(again, kind, error);
    if (!reread || reread->bitmaps[0] != picture->bitmaps[0] || reread->palettes[0] != picture->palettes[0]) {
        __builtin_trap();
    }
    return 0;
}
