#pragma once
// A conversion's source picture: loading a picture file or making a
// built-in test card, then bringing it to 24 bits at the screen size.

#include <cstdint>
#include <string>

#include "source/bitmap.h"

namespace tsl {

struct Framing;
class Log;

// What a test card is made for: the screen's native depth and field count.
struct CardGeometry {
    int depth;
    int field_count;
};

// 3: any other format the library reads, found from the file itself.
enum SourceType : int32_t { source_jpeg = 0, source_targa = 1, source_png = 2, source_detected = 3 };

// Loads the picture at `path` by type (0 JPEG, 1 TARGA, 2 PNG, 3 any other
// readable format, -(n+1) test card n, made for `card`); nothing when it
// cannot be read, or for a type above 3.
Bitmap load_picture(const std::string& path, int32_t type, const CardGeometry& card, Log& log);

// JPEG, TARGA or PNG when ".jpg", ".tga" or ".png" stands anywhere in the
// lower-cased name (in that order of precedence); -1 otherwise.
int32_t named_file_type(const std::string& path);

// The picture file type a name asks for, as the converter chooses it: the
// named type, else any format the library reads (source_detected); -1 when none.
int32_t picture_file_type(const std::string& path);

// Brings the picture to 24 bits per pixel, crops and tones it as `framing`
// says, and brings it to xsize x ysize as its fit mode says.
bool sanitise_picture(Bitmap& picture, int32_t xsize, int32_t ysize, const Framing& framing, Log& log);

// Saves the sanitised source as a PNG.
bool write_reference_png(FIBITMAP* picture, const std::string& path);

// A 320 x 200 24-bit test card: 0 plain ramp, 1 quantised ramp, 2 noise;
// any other number prints a warning and makes the plain ramp.
Bitmap make_test_card(int32_t card, int depth, int field_count, Log& log);

}  // namespace tsl
