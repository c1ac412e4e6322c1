#pragma once
// Filling a screen image's source bitmap: loading a picture file or making a
// built-in test card, then bringing it to 24 bits at the screen size.

#include <cstdint>
#include <string>

#include "source/bitmap.h"

namespace tsl {

class TSLImage;

// 3: any other format the library reads, found from the file itself.
enum SourceType : int32_t { source_jpeg = 0, source_targa = 1, source_png = 2, source_detected = 3 };

// Loads the image's source by type (0 JPEG, 1 TARGA, 2 PNG, 3 any other
// readable format, -(n+1) test card n); false for a type above 3.
bool load_source(TSLImage& image, int32_t type);

// JPEG, TARGA or PNG when ".jpg", ".tga" or ".png" stands anywhere in the
// lower-cased name (in that order of precedence); -1 otherwise.
int32_t named_file_type(const std::string& path);

// The picture file type a name asks for, as the converter chooses it: the
// named type, else any format the library reads (source_detected); -1 when none.
int32_t picture_file_type(const std::string& path);

// Brings the source bitmap to 24 bits per pixel at xsize x ysize.
bool sanitise_source(TSLImage& image);

// Saves the sanitised source as a PNG.
bool write_reference_png(TSLImage& image, const std::string& path);

// A 320 x 200 24-bit test card: 0 plain ramp, 1 quantised ramp, 2 noise;
// any other number prints a warning and makes the plain ramp.
Bitmap make_test_card(const TSLImage& image, int32_t card);

}  // namespace tsl
