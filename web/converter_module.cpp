// tsl5 for a browser: the converter as a WebAssembly module. The page
// decodes a picture into RGB and hands it in with tsl5's own command-line
// arguments; the module frames, converts and formats it exactly as tsl5
// does a picture file it decoded to the same pixels, and keeps the result
// until the next call. Nothing here reads or writes a file, keeps settings
// between calls, or ends the process.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/tsl5_options.h"
#include "base/log.h"
#include "base/settings.h"
#include "conversion/conversion_task.h"
#include "picture/picture_files.h"
#include "web/module_support.h"

namespace {

using tsl::web::ModuleLog;

// What the last call gave.
struct LastResult {
    std::string text;              // the options' JSON, or the conversion's message
    std::string said;              // everything the conversion said
    std::string output_name;
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> shown_fields;
};

LastResult& last() {
    static LastResult result;
    return result;
}

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text == nullptr ? "" : text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" {

// Every option of tsl5 as JSON, as tsl5 --options-json prints it.
EMSCRIPTEN_KEEPALIVE const char* tsl5_options_json() {
    last().text = tsl::options_json();
    return last().text.c_str();
}

// Converts `width` x `height` pixels named `name` with tsl5's arguments (one
// a line): top-down rows of red, green and blue bytes, with a fourth byte a
// pixel that is passed over when `channels` is 4 (a canvas's RGBA). 0 when
// converted: the file, its name and each field as shown are kept; else 1,
// and tsl5_text() says why.
EMSCRIPTEN_KEEPALIVE int tsl5_convert(const char* arguments, const char* name, const uint8_t* pixels, int width,
                                      int height, int channels) {
    last() = LastResult{};
    tsl::ConversionSettings settings;
    ModuleLog log(tsl::Verbosity{true, false});
    if (const auto refused = tsl::web::settings_for_one_picture(lines_of(arguments), name, settings, log)) {
        last().text = *refused;
        last().said = log.messages();
        return 1;
    }
    log.set_verbosity(tsl::Verbosity{settings.quiet, settings.verbose});
    if (width <= 0 || height <= 0 || pixels == nullptr || (channels != 3 && channels != 4)) {
        last().text = "error reading source image!";
        return 1;
    }
    const auto decoded = tsl::decoded_source_of(tsl::web::pixels_in_place(pixels, width, height, channels));
    const tsl::ConversionTask& task = settings.tasks.front();
    tsl::ConversionResult result =
        tsl::convert_decoded(settings, log, task.source_path, *decoded, task.output_path,
                             tsl::FileDestination::in_memory, tsl::no_picture_files());
    last().said = log.messages();
    if (!result.ok()) {
        last().text = result.message;
        return 1;
    }
    last().output_name = task.output_path;
    last().file = std::move(result.file);
    last().shown_fields = std::move(result.shown_fields);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* tsl5_text() { return last().text.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tsl5_said() { return last().said.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tsl5_output_name() { return last().output_name.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* tsl5_file() { return last().file.data(); }
EMSCRIPTEN_KEEPALIVE int tsl5_file_size() { return static_cast<int>(last().file.size()); }
EMSCRIPTEN_KEEPALIVE int tsl5_field_count() { return static_cast<int>(last().shown_fields.size()); }
// Field `field` as the machine shows it: top-down RGB at the screen's size.
EMSCRIPTEN_KEEPALIVE const uint8_t* tsl5_shown_field(int field) {
    return field >= 0 && field < tsl5_field_count() ? last().shown_fields[static_cast<size_t>(field)].data() : nullptr;
}

}  // extern "C"
