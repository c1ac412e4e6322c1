#pragma once
// The picture files a conversion reads and writes besides its source: the
// diagnostic pictures, and a user's perception mask. The programs hand in
// the image library's; a build without one hands in none, and a conversion
// that asks for such a file goes on without it.

#include <cstdint>
#include <string>

#include "picture/rgb_picture.h"

namespace tsl {

class Log;

class PictureFiles {
public:
    virtual ~PictureFiles() = default;
    // Writes the picture as a PNG file, whole or not at all; false when it cannot.
    virtual bool save_png(const RgbPicture& picture, const std::string& path) const = 0;
    // A user's perception mask: the red channel of the PNG at `path`, brought
    // to width x height, top-down into `mask`; false when it cannot be read.
    // The reader's warnings go to `log`.
    virtual bool read_mask(const std::string& path, int width, int height, uint8_t* mask, Log& log) const = 0;
};

// No picture files: every save and every read fails.
const PictureFiles& no_picture_files();

}  // namespace tsl
