#pragma once
// One conversion, from its decoded source to the picture file: bring it to
// the screen's size, convert, format. Everything it reads comes in through its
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
class PictureFiles;
struct ConversionOptions;
struct DecodedPicture;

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

// The screen image the settings ask for (throws AllocationFailure when it cannot be had).
std::unique_ptr<TSLImage> create_screen_image(const ConversionOptions& settings, const std::string& source_path);

// A picture decoded once, for converting again and again with other
// settings (conversion/decoded_source.h).
struct DecodedSource;

// A picture some other decoder gave (a browser's), for convert_decoded;
// what the decoder said, if anything, goes in `messages`.
std::shared_ptr<const DecodedSource> decoded_source_of(DecodedPicture picture, std::string messages = {});

// The bytes a decoded source takes.
size_t decoded_source_bytes(const DecodedSource& decoded);

// Runs one conversion of a decoded picture, named `source_name` in the
// messages: what its decoder said is said again, then it is framed, converted
// and formatted as a picture file read from that name would be. The file
// goes to `output_path`, or stays in the result (the messages name
// `output_path` all the same). The diagnostic pictures and a user's
// perception mask go through `files`.
ConversionResult convert_decoded(const ConversionOptions& settings, Log& log, const std::string& source_name,
                                 const DecodedSource& decoded, const std::string& output_path,
                                 FileDestination destination, const PictureFiles& files);

}  // namespace tsl
