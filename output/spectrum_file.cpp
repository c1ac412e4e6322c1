#include "output/spectrum_file.h"

#include <algorithm>

namespace tsl {

namespace {

constexpr int screen_lines = 200;
constexpr int line_words = 80;               // 20 groups of 4 plane words
constexpr int line_palette_words = 48;       // three palettes of 16
constexpr int stored_lines = screen_lines - 1;
constexpr int plane_line_bytes = 40;         // one plane of one line
// 199 * 40 = 7960 bytes; the four planes together make 31840.
constexpr size_t plane_bytes = size_t{stored_lines} * plane_line_bytes;
constexpr int planes = 4;
constexpr size_t spc_header_bytes = 12;
constexpr int spc_stored_colours = 15;       // colours 0 to 14; 15 is black
// A literal's control byte is its count less 1, from 0 to 127, which allows 128 bytes at most.
constexpr int longest_literal = 128;
// A repeat's control byte is 2 less its count, and the lowest signed byte, -128, stands for 130.
constexpr int longest_repeat = 130;

void put_word(std::vector<uint8_t>& out, uint16_t word) {
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
}

void put_long(std::vector<uint8_t>& out, uint32_t value) {
    put_word(out, static_cast<uint16_t>(value >> 16));
    put_word(out, static_cast<uint16_t>(value));
}

// Reads two bytes without a bounds check; the caller must know that both at and at + 1 exist.
uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

uint32_t long_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{word_at(bytes, at)} << 16 | word_at(bytes, at + 2);
}

// One plane of lines 1 to 199 as bytes, word by word, the high byte first.
std::vector<uint8_t> plane_of(const uint16_t* bitmap, int plane) {
    std::vector<uint8_t> bytes;
    bytes.reserve(plane_bytes);
    for (size_t group = line_words / planes; group < size_t{screen_lines} * line_words / planes; ++group) {
        put_word(bytes, bitmap[group * planes + static_cast<size_t>(plane)]);
    }
    return bytes;
}

std::vector<uint8_t> spu_bytes(const uint16_t* bitmap, const uint16_t* palettes) {
    std::vector<uint8_t> out(size_t{line_words} * 2, 0);  // line 0, blank
    out.reserve(spu_file_bytes);
    for (size_t i = line_words; i < size_t{screen_lines} * line_words; ++i) put_word(out, bitmap[i]);
    for (size_t i = line_palette_words; i < size_t{screen_lines} * line_palette_words; ++i) put_word(out, palettes[i]);
    return out;
}

// Each palette of lines 1 to 199: the mask of its colours other than black
// (bits 0 to 14), then those colours.
std::vector<uint8_t> spc_colours(const uint16_t* palettes) {
    std::vector<uint8_t> out;
    for (size_t line = 1; line < screen_lines; ++line) {
        for (size_t palette = 0; palette < 3; ++palette) {
            const uint16_t* colours = palettes + line * line_palette_words + palette * 16;
            uint16_t mask = 0;
            for (int c = 0; c < spc_stored_colours; ++c) {
                // A palette whose one colour other than black is colour 1, at 0x777, gives the
                // mask 0002 and the word 0777, four bytes in all. An all-black palette takes just
                // the two bytes of its mask.
                if (colours[c] != 0) mask = static_cast<uint16_t>(mask | 1u << c);
            }
            put_word(out, mask);
            for (int c = 0; c < spc_stored_colours; ++c) {
                if (colours[c] != 0) put_word(out, colours[c]);
            }
        }
    }
    return out;
}

// Each plane is coded by itself, so no run crosses from one plane into the next. The lengths in
// the header are known only once both parts are built, which is why the parts come before it here.
std::vector<uint8_t> spc_bytes(const uint16_t* bitmap, const uint16_t* palettes) {
    std::vector<uint8_t> runs;
    for (int plane = 0; plane < planes; ++plane) {
        const std::vector<uint8_t> plane_runs = spectrum_runs(plane_of(bitmap, plane));
        runs.insert(runs.end(), plane_runs.begin(), plane_runs.end());
    }
    // The added byte counts in the bitmap length written below, so the reader still finds the
    // start of the colours by adding that length to the header's.
    if (runs.size() % 2 != 0) runs.push_back(0);  // the colours start on a word
    const std::vector<uint8_t> colours = spc_colours(palettes);
    std::vector<uint8_t> out = {'S', 'P', 0, 0};
    put_long(out, static_cast<uint32_t>(runs.size()));
    put_long(out, static_cast<uint32_t>(colours.size()));
    out.insert(out.end(), runs.begin(), runs.end());
    out.insert(out.end(), colours.begin(), colours.end());
    return out;
}

StoredPicture blank_screen(PictureContainer kind) {
    StoredPicture picture;
    picture.width = 320;
    picture.height = screen_lines;
    picture.field_count = 1;
    picture.container = kind;
    picture.bitmaps[0].assign(size_t{screen_lines} * line_words, 0);
    picture.palettes[0].assign(size_t{screen_lines} * line_palette_words, 0);
    return picture;
}

std::optional<StoredPicture> read_spu(const std::vector<uint8_t>& file, std::string& error) {
    // The exact length is the one test of this form, and it also keeps the reads below within the
    // file.
    if (file.size() != spu_file_bytes) {
        error = "not a Spectrum 512 .SPU file: it has " + std::to_string(file.size()) + " bytes, not " +
                std::to_string(spu_file_bytes);
        return std::nullopt;
    }
    StoredPicture picture = blank_screen(PictureContainer::spu);
    for (size_t i = line_words; i < picture.bitmaps[0].size(); ++i) picture.bitmaps[0][i] = word_at(file, 2 * i);
    for (size_t i = line_palette_words; i < picture.palettes[0].size(); ++i) {
        picture.palettes[0][i] = word_at(file, spectrum_screen_bytes + 2 * (i - line_palette_words));
    }
    picture.section_bytes = {spectrum_screen_bytes, 2 * spectrum_palette_words};
    return picture;
}

// The bitmap's runs from `at` to `end`, into the planes of lines 1 to 199.
bool unpack_planes(const std::vector<uint8_t>& file, size_t at, size_t end, StoredPicture& picture,
                   std::string& error) {
    std::vector<uint8_t> bytes;
    bytes.reserve(plane_bytes * planes);
    // Stops when the four planes are full, not at `end`, so a padding byte after the last run is
    // passed over.
    while (bytes.size() < plane_bytes * planes) {
        if (at >= end) {
            error = "damaged .SPC file: the bitmap ends early";
            return false;
        }
        // The byte is read as signed: 0 to 127 announce 1 to 128 literal bytes, -1 to -128
        // announce 3 to 130 copies of the next byte. FE is -2 and so gives 4 copies.
        const auto control = static_cast<int8_t>(file[at++]);
        const size_t count = control >= 0 ? size_t(control) + 1 : size_t(2 - control);
        // Tested before anything is appended, so the loop can end only with exactly 31840 bytes.
        if (bytes.size() + count > plane_bytes * planes) {
            error = "damaged .SPC file: a run of the bitmap goes past the screen's end";
            return false;
        }
        // A literal needs all its bytes before `end`, a repeat just one.
        if ((control >= 0 ? at + count : at + 1) > end) {
            error = "damaged .SPC file: the bitmap ends early";
            return false;
        }
        if (control >= 0) {
            bytes.insert(bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                         file.begin() + static_cast<std::ptrdiff_t>(at + count));
            at += count;
        } else {
            bytes.insert(bytes.end(), count, file[at++]);
        }
    }
    for (size_t plane = 0; plane < planes; ++plane) {
        for (size_t word = 0; word < plane_bytes / 2; ++word) {
            const size_t from = plane * plane_bytes + 2 * word;
            picture.bitmaps[0][(word + line_words / planes) * planes + plane] =
                static_cast<uint16_t>(bytes[from] << 8 | bytes[from + 1]);
        }
    }
    return true;
}

// How many colours follow depends on each mask, so the size cannot be checked once in advance:
// every mask and every colour is tested against the file's end before it is read.
bool unpack_colours(const std::vector<uint8_t>& file, size_t at, StoredPicture& picture, std::string& error) {
    for (size_t line = 1; line < screen_lines; ++line) {
        for (size_t palette = 0; palette < 3; ++palette) {
            if (at + 2 > file.size()) {
                error = "damaged .SPC file: the palettes end early";
                return false;
            }
            const uint16_t mask = word_at(file, at);
            at += 2;
            uint16_t* colours = picture.palettes[0].data() + line * line_palette_words + palette * 16;
            for (int c = 0; c < spc_stored_colours; ++c) {
                // Colours without a bit take no space in the file. Bit 15 is not looked at, and
                // colour 15 stays black.
                if ((mask >> c & 1) == 0) continue;
                if (at + 2 > file.size()) {
                    error = "damaged .SPC file: the palettes end early";
                    return false;
                }
                colours[c] = word_at(file, at);
                at += 2;
            }
        }
    }
    return true;
}

std::optional<StoredPicture> read_spc(const std::vector<uint8_t>& file, std::string& error) {
    if (file.size() < spc_header_bytes || file[0] != 'S' || file[1] != 'P') {
        error = "not a Spectrum 512 .SPC file: it does not begin with \"SP\"";
        return std::nullopt;
    }
    const uint32_t bitmap_length = long_at(file, 4);
    // The size test above guarantees 12 bytes, so this subtraction cannot wrap. Passing it puts
    // the start of the colours inside the file or right at its end, as unpack_planes requires of
    // its `end`.
    if (bitmap_length > file.size() - spc_header_bytes) {
        error = "damaged .SPC file: its bitmap of " + std::to_string(bitmap_length) + " bytes is longer than the file";
        return std::nullopt;
    }
    StoredPicture picture = blank_screen(PictureContainer::spc);
    const size_t colours_at = spc_header_bytes + bitmap_length;
    if (!unpack_planes(file, spc_header_bytes, colours_at, picture, error)) return std::nullopt;
    if (!unpack_colours(file, colours_at, picture, error)) return std::nullopt;
    picture.section_bytes = {bitmap_length, file.size() - colours_at};
    return picture;
}

}  // namespace

