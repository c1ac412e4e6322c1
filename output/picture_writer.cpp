/*
 * Turns a finished screen into the bytes of a picture file and delivers them, in the converter's
 * own format or as a Spectrum 512 file. For its own format, a formatter appends the header, then
 * bitmap and palette of each field, to one working buffer behind a moving write position. In
 * compressed storage the second field is coded in full and as an XOR with the first; the shorter
 * coding stays and a header flag records the choice, so the header has to be in place first.
 * Spectrum files are built elsewhere and read back here before they go out. Both paths end in the
 * caller's vector or in write_file.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/allocation.h"
#include "base/log.h"
#include "image/tslimage.h"
#include "base/file_replace.h"
#include "output/picture_writer.h"
#include "output/picture_format.h"
#include "output/run_length.h"
#include "output/spectrum_file.h"

namespace tsl {

namespace {

// Borrowed pointers into the image's buffers for one field; they own nothing and hold just as long
// as the image keeps those buffers.
struct FieldSections {
    const uint16_t* bitmap;
    const uint16_t* palette;  // the stored words, past the skipped palettes
};

// Keeps references to the image and the log and a plain pointer to the caller's buffer, so all
// three must outlive it. The write position starts at 0 and a headerless file does not reset it,
// so one formatter serves one call of format().
class PictureFormatter {
public:
    PictureFormatter(const TSLImage& image, uint8_t* buffer, int32_t storage, Log& log)
        : image_(image),
          log_(log),
          out_(buffer),
          storage_(storage),
          bitmap_words_(static_cast<size_t>(image.framebuffer_words)),
          palette_words_(static_cast<size_t>(image.palettebuffer_words - image.nskips * palette_size)) {}

    // Formats the whole file; false when a verified section failed.
    bool format(bool two_fields, uint16_t* bitmap_delta, uint16_t* palette_delta);
    size_t length() const { return position_; }

private:
    FieldSections field(int f) const;
    void put_header(bool two_fields);
    void put_raw(const uint16_t* words, size_t count);
    bool put_compressed_first(const FieldSections& first);
    bool put_compressed_second(const FieldSections& first, const FieldSections& second, uint16_t* bitmap_delta,
                               uint16_t* palette_delta);

    const TSLImage& image_;
    Log& log_;
    uint8_t* out_;
    int32_t storage_;
    size_t bitmap_words_;
    // Palette words of one field that reach the file. The skipped palettes are taken off here and
    // field() moves its pointer past the same number, so the two must change together.
    size_t palette_words_;
    // Next free byte of out_, and so the length of the file up to now. Bytes beyond it may hold a
    // coding that was not adopted.
    size_t position_ = 0;
    // Index of the flags byte in the header: two bytes of width and two of height come before it.
    size_t flags_position_ = 4;
};

void verbose_line(Log& log, const char* text) {
    if (log.verbose()) log.line(text);
}

FieldSections PictureFormatter::field(int f) const {
    // In shared-bitmap mode both fields show the one bitmap.
    const uint16_t* bitmap = image_.framebuffer[f] ? image_.framebuffer[f].get() : image_.framebuffer[0].get();
    // The palette has no fallback to field 0: a second field needs a palette buffer of its own
    // even when the bitmap is shared.
    return {bitmap, image_.palettebuffer[f].get() + image_.nskips * palette_size};
}

void PictureFormatter::put_header(bool two_fields) {
    // The position stays at 0, so the first bitmap word becomes the first bytes of the file.
    if (storage_ == storage_raw_headerless) return;
    uint8_t flags = static_cast<uint8_t>(storage_ << flag_storage_shift);
    // Both second sections are declared full to begin with. put_compressed_second clears a bit
    // when it adopts the delta; raw storage leaves both set.
    if (two_fields) flags |= flag_two_fields | flag_full_second_palette | flag_full_second_bitmap;
    const auto width = static_cast<uint16_t>(image_.xsize);
    const auto height = static_cast<uint16_t>(image_.ysize);
    // Sizes go high byte first whatever the host's byte order: 320 x 200 gives 01 40 00 C8.
    const uint8_t header[header_bytes] = {static_cast<uint8_t>(width >> 8),  static_cast<uint8_t>(width),
                                          static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                          flags,                             header_magic};
    std::memcpy(out_, header, header_bytes);
    position_ = header_bytes;
}

void PictureFormatter::put_raw(const uint16_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out_[position_++] = static_cast<uint8_t>(words[i] >> 8);
        out_[position_++] = static_cast<uint8_t>(words[i]);
    }
}

// The palette section starts where the bitmap section ended. A length of 0 means that verification
// failed; the position is then left where the failed section began.
bool PictureFormatter::put_compressed_first(const FieldSections& first) {
    verbose_line(log_, "compressing bitmap 1...");
    const size_t bitmap = compress_bitmap(first.bitmap, bitmap_words_, out_ + position_, image_.verify_output, log_);
    if (bitmap == 0) return false;
    position_ += bitmap;
    verbose_line(log_, "compressing palette 1...");
    const size_t palette =
        compress_palette(first.palette, out_ + position_, palette_words_, image_.verify_output, log_);
    if (palette == 0) return false;
    position_ += palette;
    return true;
}

void xor_words(const uint16_t* a, const uint16_t* b, uint16_t* result, size_t count) {
    for (size_t i = 0; i < count; ++i) result[i] = static_cast<uint16_t>(a[i] ^ b[i]);
}

// Codes each section in full at the write position and its delta right behind it, then keeps the
// shorter. The buffer must therefore have room for both candidates at once, which is more than the
// finished file takes.
bool PictureFormatter::put_compressed_second(const FieldSections& first, const FieldSections& second,
                                             uint16_t* bitmap_delta, uint16_t* palette_delta) {
    uint8_t* at = out_ + position_;
    verbose_line(log_, "compressing bitmap 2...");
    const size_t full_bitmap = compress_bitmap(second.bitmap, bitmap_words_, at, image_.verify_output, log_);
    if (full_bitmap == 0) return false;
    verbose_line(log_, "compressing deltas...");
    // XOR undoes itself: applying these words to the first bitmap gives the second back. Equal
    // words become 0 and code as long runs. With a shared 320 x 200 bitmap the 32000 zero bytes
    // make a single run, a section of 6 bytes.
    xor_words(first.bitmap, second.bitmap, bitmap_delta, bitmap_words_);
    const size_t delta_bitmap =
        compress_bitmap(bitmap_delta, bitmap_words_, at + full_bitmap, image_.verify_output, log_);
    if (delta_bitmap == 0) return false;
    // On equal lengths the full section stays, and its flag with it.
    if (delta_bitmap < full_bitmap) {
        verbose_line(log_, "adopting deltas...");
        std::memmove(at, at + full_bitmap, delta_bitmap);
        // The flag must follow the bytes: left set, it would declare the XOR words to be the
        // bitmap itself.
        out_[flags_position_] &= static_cast<uint8_t>(~flag_full_second_bitmap);
        position_ += delta_bitmap;
    } else {
        position_ += full_bitmap;
    }

    at = out_ + position_;
    verbose_line(log_, "compressing palette 2...");
    // With verification off, compress_palette returns the coded length, which includes two count
    // bytes, so neither palette result needs a test for 0.
    const size_t full_palette = compress_palette(second.palette, at, palette_words_, false, log_);
    verbose_line(log_, "compressing deltas...");
    xor_words(first.palette, second.palette, palette_delta, palette_words_);
    const size_t delta_palette = compress_palette(palette_delta, at + full_palette, palette_words_, false, log_);
    if (delta_palette < full_palette) {
        verbose_line(log_, "adopting deltas...");
        std::memmove(at, at + full_palette, delta_palette);
        out_[flags_position_] &= static_cast<uint8_t>(~flag_full_second_palette);
        position_ += delta_palette;
    } else {
        position_ += full_palette;
    }
    return true;
}

// Raw and compressed files share one order: bitmap 1, palette 1, bitmap 2, palette 2. The delta
// buffers are touched just for compressed storage with two fields, and each must then hold one
// field's words.
bool PictureFormatter::format(bool two_fields, uint16_t* bitmap_delta, uint16_t* palette_delta) {
    put_header(two_fields);
    // A header-only file is complete here, with a length of header_bytes.
    if (storage_ == storage_header_only) return true;
    const FieldSections first = field(0);
    const bool raw = storage_ == storage_raw || storage_ == storage_raw_headerless;
    if (raw) {
        put_raw(first.bitmap, bitmap_words_);
        put_raw(first.palette, palette_words_);
    } else if (!put_compressed_first(first)) {
        return false;
    }
    if (!two_fields) return true;
    const FieldSections second = field(1);
    if (raw) {
        put_raw(second.bitmap, bitmap_words_);
        put_raw(second.palette, palette_words_);
        return true;
    }
    return put_compressed_second(first, second, bitmap_delta, palette_delta);
}

// Says both the path and the reason on failure, so callers pass the result on without a message of
// their own.
bool write_file(const std::string& path, const uint8_t* data, size_t length, Log& log) {
    FileReplacement file;
    if (!file.open(path)) {
        log.say("error creating output file! [%s]\n", path.c_str());
        log.say("reason: %s\n", file.failure_reason().c_str());
        return false;
    }
    if (log.verbose()) log.say("writing output file [%s]\n", path.c_str());
    if (!file.write_all_and_commit(data, length)) {
        log.say("error writing output file! check disk space... [%s]\n", path.c_str());
        log.say("reason: %s\n", file.failure_reason().c_str());
        return false;
    }
    return true;
}

// The file read back holds the screen it was made from (every colour but
// register 15 in a .SPC file, which stores none for it).
bool spectrum_file_holds(const std::vector<uint8_t>& file, PictureContainer kind, const TSLImage& image) {
    std::string error;
    const std::optional<StoredPicture> read = read_spectrum_file(file, kind, error);
    if (!read) return false;
    const size_t line_words = read->bitmaps[0].size() / static_cast<size_t>(image.ysize);
    if (!std::equal(read->bitmaps[0].begin() + static_cast<std::ptrdiff_t>(line_words), read->bitmaps[0].end(),
                    image.framebuffer[0].get() + line_words)) {
        return false;
    }
    const size_t line_colours = read->palettes[0].size() / static_cast<size_t>(image.ysize);
    for (size_t i = line_colours; i < read->palettes[0].size(); ++i) {
        const bool stored = kind != PictureContainer::spc || i % palette_size != palette_size - 1;
        if (stored && read->palettes[0][i] != image.palettebuffer[0][i]) return false;
    }
    return true;
}

}  // namespace

bool write_spectrum_picture(const TSLImage& image, PictureContainer kind, const std::string& path,
                            std::vector<uint8_t>* file_in_memory, Log& log) {
    if (log.verbose()) log.say("formatting data for output [%s]\n", path.c_str());
    std::vector<uint8_t> file;
    // The Spectrum layout is fixed, so another size, a second field or a second bitmap is refused.
    // 200 * 48 words are three palettes of 16 colours for each line.
    const bool fits = image.xsize == 320 && image.ysize == 200 && image.field_count == 1 && !image.framebuffer[1] &&
                      image.palettebuffer_words == 200 * 48;
    if (fits) file = spectrum_file_bytes(kind, image.framebuffer[0].get(), image.palettebuffer[0].get());
    if (!log.quiet()) log.say("creating output file [%s]\n", path.c_str());
    // The order of the two tests matters: for an image that does not fit, `file` is still empty
    // and the read-back, which relies on the size, is not reached.
    if (!fits || !spectrum_file_holds(file, kind, image)) {
        log.line("error formatting output file!");
        return false;
    }
    if (file_in_memory != nullptr) {
        *file_in_memory = std::move(file);
        return true;
    }
    return write_file(path, file.data(), file.size(), log);
}

// The image is changed while this runs: its file_buffer and file_length serve as working storage.
// Both are cleared before the return, so the result lives on just in the file or in
// `file_in_memory`.
bool write_picture(TSLImage& image, int32_t storage, bool shared_bitmap, const std::string& path,
                   std::vector<uint8_t>* file_in_memory, Log& log) {
    const int32_t framebuffer_words = image.framebuffer_words;
    std::unique_ptr<uint8_t[]>& file_buffer = image.file_buffer;
    int32_t& file_length = image.file_length;
    // A one-field image with a shared bitmap is written as two fields, since it brings two
    // palettes.
    const bool two_fields = image.field_count >= 2 || shared_bitmap;
    if (log.verbose()) log.say("formatting data for output [%s]\n", path.c_str());

    // The file buffer below gets eight bytes for each word of one field. Two raw fields take four.
    // Compressed storage also holds the second field's delta for a while, so bitmaps that do not
    // compress take about six, plus the code bytes.
    const size_t palette_words = static_cast<size_t>(image.palettebuffer_words - image.nskips * palette_size);
    // The formatter writes the file from the front and reads back only what it
    // wrote, and the deltas are worked out whole before they are read (their
    // spare words are cleared as every buffer's are): the rest needs no
    // clearing, and pages never written are never taken.
    file_buffer.reset(allocate_uncleared_buffer<uint8_t>(
        8 * (static_cast<size_t>(framebuffer_words) + palette_words), "file buffer"));
    std::unique_ptr<uint16_t[]> bitmap_delta(allocate_uncleared_buffer<uint16_t>(
        static_cast<size_t>(framebuffer_words) + spare_words, "bitmap delta"));
    std::unique_ptr<uint16_t[]> palette_delta(
        allocate_uncleared_buffer<uint16_t>(palette_words + spare_words, "palette delta"));
    std::fill_n(bitmap_delta.get() + framebuffer_words, spare_words, uint16_t{0});
    std::fill_n(palette_delta.get() + palette_words, spare_words, uint16_t{0});

    PictureFormatter formatter(image, file_buffer.get(), storage, log);
    const bool formatted = formatter.format(two_fields, bitmap_delta.get(), palette_delta.get());
    file_length = static_cast<int32_t>(formatter.length());
    // The deltas are already coded into the file buffer, so their memory can go before the file is
    // written.
    bitmap_delta.reset();
    palette_delta.reset();

    if (!log.quiet()) log.say("creating output file [%s]\n", path.c_str());
    bool result = false;
    // The length alone does not show a failure: when a later section fails, the header and the
    // sections before it have already been counted.
    if (!formatted || file_length == 0) {
        log.line("error formatting output file!");
    } else if (file_in_memory != nullptr) {
        file_in_memory->assign(file_buffer.get(), file_buffer.get() + file_length);
        result = true;
    } else {
        result = write_file(path, file_buffer.get(), static_cast<size_t>(file_length), log);
    }
    file_buffer.reset();
    file_length = 0;
    return result;
}

}  // namespace tsl
