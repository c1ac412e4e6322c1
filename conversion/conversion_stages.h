#pragma once
// The stages every conversion shares once its source is decoded, for the
// entries that start from a picture file or from pixels decoded elsewhere.

#include <functional>
#include <optional>
#include <string>

#include "conversion/conversion_task.h"

namespace tsl {

class Conversion;

// A failure the log has been told of, by the line given.
ConversionResult conversion_failure(Log& log, ConversionError error, const char* line);

// The refusal of a picture of width x height pixels above the settings' size limit, naming its size; or nothing.
std::optional<std::string> size_refusal(uint64_t width, uint64_t height, const ConversionOptions& settings);

// From the decoded source on: what its decoder said, the size limit, the
// framing, the conversion and the picture file.
ConversionResult convert_from_decoded(Conversion& conversion, const DecodedSource& decoded,
                                      const std::string& output_path, FileDestination destination);

// The result of `run`, or for a buffer that could not be had the
// out-of-memory failure naming it.
ConversionResult with_memory_failures(const std::function<ConversionResult()>& run);

}  // namespace tsl
