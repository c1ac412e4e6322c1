#pragma once
// One conversion task, from its source to the picture file: load, bring to
// the screen's size, convert, format. It reads the settings and writes its
// messages through this thread's bindings (base/settings.h,
// base/messages.h), so that tsl5 prints exactly what it always printed and
// a program running conversions side by side gives each its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class TSLImage;
class MessageSink;
struct ConversionSettings;

// The source type of an input name: 0 JPEG, 1 TARGA, 2 PNG, -(n+1) for test
// card n; `known` is false for a name of no known kind. Prints the test-card line.
int32_t source_type_of(const std::string& source_path, bool& known);

// The screen image the settings ask for, or nothing when it cannot be had.
std::unique_ptr<TSLImage> create_screen_image(const std::string& source_path);

// What a conversion kept in memory: the picture file, and the source as
// the converter saw it (top-down RGB at the screen size).
struct ConvertedPicture {
    std::vector<uint8_t> file;
    std::vector<uint8_t> source_rgb;
};

// Runs one task on the image library, which the caller has opened. The
// file goes to `output_path`, or, with `in_memory`, there instead (the
// messages name `output_path` all the same). True when converted.
bool run_task(const std::string& source_path, const std::string& output_path, ConvertedPicture* in_memory);

// A conversion handed its own settings and sink, on this thread: the
// settings must ask for no diagnostics (they write files in the current
// folder), and the image library must be open. An empty file when the
// task failed or was stopped (the sink has the messages).
ConvertedPicture convert_picture(ConversionSettings& settings, MessageSink& sink, const std::string& source_path,
                                 const std::string& output_name);

}  // namespace tsl
