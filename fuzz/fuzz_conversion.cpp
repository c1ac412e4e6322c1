// Whole conversions of tiny random pictures (2 to 48 pixels a side) with
// random tables and settings: every one converts, writes its file, and every
// file with a picture in it reads back to the screen that was written.

#include <FreeImage.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/command_line.h"
#include "base/log.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "conversion/conversion.h"
#include "image/tslimage.h"
#include "output/picture_reader.h"
#include "source/image_io.h"
#include "source/image_library_files.h"

namespace {

// Builds settings from the fuzz input and returns false for combinations that cannot be converted.
// The order of the reads decides which byte feeds which setting, so moving or inserting one
// changes what existing inputs mean.
bool choose_settings(tsl::fuzz::InputBytes& in, tsl::ConversionSettings& s, tsl::Log& log) {
    s.quiet = true;
    s.layout.xsize = in.in_range(2, 48);
    s.layout.ysize = in.in_range(2, 48);
    s.layout.fields = in.in_range(0, 2);
    s.layout.fieldmode = static_cast<tsl::FieldMode>(in.in_range(0, 2));
    s.layout.colour_depth = in.in_range(3, 5);
    s.reduction.method = static_cast<tsl::Method>(in.in_range(0, 7));
    s.reduction.lace_type = static_cast<tsl::InterlaceType>(in.in_range(0, 6));
    s.reduction.dither_type = static_cast<tsl::DitherType>(in.in_range(0, 8));
    s.reduction.error_type = static_cast<tsl::ErrorFeedback>(in.in_range(0, 2));
    s.reduction.spatialerr_type = static_cast<tsl::SpatialKernel>(in.in_range(0, 8));
    s.reduction.error_iters = in.in_range(1, 3);
    s.output.storage = static_cast<tsl::StorageFormat>(in.in_range(0, 4));
    s.reduction.nn_depth = in.in_range(1, 3);
    // The largest byte gives 0.01 + 255 / 258, about 0.998, so the value stays below 1.
    s.reduction.nn_breadth = 0.01f + in.byte() / 258.0f;  // the command line's range, 0.01 to 1
    // Centred on zero so that negative levels are tried too: -8 to 7.9375.
    s.reduction.dither_level = (in.byte() - 128) / 16.0f;
    s.reduction.error_level = in.byte() / 255.0f;
    s.reduction.pfm_gamma = in.byte() / 8.0f;
    s.reduction.pfm_influence = in.byte() / 255.0f;
    s.layout.npalettes = in.in_range(1, 4);
    // The remainder keeps the skip below the total number of palettes, so at least one is left.
    // With one palette per row and 2 rows it can be 0 or 1.
    s.layout.nskips = in.in_range(0, 255) % (s.layout.npalettes * s.layout.ysize);
    s.reduction.samples_per_degree = static_cast<float>(in.in_range(1, 24));
    // the two field-mode conflicts are refused by the command line
    if ((s.layout.fieldmode == tsl::FieldMode::shared_palette && s.layout.fields == 1) ||
        (s.layout.fieldmode == tsl::FieldMode::shared_bitmap && s.layout.fields == 2)) return false;
    // A set result means that the rules refuse the combination, and the input is dropped.
    if (tsl::apply_combination_rules(s, log)) return false;
    // The depth was drawn as 3 to 5, so this only matters if the rules have changed it.
    return s.layout.colour_depth <= 5;
}

// Two fields need the dual image; every other field count uses the single one, which is told
// whether the bitmap is shared. The source picture is then filled from the following input bytes.
std::unique_ptr<tsl::TSLImage> make_image(const tsl::ConversionSettings& s, tsl::fuzz::InputBytes& in) {
    std::unique_ptr<tsl::TSLImage> image;
    if (s.layout.fields == 2) {
        image = std::make_unique<tsl::TSLImage_std_dual>("fuzz", s.layout.xsize, s.layout.ysize, s.layout.colour_depth,
                                                         s.layout.npalettes, s.layout.nskips);
    } else {
        image = std::make_unique<tsl::TSLImage_std_sgl>("fuzz", s.layout.xsize, s.layout.ysize, s.layout.colour_depth,
                                                        s.layout.npalettes, s.layout.nskips,
                                                        s.layout.fieldmode == tsl::FieldMode::shared_bitmap);
    }
    image->source_picture = tsl::RgbPicture(s.layout.xsize, s.layout.ysize);
    // bottom row first
    for (int y = s.layout.ysize - 1; y >= 0; --y) {
        for (int x = 0; x < s.layout.xsize; ++x) {
            // Three separate statements fix the reading order; as arguments of one call the bytes
            // could be taken in any order, depending on the compiler.
            const uint8_t red = in.byte();
            const uint8_t green = in.byte();
            const uint8_t blue = in.byte();
            image->source_picture.set(x, y, red, green, blue);
        }
    }
    return image;
}

// Parses the written file with the layout used to make it and compares it word for word with the
// image's buffers. Any difference traps, which the fuzzer records as a crash.
void check_file_reads_back(const tsl::TSLImage& image, const tsl::ConversionSettings& s) {
    std::ifstream in("out.TSL", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    // A shared bitmap also reads back as two fields, even though the settings do not ask for two.
    const int fields = s.layout.fields == 2 || s.layout.fieldmode == tsl::FieldMode::shared_bitmap ? 2 : 1;
    const auto picture = tsl::read_picture(
        bytes, tsl::PictureLayout{s.layout.npalettes, s.layout.nskips, s.layout.xsize, fields}, error);
    // For this storage format the reader must not find a picture, so success is the failure here
    // and there is nothing to compare.
    if (s.output.storage == 4) {
        if (picture) __builtin_trap();
        return;
    }
    if (!picture) {
        // The settings are printed first because the trap ends the process without any message.
        std::fprintf(stderr, "written file not read back: %s (%d x %d, storage %d, fields %d, palettes %d, skips %d)\n",
                     error.c_str(), s.layout.xsize, s.layout.ysize, s.output.storage, s.layout.fields,
                     s.layout.npalettes, s.layout.nskips);
        __builtin_trap();
    }
    for (int f = 0; f < picture->field_count; ++f) {
        // A field without a bitmap of its own shows field 0's, so the file is compared with that
        // one.
        const uint16_t* written = image.framebuffer[f] ? image.framebuffer[f].get() : image.framebuffer[0].get();
        for (int i = 0; i < image.framebuffer_words; ++i) {
            if (picture->bitmaps[f][static_cast<size_t>(i)] != written[i]) __builtin_trap();
        }
        // Skipped palettes are left out of the comparison. Each takes 16 words, so a skip of 3
        // starts at word 48.
        for (int i = s.layout.nskips * 16; i < image.palettebuffer_words; ++i) {
            if (picture->palettes[f][static_cast<size_t>(i)] != image.palettebuffer[f][i]) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tsl::fuzz::quiet_scratch_process();
    tsl::fuzz::InputBytes in(data, size);
    tsl::ConversionSettings s;
    tsl::ConsoleLog log(tsl::Verbosity{true, false});
    // Refused settings are a normal outcome, not a failure, so the run just ends.
    if (!choose_settings(in, s, log)) return 0;
    std::vector<int8_t> pct(static_cast<size_t>(s.layout.xsize) * 16);
    // Selectors run from -npalettes to npalettes - 1: with 4 palettes the byte modulo 8, less 4,
    // gives -4 to 3. There are 16 for each pixel column.
    for (auto& selector : pct)
        selector = static_cast<int8_t>(in.byte() % (2 * s.layout.npalettes) - s.layout.npalettes);
    std::vector<uint16_t> dpt(static_cast<size_t>(s.layout.xsize));
    const bool masked = in.byte() & 1;
    // The masks are read even when `masked` is false, so that flag does not shift the bytes that
    // become the picture.
    for (auto& mask : dpt) mask = static_cast<uint16_t>(in.byte() << 8 | in.byte());
    // The settings keep plain pointers to these vectors, which must therefore live until the
    // conversion is finished.
    s.layout.pct_table = pct.data();
    s.layout.dpt_table = masked ? dpt.data() : nullptr;

    auto image = make_image(s, in);
    tsl::Conversion conversion(*image, s, log, tsl::image_library_files());
    // Every combination that passed choose_settings has to convert, so a refusal here counts as a
    // bug.
    if (!conversion.generate()) __builtin_trap();
    const bool compressed = s.output.storage <= 1;
    const bool written = conversion.write_output("out.TSL");
    // Compressed formats must be refused below 16 pixels of width and everything else must be
    // written; a wrong answer either way traps. Storage 1 at width 12 must return false, storage 3
    // at the same width true.
    if (written != (!compressed || s.layout.xsize >= 16)) __builtin_trap();
    // Checked only after a successful write, since out.TSL may still be the file of an earlier
    // run.
    if (written) check_file_reads_back(*image, s);
    image.reset();
    tsl::close_image_io();
    return 0;
}
