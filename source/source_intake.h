#pragma once
// A conversion's source picture file: what kind it is, loading it through
// the image library, and the pixels the conversion takes from it.

#include <cstdint>
#include <string>

#include "picture/decoded_picture.h"
#include "source/bitmap.h"

namespace tsl {

class Log;

// 3: any other format the library reads, found from the file itself.
enum SourceType : int32_t { source_jpeg = 0, source_targa = 1, source_png = 2, source_detected = 3 };

// Loads the picture file at `path` by type (0 JPEG, 1 TARGA, 2 PNG, 3 any
// other readable format); nothing when it cannot be read, or for another type.
Bitmap load_picture(const std::string& path, int32_t type, Log& log);

// JPEG, TARGA or PNG when ".jpg", ".tga" or ".png" stands anywhere in the
// lower-cased name (in that order of precedence); -1 otherwise.
int32_t named_file_type(const std::string& path);

// The picture file type a name asks for, as the converter chooses it: the
// named type, else any format the library reads (source_detected); -1 when none.
int32_t picture_file_type(const std::string& path);

// The loaded picture as the conversion takes it: its size and depth as
// loaded, and its pixels brought to 24 bits (deeper channels rounded), top
// down (none when the library cannot bring them there).
DecodedPicture decoded_picture(Bitmap picture);

}  // namespace tsl
