#pragma once
// The open image library: initialised on demand by whichever code first needs
// it, closed by the driver at the end of every task. Opening and closing are
// silent: the programs that want the library's lines print them. Every picture file the
// system reads or writes goes through here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/bitmap.h"
#include "source/header_sizes.h"

namespace tsl {

class Log;

class ImageIO {
public:
    ImageIO();
    ~ImageIO();
    ImageIO(const ImageIO&) = delete;
    ImageIO& operator=(const ImageIO&) = delete;

    const std::string& version() const { return version_; }

    // The library's warnings while loading go to `log`.
    Bitmap load_jpg(const std::string& path, Log& log) const;
    Bitmap load_tga(const std::string& path, Log& log) const;
    Bitmap load_png(const std::string& path, Log& log) const;
    // Any other format the library reads: found from the file's content,
    // else from its extension; FIF_UNKNOWN when neither names a format the
    // library can read.
    FREE_IMAGE_FORMAT readable_format(const std::string& path) const;
    Bitmap load_format(FREE_IMAGE_FORMAT format, const std::string& path, Log& log) const;
    // The picture's width and height read from its header alone, without
    // decoding it (by the library, or by source/header_sizes.h for the
    // formats it cannot read so); nothing when neither can for the file's
    // format (found from its content).
    std::optional<PictureSize> header_size(const std::string& path) const;
    std::optional<uint64_t> header_pixel_count(const std::string& path) const;
    // The PNG file of a bitmap, in memory; empty when the library fails.
    std::vector<uint8_t> png_bytes(FIBITMAP* bitmap) const;
    // Writes the PNG whole or not at all: on failure the file at `path` is
    // kept as it was and `reason` says why.
    bool save_png(FIBITMAP* bitmap, const std::string& path, std::string& reason) const;
    bool save_png(FIBITMAP* bitmap, const std::string& path) const;

private:
    std::string version_;
};

// The open handle; opens the library first when no handle is open.
ImageIO& image_io();

// Closes and destroys the open handle, if any.
void close_image_io();

// True while a handle is open.
bool image_io_is_open();

}  // namespace tsl
