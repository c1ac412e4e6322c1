/*
 * Parses a picture file into bitmaps and palettes, with or without a header. read_picture fills in
 * the geometry from the header or from the file's length, then read_sections checks it and has
 * read_field take the sections of each field in file order through one SectionReader. Run-length
 * sections are checked in full before they are decoded, so the decoder itself does no bounds
 * checks. The second field may be an XOR delta, which needs the first field already stored. A
 * failure comes back as an empty result with a message in the error string.
 */
#include "output/picture_reader.h"

#include <cstdio>

#include "output/picture_format.h"

namespace tsl {

namespace {

// Conversions in the text must be %lld, as both values are passed as long long. Longer results are
// cut at 255 characters.
std::string format(const char* text, long long a = 0, long long b = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), text, a, b);
    return buffer;
}

// A cursor over the file's bytes. It keeps a reference, so the file must outlive it, and its
// position moves only when a section is decoded or read raw.
class SectionReader {
public:
    SectionReader(const std::vector<uint8_t>& file, size_t position) : file_(file), position_(position) {}

    size_t position() const { return position_; }

    // Walks the codes of a run-length section without keeping anything: true
    // when they are complete and decode to exactly `units` units.
    bool check_coded(size_t units, int unit_size, std::string& error) const {
        // Works on a copy of the position, so decode_coded can start again at the same section.
        size_t at = position_;
        if (!available(at, 2)) return fail(error, "section ends before its code count");
        // A section opens with its number of codes, high byte first. In byte units, 00 02 05 AA FD
        // 01 02 03 holds two codes: a run of five AA, then 256 - 253 = 3 literal bytes, eight
        // units in all.
        const unsigned codes = file_[at] << 8 | file_[at + 1];
        at += 2;
        size_t decoded = 0;
        for (unsigned i = 0; i < codes; ++i) {
            size_t count = 0;
            bool run = false;
            size_t header = 0;
            if (!read_code(at, count, run, header)) return fail(error, "section ends inside a code");
            // decoded never exceeds units because of this test, so the subtraction cannot wrap.
            if (count > units - decoded) return fail(error, "a code runs past the end of its section");
            // A run stores its unit once whatever its count, while a literal code stores every
            // unit.
            const size_t body = run ? static_cast<size_t>(unit_size) : count * static_cast<size_t>(unit_size);
            if (!available(at + header, body)) return fail(error, "section ends inside a code");
            at += header + body;
            decoded += count;
        }
        // Too many units were caught in the loop; this catches a section whose codes end early.
        if (decoded != units) {
            error = format("section holds %lld units where %lld are needed", static_cast<long long>(decoded),
                           static_cast<long long>(units));
            return false;
        }
        return true;
    }

    // Decodes a section that check_coded accepted; byte units are returned as
    // they are, word units big-endian.
    std::vector<uint8_t> decode_coded(size_t units, int unit_size) {
        // Must follow a successful check_coded with the same units and unit size at the same
        // position: neither the reads here nor the result of read_code is checked.
        std::vector<uint8_t> out;
        out.reserve(units * static_cast<size_t>(unit_size));
        const unsigned codes = file_[position_] << 8 | file_[position_ + 1];
        position_ += 2;
        for (unsigned i = 0; i < codes; ++i) {
            size_t count = 0, header = 0;
            bool run = false;
            read_code(position_, count, run, header);
            const uint8_t* body = file_.data() + position_ + header;
            for (size_t k = 0; k < count; ++k) {
                // A run keeps pointing at its one stored unit, while a literal code steps through
                // its body.
                const uint8_t* unit = body + (run ? 0 : k * static_cast<size_t>(unit_size));
                out.insert(out.end(), unit, unit + unit_size);
            }
            // Has to advance by the same amount as the check did, or the next code would be read
            // from the wrong byte.
            position_ += header + (run ? 1 : count) * static_cast<size_t>(unit_size);
        }
        return out;
    }

