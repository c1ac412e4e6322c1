#pragma once
// The picture files a conversion reads and writes besides its source, through
// the image library.

#include "picture/picture_files.h"

namespace tsl {

const PictureFiles& image_library_files();

}  // namespace tsl
