#pragma once
// The picture file of a finished screen: formatted in memory in the storage
// format asked for, its compressed sections verified, then written whole.

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace tsl
