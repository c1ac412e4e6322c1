#include "base/log.h"
#include "source/deep_pixels.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

// The picture at 24 bits per pixel; nothing when the library cannot bring it there.
Bitmap at_24_bits(Bitmap picture) {
    FIBITMAP* source = picture.get();
    if (FreeImage_GetBPP(source) == 24) return picture;
    // Deeper channels are rounded to 8 bits here; the library would drop their low bits.
    return has_deep_pixels(source) ? reduce_to_24_bits(source) : Bitmap(FreeImage_ConvertTo24Bits(source));
}

}  // namespace

DecodedPicture decoded_picture(Bitmap picture) {
    image_io();
    DecodedPicture decoded;
    decoded.width = static_cast<int32_t>(FreeImage_GetWidth(picture.get()));
    decoded.height = static_cast<int32_t>(FreeImage_GetHeight(picture.get()));
    decoded.bits_per_pixel = FreeImage_GetBPP(picture.get());
    Bitmap rgb_bitmap = at_24_bits(std::move(picture));
    if (!rgb_bitmap) return decoded;
    // Read in place: the library keeps its rows bottom up, padded, in its own channel order.
    FIBITMAP* bitmap = rgb_bitmap.get();
    RgbView& view = decoded.rgb;
    view.width = decoded.width;
    view.height = decoded.height;
    view.row_step = -static_cast<ptrdiff_t>(FreeImage_GetPitch(bitmap));
    view.top_row = FreeImage_GetScanLine(bitmap, decoded.height - 1);
    view.pixel_step = 3;
    view.red = FI_RGBA_RED;
    view.green = FI_RGBA_GREEN;
    view.blue = FI_RGBA_BLUE;
    decoded.bytes = size_t{FreeImage_GetPitch(bitmap)} * FreeImage_GetHeight(bitmap);
    decoded.owner = std::shared_ptr<FIBITMAP>(rgb_bitmap.release(), BitmapRelease{});
    return decoded;
}

}  // namespace tsl