    // On failure the position and the output stay unchanged.
    bool read_raw(size_t bytes, std::vector<uint8_t>& out, std::string& error) {
        if (!available(position_, bytes)) return fail(error, "file ends inside a raw section");
        out.assign(file_.begin() + static_cast<std::ptrdiff_t>(position_),
                   file_.begin() + static_cast<std::ptrdiff_t>(position_ + bytes));
        position_ += bytes;
        return true;
    }

private:
    // Comparing with the bytes left, instead of adding to the position, keeps a huge length from
    // wrapping around. The first test keeps the subtraction from going below zero.
    bool available(size_t at, size_t bytes) const { return at <= file_.size() && bytes <= file_.size() - at; }

    bool read_code(size_t at, size_t& count, bool& run, size_t& header) const {
        if (!available(at, 1)) return false;
        const uint8_t form = file_[at];
        // Forms 0 and 1 are the long ones, a run and a literal with a 16-bit count in the next two
        // bytes.
        if (form <= 0x01) {
            if (!available(at, 3)) return false;
            count = size_t{file_[at + 1]} << 8 | file_[at + 2];
            run = form == 0x00;
            header = 3;
        } else {
            // Short forms carry the count themselves: 0x02 to 0x7F are runs of 2 to 127, and 0x80
            // to 0xFF are literals of 128 down to 1.
            count = form < 0x80 ? form : 256u - form;
            run = form < 0x80;
            header = 1;
        }
        return true;
    }

    static bool fail(std::string& error, const char* text) {
        error = text;
        return false;
    }

    const std::vector<uint8_t>& file_;
    size_t position_;
};

// An odd last byte would be dropped; the callers ask for whole words.
std::vector<uint16_t> big_endian_words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return words;
}

// Bitmap sections hold plane 0 of every group, then planes 1, 2 and 3.
std::vector<uint16_t> interleave_planes(const std::vector<uint16_t>& planar) {
    const size_t groups = planar.size() / 4;
    std::vector<uint16_t> words(planar.size());
    for (size_t p = 0; p < 4; ++p) {
        // With two groups, planar word 2 is plane 1 of group 0 and goes to word 1, while planar
        // word 1 is plane 0 of group 1 and goes to word 4.
        for (size_t g = 0; g < groups; ++g) words[g * 4 + p] = planar[p * groups + g];
    }
    return words;
}

// Palettes skipped at the start are not in the file: three palettes a line, 200 lines and one skip
// leave 9600 - 16 = 9584 words. check_geometry has to run first, as it keeps this unsigned
// subtraction from wrapping.
size_t stored_palette_words(const StoredPicture& picture, const PictureLayout& layout) {
    return static_cast<size_t>(layout.npalettes) * 16 * static_cast<size_t>(picture.height) -
           static_cast<size_t>(layout.nskips) * 16;
}

bool read_header(const std::vector<uint8_t>& file, StoredPicture& picture, std::string& error) {
    if (file.size() < header_bytes) {
        error = "file too short for a picture header";
        return false;
    }
    picture.width = file[0] << 8 | file[1];
    picture.height = file[2] << 8 | file[3];
    picture.flags = file[4];
    // The flags 0x8B, for example, mean two fields, storage format 2 and both sections of the
    // second field stored in full.
    picture.storage = (picture.flags & flag_storage_mask) >> flag_storage_shift;
    picture.field_count = (picture.flags & flag_two_fields) ? 2 : 1;
    // Bits 5 and 6 must be clear. The headerless format is refused too, since a file that has a
    // header cannot be of that kind.
    if (file[5] != header_magic || (picture.flags & 0x60) != 0 || picture.storage > storage_header_only ||
        picture.storage == storage_raw_headerless) {
        error = "not a picture file (bad header)";
        return false;
    }
    if (picture.field_count == 1 && (picture.flags & 0x03) != 0) {
        error = "not a picture file (delta flags on a one-field picture)";
        return false;
    }
    return true;
}