// Looks for runs of three or more equal bytes and leaves all else pending as literals from
// `literal_from` on. For 05 05 05 05 07 the run of 4 becomes FE 05 and the last byte 00 07. An
// empty input gives an empty result.
std::vector<uint8_t> spectrum_runs(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    size_t literal_from = 0;
    const auto flush_literal = [&](size_t to) {
        while (literal_from < to) {
            // Longer stretches are split: 200 pending bytes become 7F with 128 bytes, then 47 with
            // the other 72.
            const size_t count = std::min<size_t>(to - literal_from, longest_literal);
            out.push_back(static_cast<uint8_t>(count - 1));
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(literal_from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(literal_from + count));
            literal_from += count;
        }
    };
    size_t at = 0;
    while (at < bytes.size()) {
        size_t run = 1;
        while (at + run < bytes.size() && run < longest_repeat && bytes[at + run] == bytes[at]) ++run;
        // A pair would take two bytes as a run as well, so it stays in the literal, and the search
        // moves on by a single byte.
        if (run < 3) {
            ++at;
            continue;
        }
        // The literals before the run must be written first to keep the order of the bytes.
        flush_literal(at);
        // A run of 130 gives -128, stored as 80. Of 132 equal bytes, the last two are left over
        // and become literals.
        out.push_back(static_cast<uint8_t>(2 - static_cast<int>(run)));
        out.push_back(bytes[at]);
        at += run;
        literal_from = at;
    }
    // Writes the literals after the last run, if there are any.
    flush_literal(at);
    return out;
}

// Looks at the last four characters alone, a dot and three letters in either case. Names that are
// shorter or end otherwise count as the converter's own format. Just A to Z are lowered, so the
// locale plays no part.
PictureContainer container_of_file_name(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return PictureContainer::tsl;
    std::string extension = path.substr(path.size() - 3);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "spu") return PictureContainer::spu;
    if (extension == "spc") return PictureContainer::spc;
    return PictureContainer::tsl;
}

// Any kind other than spc is built as spu, so the caller must have ruled out the converter's own
// format; read_spectrum_file chooses in the same way.
std::vector<uint8_t> spectrum_file_bytes(PictureContainer kind, const uint16_t* bitmap, const uint16_t* palettes) {
    return kind == PictureContainer::spc ? spc_bytes(bitmap, palettes) : spu_bytes(bitmap, palettes);
}

std::optional<StoredPicture> read_spectrum_file(const std::vector<uint8_t>& file, PictureContainer kind,
                                                std::string& error) {
    return kind == PictureContainer::spc ? read_spc(file, error) : read_spu(file, error);
}

}  // namespace tsl
