#pragma once
// The picture file of a finished screen: formatted in memory in the storage
// format asked for, its compressed sections verified, then written whole.

#include <cstdint>
#include <string>
#include <vector>

#include "base/conversion_kinds.h"

namespace tsl {

class Log;
class TSLImage;

// Formats `image` (its packed bitplanes and STE palettes) in `storage`
// format, with two palettes for a one-field screen when `shared_bitmap`,
// and writes it to `path` or, with `file_in_memory`, there (the messages
// name `path` all the same). False, with its message said, when it could
// not be formatted or written.
bool write_picture(TSLImage& image, int32_t storage, bool shared_bitmap, const std::string& path,
                   std::vector<uint8_t>* file_in_memory, Log& log);

// Writes a one-field 320 x 200 screen of ST colours as a Spectrum 512 file
// (`kind` spu or spc), read back and checked before it is written, as above.
bool write_spectrum_picture(const TSLImage& image, PictureContainer kind, const std::string& path,
                            std::vector<uint8_t>* file_in_memory, Log& log);

}  // namespace tsl
