/*
 * Makes views that borrow pixels, and copies them out in packed red, green, blue order when a
 * picture of its own is needed. The pixels behind a view must outlive it.
 */
#include "picture/rgb_view.h"

namespace tsl {

RgbView view_of(const RgbPicture& picture) {
    RgbView view;
    view.width = picture.width;
    view.height = picture.height;
    // Null makes the view report itself empty.
    view.top_row = picture.pixels.empty() ? nullptr : picture.pixels.data();
    view.row_step = static_cast<ptrdiff_t>(picture.width) * 3;
    return view;
}

RgbView part_of(const RgbView& view, int32_t left, int32_t top, int32_t width, int32_t height) {
    // Starting from a copy keeps the row step, pixel step and channel order.
    RgbView part = view;
    part.width = width;
    part.height = height;
    part.top_row = view.pixel(left, top);
    return part;
}

RgbPicture copy_of(const RgbView& view) {
    RgbPicture picture(view.width, view.height);
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* in = view.pixel(0, y);
        uint8_t* out = picture.at(0, y);
        for (int x = 0; x < view.width; ++x, in += view.pixel_step, out += 3) {
            out[0] = in[view.red];
            out[1] = in[view.green];
            out[2] = in[view.blue];
        }
    }
    return picture;
}

}  // namespace tsl
