#pragma once
// Owning handle for an image-library bitmap.

#include <FreeImage.h>

#include <memory>

namespace tsl {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const;
};

using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

}  // namespace tsl
