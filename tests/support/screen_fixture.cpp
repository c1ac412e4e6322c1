#include "support/screen_fixture.h"

#include "source/image_io.h"

namespace tsl::test {

std::unique_ptr<TSLImage> make_screen(int width, int height, int fields, int depth, const PixelSource& source,
                                      bool shared_bitmap) {
    std::unique_ptr<TSLImage> image;
    if (fields == 2) {
        image = std::make_unique<TSLImage_std_dual>("memory", width, height, depth, 3, 0);
    } else {
        image = std::make_unique<TSLImage_std_sgl>("memory", width, height, depth, 3, 0, shared_bitmap);
    }
    image_io();
    image->source_bitmap.reset(FreeImage_Allocate(width, height, 24, 0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb rgb = source(x, y);
            RGBQUAD colour{};
            colour.rgbRed = rgb.red;
            colour.rgbGreen = rgb.green;
            colour.rgbBlue = rgb.blue;
            FreeImage_SetPixelColor(image->source_bitmap.get(), static_cast<unsigned>(x),
                                    static_cast<unsigned>(height - 1 - y), &colour);
        }
    }
    return image;
}

}  // namespace tsl::test
