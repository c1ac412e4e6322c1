#include "support/screen_fixture.h"


namespace tsl::test {

std::unique_ptr<TSLImage> make_screen(int width, int height, int fields, int depth, const PixelSource& source,
                                      bool shared_bitmap) {
    std::unique_ptr<TSLImage> image;
    if (fields == 2) {
        image = std::make_unique<TSLImage_std_dual>("memory", width, height, depth, 3, 0);
    } else {
        image = std::make_unique<TSLImage_std_sgl>("memory", width, height, depth, 3, 0, shared_bitmap);
    }
    image->source_picture = RgbPicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb rgb = source(x, y);
            image->source_picture.set(x, y, rgb.red, rgb.green, rgb.blue);
        }
    }
    return image;
}

}  // namespace tsl::test
