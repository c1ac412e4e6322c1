#pragma once
// OpenEXR, JPEG XR and camera RAW pictures are decoded by the image library's
// shared build, loaded on first use, when the library itself is linked in
// statically (see the .cpp).

namespace tsl {

// Does nothing; calling it makes sure the registrations that replace the
// library's own are linked into the program ahead of the library.
void keep_deferred_decoders();

}  // namespace tsl