// A headerless file is recognised by its length: one or two fields of raw
// sections at the layout's width.
bool infer_headerless(size_t length, const PictureLayout& layout, StoredPicture& picture, std::string& error) {
    picture.width = layout.headerless_width;
    picture.storage = storage_raw_headerless;
    // Bytes of one line in one field, bitmap and palettes together: width 320 with three palettes
    // gives 2 * (80 + 48) = 256.
    const size_t line_bytes = 2 * (static_cast<size_t>(picture.width / 16) * 4 + static_cast<size_t>(layout.npalettes) * 16);
    const size_t skipped = 2 * static_cast<size_t>(layout.nskips) * 16;
    int matches = 0;
    for (int fields = 1; fields <= 2; ++fields) {
        if (layout.headerless_fields != 0 && fields != layout.headerless_fields) continue;
        if (length % fields != 0) continue;
        // Adding the skipped palettes back makes the length a whole number of lines: with one
        // skip, 51168 + 32 = 51200 is 200 lines of 256 bytes.
        const size_t per_field = length / fields + skipped;
        if (per_field % line_bytes != 0) continue;
        const size_t height = per_field / line_bytes;
        if (height < 2 || height > max_picture_side) continue;
        picture.height = static_cast<int32_t>(height);
        picture.field_count = fields;
        // Both counts can fit: without skips, 51200 bytes are one field of 200 lines or two of
        // 100. Height and field count hold the last match, so they count only when the function
        // returns true.
        ++matches;
    }
    if (matches == 1) return true;
    error = matches == 0 ? "length fits no headerless picture of this width and palette layout"
                         : "length fits both a one- and a two-field headerless picture: give the field count";
    return false;
}

bool check_geometry(const StoredPicture& picture, const PictureLayout& layout, std::string& error) {
    if (picture.width < 2 || picture.height < 2 || picture.width > max_picture_side ||
        picture.height > max_picture_side) {
        error = format("picture size %lld x %lld is outside 2 to 32767", picture.width, picture.height);
        return false;
    }
    // At least one palette must remain stored, which keeps the word count in stored_palette_words
    // above zero.
    if (static_cast<long long>(layout.nskips) >= static_cast<long long>(layout.npalettes) * picture.height) {
        error = "the palette layout skips every palette of this picture";
        return false;
    }
    return true;
}

// Fields must be read in order, because the reader continues where the previous field ended and a
// delta needs field 0.
bool read_field(SectionReader& reader, StoredPicture& picture, const PictureLayout& layout, int field,
                std::string& error) {
    const size_t bitmap_words = static_cast<size_t>(picture.framebuffer_words());
    const size_t palette_words = stored_palette_words(picture, layout);
    std::vector<uint16_t> bitmap, palette;
    const bool raw = picture.storage == storage_raw || picture.storage == storage_raw_headerless;
    const size_t start = reader.position();
    if (raw) {
        std::vector<uint8_t> bytes;
        if (!reader.read_raw(2 * bitmap_words, bytes, error)) return false;
        // Raw bitmap words are already interleaved, unlike coded ones, which go through
        // interleave_planes below.
        bitmap = big_endian_words(bytes);
        picture.section_bytes.push_back(reader.position() - start);
        if (!reader.read_raw(2 * palette_words, bytes, error)) return false;
        palette = big_endian_words(bytes);
    } else {
        if (!reader.check_coded(2 * bitmap_words, 1, error)) return false;
        bitmap = interleave_planes(big_endian_words(reader.decode_coded(2 * bitmap_words, 1)));
        picture.section_bytes.push_back(reader.position() - start);
        if (!reader.check_coded(palette_words, 2, error)) return false;
        palette = big_endian_words(reader.decode_coded(palette_words, 2));
    }
    // The palette's length is what remains after the bitmap's, which is still the last entry here:
    // starting at 6 with ends at 106 and 156, the entries are 100 and 50.
    picture.section_bytes.push_back(reader.position() - start - picture.section_bytes.back());
    if (field == 1 && !raw) {
        if (picture.bitmap_delta) {
            // Both bitmaps are interleaved by now, so equal indexes mean the same plane and group.
            for (size_t i = 0; i < bitmap_words; ++i) bitmap[i] ^= picture.bitmaps[0][i];
        }
        const size_t skipped = static_cast<size_t>(layout.nskips) * 16;
        if (picture.palette_delta) {
            // Field 0's palettes are stored with the skipped entries in front, but this section
            // starts after them. With two skips its first word pairs with entry 32.
            for (size_t i = 0; i < palette_words; ++i) palette[i] ^= picture.palettes[0][skipped + i];
        }
    }
    picture.bitmaps[field] = std::move(bitmap);
    // Padding the front gives each field npalettes * 16 words for every line, so a palette is
    // found from its line number without allowing for skips.
    std::vector<uint16_t> full(static_cast<size_t>(layout.nskips) * 16, 0);  // left out: black
    full.insert(full.end(), palette.begin(), palette.end());
    picture.palettes[field] = std::move(full);
    return true;
}

}  // namespace

