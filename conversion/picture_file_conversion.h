#pragma once
// Conversions whose source is a picture file the image library decodes, or
// a built-in test card, named on a command line.

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/conversion_task.h"

namespace tsl {

// The source type of an input name: 0 JPEG, 1 TARGA, 2 PNG, -(n+1) for test
// card n; `known` is false for a name of no known kind. Says the test-card line.
int32_t source_type_of(const std::string& source_path, bool& known, Log& log);

// Decodes the picture file at `source_path` as a conversion would, and keeps
// what the image library said while it decoded it; nothing when it is a
// test card, or cannot be read.
std::shared_ptr<const DecodedSource> decode_source(const std::string& source_path);

// The screen's source: the picture file it names read by type (see
// source_type_of), or the test card, framed as the settings say; false when
// it cannot be read (the log says why).
bool load_screen_source(TSLImage& screen, int32_t type, const ConversionOptions& settings, Log& log);

// Runs one conversion of `source_path` (a picture file or a test card's
// name); with `decoded`, the picture that file decodes to is taken from it
// instead of being decoded again (the same bytes, the same messages). The
// file goes to `output_path`, or stays in the result (the messages name
// `output_path` all the same). Diagnostics, when the settings ask for them,
// write their pictures in the current folder. Opens the image library when
// it is not open, and leaves it open.
ConversionResult convert_picture(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                 const std::string& output_path, FileDestination destination,
                                 const DecodedSource* decoded = nullptr);

}  // namespace tsl
