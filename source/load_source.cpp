#include <cctype>
#include <cstdio>

#include "base/log.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

int32_t named_file_type(const std::string& path) {
    std::string name = path;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find(".jpg") != std::string::npos) return source_jpeg;
    if (name.find(".tga") != std::string::npos) return source_targa;
    if (name.find(".png") != std::string::npos) return source_png;
    return -1;
}

int32_t picture_file_type(const std::string& path) {
    const int32_t named = named_file_type(path);
    if (named >= 0) return named;
    return image_io().readable_format(path) != FIF_UNKNOWN ? source_detected : -1;
}

Bitmap load_picture(const std::string& path, int32_t type, Log& log) {
    if (type < 0 || type > source_detected) {
        log.say("error - unknown image type (%d)\n", type);
        return Bitmap();
    }
    ImageIO& io = image_io();
    Bitmap bitmap;
    switch (type) {
        case source_jpeg: bitmap = io.load_jpg(path, log); break;
        case source_targa: bitmap = io.load_tga(path, log); break;
        case source_png: bitmap = io.load_png(path, log); break;
        case source_detected: {
            const FREE_IMAGE_FORMAT format = io.readable_format(path);
            if (format != FIF_UNKNOWN) bitmap = io.load_format(format, path, log);
            break;
        }
        default: break;
    }
    return bitmap;
}

}  // namespace tsl