namespace {

// Takes the picture by value and fills in that copy, so the caller's own picture is unchanged on
// failure.
std::optional<StoredPicture> read_sections(const std::vector<uint8_t>& file, const PictureLayout& layout,
                                           StoredPicture picture, std::string& error) {
    if (!check_geometry(picture, layout, error)) return std::nullopt;
    if (picture.storage == storage_header_only) {
        error = "the file holds only a header (storage format 4), no picture";
        return std::nullopt;
    }
    const bool coded = picture.storage == storage_compressed || picture.storage == storage_compressed_alt;
    // A set flag means the section is stored in full, so a delta is what a clear flag stands for,
    // and only in coded two-field files.
    picture.bitmap_delta = picture.field_count == 2 && coded && !(picture.flags & flag_full_second_bitmap);
    picture.palette_delta = picture.field_count == 2 && coded && !(picture.flags & flag_full_second_palette);
    // Raw sections have no delta form, so a two-field raw file must have both flags set.
    if (picture.storage == storage_raw && (picture.flags & 0x80) && (picture.flags & 0x03) != 0x03) {
        error = "not a picture file (delta flags on raw sections)";
        return std::nullopt;
    }
    SectionReader reader(file, picture.storage == storage_raw_headerless ? 0 : header_bytes);
    for (int field = 0; field < picture.field_count; ++field) {
        if (!read_field(reader, picture, layout, field, error)) {
            error = format("field %lld: ", field) + error;
            return std::nullopt;
        }
    }
    // The sections must use up the file exactly. This also makes a wrong palette layout show up
    // when it leaves bytes over.
    if (reader.position() != file.size()) {
        error = format("%lld bytes of unknown data after the last section",
                       static_cast<long long>(file.size() - reader.position()));
        return std::nullopt;
    }
    return picture;
}

}  // namespace

std::optional<StoredPicture> read_picture(const std::vector<uint8_t>& file, const PictureLayout& layout,
                                          std::string& error) {
    // Checked first because the length arithmetic further on divides by a line size and converts
    // these numbers to unsigned.
    if (layout.npalettes < 1 || layout.npalettes > 8 || layout.nskips < 0) {
        error = "unusable palette layout";
        return std::nullopt;
    }
    // A file with a header is read as such; a headerless one (storage format
    // 3) is recognised by its length, also when its sixth byte happens to
    // look like the header's mark.
    std::string header_error;
    if (file.size() >= header_bytes && file[5] == header_magic) {
        StoredPicture picture;
        if (read_header(file, picture, header_error)) {
            // A failure here is not final: the message is kept and the file is tried again as
            // headerless.
            if (auto read = read_sections(file, layout, picture, header_error)) return read;
        }
    }
    // A new picture, so nothing from the failed header attempt carries over into this one.
    StoredPicture headerless;
    std::string headerless_error;
    if (infer_headerless(file.size(), layout, headerless, headerless_error)) {
        if (auto read = read_sections(file, layout, headerless, headerless_error)) return read;
    }
    // When the header's mark was present, its own error is reported in preference to the one from
    // the length.
    if (!header_error.empty()) {
        error = header_error;
    } else if (file.size() < header_bytes) {
        error = "file too short for a picture";
    } else {
        error = "not a picture file (no header, and its " + headerless_error + ")";
    }
    return std::nullopt;
}

}  // namespace tsl
