#pragma once
// Small in-memory screens for the tests: a screen image whose source is a
// picture made pixel by pixel, without any file.

#include <functional>
#include <memory>

#include "image/tslimage.h"

namespace tsl::test {

struct Rgb {
    uint8_t red, green, blue;
};

using PixelSource = std::function<Rgb(int x, int y)>;

// A screen of the given size and fields at `depth`, 3 palettes a line and no
// skipped palettes, whose sanitised source holds `source` (y from the top);
// a one-field screen in shared-bitmap mode when `shared_bitmap`.
std::unique_ptr<TSLImage> make_screen(int width, int height, int fields, int depth, const PixelSource& source,
                                      bool shared_bitmap = false);

}  // namespace tsl::test
