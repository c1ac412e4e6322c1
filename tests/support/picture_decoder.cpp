#include "support/picture_decoder.h"

namespace tsl::test {

std::optional<std::vector<uint8_t>> decode_section(const std::vector<uint8_t>& file, size_t& pos, int unit_size) {
    auto need = [&](size_t n) { return pos + n <= file.size(); };
    if (!need(2)) return std::nullopt;
    const unsigned codes = file[pos] << 8 | file[pos + 1];
    pos += 2;
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < codes; ++i) {
        if (!need(1)) return std::nullopt;
        const uint8_t form = file[pos++];
        size_t count = 0;
        bool run = false;
        if (form <= 1) {
            if (!need(2)) return std::nullopt;
            count = size_t{file[pos]} << 8 | file[pos + 1];
            pos += 2;
            run = form == 0;
        } else if (form < 0x80) {
            count = form;
            run = true;
        } else {
            count = 256 - form;
        }
        const size_t body = run ? unit_size : count * unit_size;
        if (!need(body)) return std::nullopt;
        for (size_t k = 0; k < count; ++k) {
            const size_t at = pos + (run ? 0 : k * unit_size);
            out.insert(out.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + unit_size));
        }
        pos += body;
    }
    return out;
}

namespace {

std::vector<uint16_t> words_of(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return words;
}

// Bitmap sections hold the planes one after another; back to interleaved groups.
std::vector<uint16_t> interleave(const std::vector<uint16_t>& planar) {
    const size_t groups = planar.size() / 4;
    std::vector<uint16_t> words(planar.size());
    for (size_t p = 0; p < 4; ++p) {
        for (size_t g = 0; g < groups; ++g) words[g * 4 + p] = planar[p * groups + g];
    }
    return words;
}

std::optional<std::vector<uint16_t>> read_raw(const std::vector<uint8_t>& file, size_t& pos, size_t words) {
    if (pos + 2 * words > file.size()) return std::nullopt;
    std::vector<uint8_t> bytes(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos + 2 * words));
    pos += 2 * words;
    return words_of(bytes);
}

}  // namespace

std::optional<DecodedPicture> decode_picture(const std::vector<uint8_t>& file, size_t palette_words) {
    if (file.size() < 6 || file[5] != 0xC1) return std::nullopt;
    DecodedPicture picture;
    picture.width = file[0] << 8 | file[1];
    picture.height = file[2] << 8 | file[3];
    picture.flags = file[4];
    const int storage = (picture.flags >> 2) & 7;
    const int fields = (picture.flags & 0x80) ? 2 : 1;
    const size_t bitmap_words = static_cast<size_t>(picture.height) * (picture.width / 16) * 4;
    size_t pos = 6;
    for (int f = 0; f < fields; ++f) {
        std::optional<std::vector<uint16_t>> bitmap, palette;
        if (storage == 2) {
            bitmap = read_raw(file, pos, bitmap_words);
            palette = read_raw(file, pos, palette_words);
        } else {
            const auto bitmap_bytes = decode_section(file, pos, 1);
            const auto palette_bytes = decode_section(file, pos, 2);
            if (bitmap_bytes) bitmap = interleave(words_of(*bitmap_bytes));
            if (palette_bytes) palette = words_of(*palette_bytes);
        }
        if (!bitmap || !palette || bitmap->size() != bitmap_words || palette->size() != palette_words) {
            return std::nullopt;
        }
        if (f == 1 && storage != 2) {
            if (!(picture.flags & 0x01)) {
                for (size_t i = 0; i < bitmap_words; ++i) (*bitmap)[i] ^= picture.bitmaps[0][i];
            }
            if (!(picture.flags & 0x02)) {
                for (size_t i = 0; i < palette_words; ++i) (*palette)[i] ^= picture.palettes[0][i];
            }
        }
        picture.bitmaps.push_back(*bitmap);
        picture.palettes.push_back(*palette);
    }
    if (pos != file.size()) return std::nullopt;
    return picture;
}

}  // namespace tsl::test
