#include "source/image_library_files.h"

#include "source/image_io.h"
#include "source/rgb_rows.h"

namespace tsl {

namespace {

class ImageLibraryFiles : public PictureFiles {
public:
    bool save_png(const RgbPicture& picture, const std::string& path) const override {
        if (picture.empty()) return false;
        ImageIO& io = image_io();
        const Bitmap bitmap(bitmap_from_rgb_top_down(picture.pixels.data(), picture.width, picture.height));
        return bitmap && io.save_png(bitmap.get(), path);
    }

    bool read_mask(const std::string& path, int width, int height, uint8_t* mask, Log& log) const override {
        Bitmap picture = image_io().load_png(path, log);
        if (!picture) return false;
        if (static_cast<int>(FreeImage_GetWidth(picture.get())) != width ||
            static_cast<int>(FreeImage_GetHeight(picture.get())) != height) {
            picture.reset(FreeImage_Rescale(picture.get(), width, height, FILTER_BILINEAR));
            if (!picture) return false;
        }
        for (int y = 0; y < height; ++y) {
            const unsigned row = static_cast<unsigned>(height - 1 - y);
            for (int x = 0; x < width; ++x) {
                RGBQUAD colour{};
                if (!FreeImage_GetPixelColor(picture.get(), static_cast<unsigned>(x), row, &colour)) return false;
                mask[static_cast<size_t>(y) * width + x] = colour.rgbRed;
            }
        }
        return true;
    }
};

}  // namespace

const PictureFiles& image_library_files() {
    static const ImageLibraryFiles files;
    return files;
}

}  // namespace tsl
