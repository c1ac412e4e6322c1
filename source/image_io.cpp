#include "source/image_io.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "base/file_replace.h"
#include "base/log.h"
#include "source/deferred_decoders.h"
#include "source/half_floats.h"

namespace tsl {

namespace {

// TARGA option that delivers 16- and 32-bit pictures as 24-bit RGB.
constexpr int targa_load_rgb888 = 1;

// Opened and closed under the lock; once open, read without it (a program
// converting on several threads keeps the library open throughout).
std::mutex open_lock;
std::unique_ptr<ImageIO> open_handle;
std::atomic<ImageIO*> open_library{nullptr};

// The library reports through one callback for the whole process, without
// any word of whose call it reports on: a load names its log here for the
// call's length, on its own thread. Elsewhere the messages go to standard output.
thread_local Log* library_messages_to = nullptr;

void print_library_text(const char* text) {
    if (library_messages_to != nullptr) {
        library_messages_to->text(text);
    } else {
        std::fputs(text, stdout);
    }
}

// Library warnings and errors, printed as plain text: a per-cent sign in the
// message (from a file name, say) must not be taken as a format.
void report_library_message(FREE_IMAGE_FORMAT format, const char* message) {
    print_library_text("\n*** ");
    if (format != FIF_UNKNOWN) {
        const char* name = FreeImage_GetFormatFromFIF(format);
        print_library_text(name != nullptr ? name : "");
        print_library_text(" Format\n");
    }
    print_library_text(message != nullptr ? message : "");
    print_library_text(" ***\n");
}

Bitmap load(FREE_IMAGE_FORMAT format, const char* kind, const std::string& path, int flags, Log& log) {
    if (log.verbose()) log.say("loading %s: %s\n", kind, path.c_str());
    library_messages_to = &log;
    Bitmap loaded(FreeImage_Load(format, path.c_str(), flags));
    library_messages_to = nullptr;
    return loaded;
}

}  // namespace

void BitmapRelease::operator()(FIBITMAP* bitmap) const {
    image_io();  // the library is open whenever a bitmap is released
    FreeImage_Unload(bitmap);
}

ImageIO::ImageIO() {
    keep_deferred_decoders();
    keep_half_float_table();
    FreeImage_Initialise(TRUE);
    version_ = FreeImage_GetVersion();
    FreeImage_SetOutputMessage(report_library_message);
}

ImageIO::~ImageIO() {
    FreeImage_DeInitialise();
}

Bitmap ImageIO::load_jpg(const std::string& path, Log& log) const { return load(FIF_JPEG, "jpg", path, 0, log); }

Bitmap ImageIO::load_tga(const std::string& path, Log& log) const {
    return load(FIF_TARGA, "tga", path, targa_load_rgb888, log);
}

Bitmap ImageIO::load_png(const std::string& path, Log& log) const { return load(FIF_PNG, "png", path, 0, log); }

FREE_IMAGE_FORMAT ImageIO::readable_format(const std::string& path) const {
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return FIF_UNKNOWN;
    return format;
}

Bitmap ImageIO::load_format(FREE_IMAGE_FORMAT format, const std::string& path, Log& log) const {
    std::string kind = FreeImage_GetFormatFromFIF(format);
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // TARGA pictures come as 24-bit RGB however they are named, as on the TARGA path.
    return load(format, kind.c_str(), path, format == FIF_TARGA ? targa_load_rgb888 : 0, log);
}

std::optional<PictureSize> ImageIO::header_size(const std::string& path) const {
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) return std::nullopt;
    if (!FreeImage_FIFSupportsNoPixels(format)) {
        std::vector<uint8_t> head(header_bytes_looked_at);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return size_from_header(head, format);
    }
    FIBITMAP* header = FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS);
    if (header == nullptr) return std::nullopt;
    const PictureSize size{FreeImage_GetWidth(header), FreeImage_GetHeight(header)};
    FreeImage_Unload(header);
    return size;
}

std::optional<uint64_t> ImageIO::header_pixel_count(const std::string& path) const {
    const std::optional<PictureSize> size = header_size(path);
    if (!size) return std::nullopt;
    return size->pixels();
}

// Every PNG the system writes is a diagnostic picture, written several times
// a conversion: the fastest deflate level keeps -dg cheap; the pixels are the same.
std::vector<uint8_t> ImageIO::png_bytes(FIBITMAP* bitmap) const {
    std::vector<uint8_t> png;
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (memory == nullptr) return png;
    if (FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_SPEED)) {
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FreeImage_AcquireMemory(memory, &data, &length)) png.assign(data, data + length);
    }
    FreeImage_CloseMemory(memory);
    return png;
}

bool ImageIO::save_png(FIBITMAP* bitmap, const std::string& path, std::string& reason) const {
    const std::vector<uint8_t> png = png_bytes(bitmap);
    if (png.empty()) {
        reason = "the image library could not encode the picture";
        return false;
    }
    return replace_file(path, png.data(), png.size(), reason);
}

bool ImageIO::save_png(FIBITMAP* bitmap, const std::string& path) const {
    std::string ignored;
    return save_png(bitmap, path, ignored);
}

ImageIO& image_io() {
    if (ImageIO* open = open_library.load(std::memory_order_acquire)) return *open;
    const std::lock_guard<std::mutex> hold(open_lock);
    if (!open_handle) {
        open_handle = std::make_unique<ImageIO>();
        open_library.store(open_handle.get(), std::memory_order_release);
    }
    return *open_handle;
}

void close_image_io() {
    const std::lock_guard<std::mutex> hold(open_lock);
    open_library.store(nullptr, std::memory_order_release);
    open_handle.reset();
}

bool image_io_is_open() { return open_library.load(std::memory_order_acquire) != nullptr; }

}  // namespace tsl
