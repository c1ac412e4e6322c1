#pragma once
// A screen's source picture: loaded by type into its source bitmap, then
// sanitised to 24 bits at the screen's size.

#include <cstdint>

namespace tsl {

struct ConversionOptions;
class Log;
class TSLImage;

// Loads the screen's source_path by type (see load_picture); false when it cannot be read.
bool load_source(TSLImage& screen, int32_t type, Log& log);

// Brings the source bitmap to 24 bits at the screen's size, framed and toned as the settings say.
bool sanitise_source(TSLImage& screen, const ConversionOptions& settings, Log& log);

}  // namespace tsl
