#pragma once
// One conversion, from its source to the picture file: load, bring to the
// screen's size, convert, format. Everything it reads comes in through its
// parameters and everything it says goes to the log it is handed, so that
// conversions with different settings can run side by side in one process;
// a failure comes back as a value, and the process goes on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

class TSLImage;
class Log;
struct ConversionOptions;

enum class ConversionError {
    none,
    bad_input,      // the source cannot be read or named, or its crop does not fit
    cannot_write,   // the picture file or a diagnostic picture could not be written, or the
                    // picture file would be written over the source
    out_of_memory,  // a buffer could not be had
    stopped,        // the log asked the conversion to stop
};

// What a conversion gives back: when kept in memory, the picture file, the
// source as the converter saw it and each field as the machine shows it
// (top-down RGB at the screen size); or the error and its one-line message.
struct ConversionResult {
    ConversionError error = ConversionError::none;
    // The line the log was given for the failure ("error reading source
    // image!"), or for a buffer that could not be had the line a program
    // prints for it ("error - could not allocate memory for framebuffer!"),
    // which the log was not given.
    std::string message;
    std::vector<uint8_t> file;
    std::vector<uint8_t> source_rgb;
    // Read back from the file as a viewer reads it (none for a file of the header alone).
    std::vector<std::vector<uint8_t>> shown_fields;

    bool ok() const { return error == ConversionError::none; }
};

// Where the picture file goes.
enum class FileDestination { to_path, in_memory };

// The source type of an input name: 0 JPEG, 1 TARGA, 2 PNG, -(n+1) for test
// card n; `known` is false for a name of no known kind. Says the test-card line.
int32_t source_type_of(const std::string& source_path, bool& known, Log& log);

// The screen image the settings ask for (throws AllocationFailure when it cannot be had).
std::unique_ptr<TSLImage> create_screen_image(const ConversionOptions& settings, const std::string& source_path);

// A picture file decoded once, for a program that converts it again and
// again with other settings (the studio): the bitmap as the conversion loads
// it, and what the image library said while it decoded it.
struct DecodedSource;

// Decodes the picture file at `source_path` as a conversion would; nothing
// when it is a test card, or cannot be read.
std::shared_ptr<const DecodedSource> decode_source(const std::string& source_path);

// The bytes a decoded source takes.
size_t decoded_source_bytes(const DecodedSource& decoded);

// Runs one conversion of `source_path` (a picture file or a test card's
// name); with `decoded`, the picture that file decodes to is taken from it
// instead of being decoded again (the same bytes, the same messages). The file goes to `output_path`, or stays in the result (the
// messages name `output_path` all the same). Diagnostics, when the settings
// ask for them, write their pictures in the current folder. Opens the image
// library when it is not open, and leaves it open.
ConversionResult convert_picture(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                 const std::string& output_path, FileDestination destination,
                                 const DecodedSource* decoded = nullptr);

}  // namespace tsl
