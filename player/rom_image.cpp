/*
 * Decides whether a picture file can be displayed, explains why when it cannot, and packs a file
 * into a ROM image behind the boot code. shown_container picks the reader from the file's first
 * bytes and size, read_shown_picture tries the layouts in shown_modes, and rom_refusal goes
 * through them again to find the most telling reason. make_rom_image does not use these checks: it
 * takes any file that fits, so a caller that wants only showable files asks rom_refusal first.
 */
#include "player/rom_image.h"

#include <cstring>

#include "output/picture_format.h"
#include "output/picture_reader.h"
#include "output/spectrum_file.h"
#include "player/rom_template.h"

namespace tsl {

namespace {

// The boot code's header: a mark, then where the file lies and how long it
// is, as big-endian longs.
constexpr size_t payload_mark_at = 12;
constexpr size_t payload_offset_at = 16;
constexpr size_t payload_length_at = 20;
constexpr size_t timing_trim_at = 24;  // a big-endian signed word
constexpr char payload_mark[] = "TSLR";

// What the display routines show: the 320 x 200 screen with three palettes a
// line, the first two of the stream not stored, and the 416 x 274 overscan
// picture with three palettes a line, all stored.
struct ShownMode {
    int32_t width;
    int32_t height;
    PictureLayout layout;
};
// A layout's first two numbers are the palettes a line and how many are not stored. The order
// matters: rom_refusal keeps the error from the first layout that fails.
const ShownMode shown_modes[] = {{320, 200, PictureLayout{3, 2, 320, 0}}, {416, 274, PictureLayout{3, 0, 416, 0}}};

void put_long(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::string layout_text(const PictureLayout& layout) {
    return std::to_string(layout.npalettes) + " a line, " + std::to_string(layout.nskips) + " not stored";
}

// A file that reads with the palettes of another line timing (another PCT
// made it): that layout, if any.
std::optional<PictureLayout> other_palette_layout(const std::vector<uint8_t>& picture_file) {
    // Up to 80 layouts are tried, 2n + 1 for each n from 1 to 8, and the first that reads wins, so
    // the answer is a plausible layout and not a proven one.
    for (int32_t npalettes = 1; npalettes <= 8; ++npalettes) {
        for (int32_t nskips = 0; nskips <= 2 * npalettes; ++nskips) {
            const PictureLayout layout{npalettes, nskips, 320, 0};
            std::string ignored;
            if (read_picture(picture_file, layout, ignored)) return layout;
        }
    }
    return std::nullopt;
}

// Why a file that reads with one of the shown layouts still cannot be shown.
std::string size_refusal(const StoredPicture& picture, const PictureLayout& read_with) {
    for (const ShownMode& mode : shown_modes) {
        // A shown size that gets here was read with the other mode's layout: a 320 x 200 file that
        // reads with 3 palettes a line and 0 not stored is reported as made for another line
        // timing.
        if (picture.width == mode.width && picture.height == mode.height) {
            return "the palettes are laid out for another line timing (" + layout_text(read_with) +
                   "); the display shows " + layout_text(mode.layout) + " at " + std::to_string(mode.width) + " x " +
                   std::to_string(mode.height);
        }
    }
    return "the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           "; the display shows 320 x 200, or 416 x 274 (--timing overscan)";
}

}  // namespace

PictureContainer shown_container(const std::vector<uint8_t>& picture_file) {
    // The size is tested first so that both bytes exist. A TSL header starts with the width, and
    // SP there would mean 0x5350, or 21328 pixels, so no TSL picture of a shown size is taken for
    // SPC.
    if (picture_file.size() >= size_t{header_bytes} && picture_file[0] == 'S' && picture_file[1] == 'P') {
        return PictureContainer::spc;
    }
    // The size alone does not settle it, as a TSL file could have the same length; the magic byte
    // at offset 5 does.
    if (picture_file.size() == spu_file_bytes && picture_file[5] != header_magic) return PictureContainer::spu;
    return PictureContainer::tsl;
}

std::optional<StoredPicture> read_shown_picture(const std::vector<uint8_t>& picture_file) {
    if (const PictureContainer kind = shown_container(picture_file); kind != PictureContainer::tsl) {
        std::string ignored;
        return read_spectrum_file(picture_file, kind, ignored);
    }
    for (const ShownMode& mode : shown_modes) {
        std::string ignored;
        std::optional<StoredPicture> picture = read_picture(picture_file, mode.layout, ignored);
        // Reading without an error is not enough: a layout counts only with its own mode's size.
        // Headerless files are returned too, and the callers refuse them.
        if (picture && picture->width == mode.width && picture->height == mode.height) return picture;
    }
    return std::nullopt;
}

std::optional<std::string> rom_refusal(const std::vector<uint8_t>& picture_file) {
    if (const PictureContainer kind = shown_container(picture_file); kind != PictureContainer::tsl) {
        std::string error;
        if (read_spectrum_file(picture_file, kind, error)) return std::nullopt;
        return error;
    }
    if (const std::optional<StoredPicture> picture = read_shown_picture(picture_file)) {
        if (picture->storage == storage_raw_headerless) return std::string("storage format 3 (no header) cannot be shown");
        return std::nullopt;
    }
    std::string error;
    for (const ShownMode& mode : shown_modes) {
        std::string ignored;
        if (const auto picture = read_picture(picture_file, mode.layout, ignored)) {
            if (picture->storage == storage_raw_headerless) {
                return std::string("storage format 3 (no header) cannot be shown");
            }
            return size_refusal(*picture, mode.layout);
        }
        // This reads again only to catch the message, which is returned if no other layout
        // explains the file.
        if (error.empty()) read_picture(picture_file, mode.layout, error);
    }
    if (const auto layout = other_palette_layout(picture_file)) {
        return "the palettes are laid out for another line timing (" + layout_text(*layout) +
               "); the display shows 3 a line, 2 not stored";
    }
    return error;
}

std::optional<std::vector<uint8_t>> make_rom_image(const std::vector<uint8_t>& picture_file, int trim,
                                                   std::string& error) {
    if (trim < -max_timing_trim || trim > max_timing_trim) {
        error = "the trim must be -8 to 8";
        return std::nullopt;
    }
    // An odd template size is rounded up, 4001 to 4002, while 4000 stays as it is.
    const size_t offset = (rom_template_size + 1) & ~size_t{1};  // the file starts on an even address
    if (picture_file.size() > rom_image_bytes - offset) {
        error = "the file (" + std::to_string(picture_file.size()) + " bytes) does not fit in a ROM image (at most " +
                std::to_string(rom_image_bytes - offset) + ")";
        return std::nullopt;
    }
    std::vector<uint8_t> image(rom_image_bytes, 0);
    std::memcpy(image.data(), rom_template_bytes, rom_template_size);
    // Four bytes are compared, leaving out the string's closing zero, before the offset, length
    // and trim fields behind the mark are filled in.
    if (std::memcmp(image.data() + payload_mark_at, payload_mark, 4) != 0) {
        error = "the ROM image template is not the boot code";
        return std::nullopt;
    }
    if (!picture_file.empty()) std::memcpy(image.data() + offset, picture_file.data(), picture_file.size());
    put_long(image, payload_offset_at, static_cast<uint32_t>(offset));
    put_long(image, payload_length_at, static_cast<uint32_t>(picture_file.size()));
    // Going through int16_t gives two's complement: a trim of -3 becomes 0xFFFD, stored as FF and
    // then FD.
    const auto trim_word = static_cast<uint16_t>(static_cast<int16_t>(trim));
    image[timing_trim_at] = static_cast<uint8_t>(trim_word >> 8);
    image[timing_trim_at + 1] = static_cast<uint8_t>(trim_word);
    return image;
}

}  // namespace tsl
