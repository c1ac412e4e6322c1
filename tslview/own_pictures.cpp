#include "tslview/own_pictures.h"

#include <FreeImage.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace tsl {

namespace {

constexpr char mark_key[] = "Software";
constexpr char mark_value[] = "tslview";
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The mark comes before the pixels; nothing past this many chunks is looked at.
constexpr int chunks_looked_at = 64;
constexpr uint32_t longest_mark_chunk = 64;

uint32_t big_endian(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The mark as the image library writes it: a text chunk (tEXt, or iTXt with
// its flags and empty language fields) whose keyword is "Software" and
// whose text is "tslview".
bool is_mark(const std::string& type, const std::string& data) {
    if (type != "tEXt" && type != "iTXt") return false;
    const std::string keyword = std::string(mark_key) + '\0';
    const std::string value = mark_value;
    return data.size() >= keyword.size() + value.size() && data.compare(0, keyword.size(), keyword) == 0 &&
           data.compare(data.size() - value.size(), value.size(), value) == 0 &&
           data.size() <= keyword.size() + value.size() + 4;
}

}  // namespace

void mark_as_ours(FIBITMAP* bitmap) { FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap, mark_key, mark_value); }

bool is_our_picture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char signature[8] = {};
    if (!in.read(reinterpret_cast<char*>(signature), sizeof signature)) return false;
    if (std::memcmp(signature, png_signature, sizeof signature) != 0) return false;
    for (int chunk = 0; chunk < chunks_looked_at; ++chunk) {
        unsigned char head[8] = {};
        if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
        const uint32_t length = big_endian(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT" || type == "IEND") return false;
        if ((type == "tEXt" || type == "iTXt") && length < longest_mark_chunk) {
            std::string data(length, '\0');
            if (!in.read(data.data(), length)) return false;
            if (is_mark(type, data)) return true;
            in.seekg(4, std::ios::cur);  // the check sum
        } else {
            in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
        }
    }
    return false;
}

}  // namespace tsl
