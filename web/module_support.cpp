/*
 * Bridges the page and the converter: argument lines become settings through tsl5's own
 * command-line parser, the page's pixels are described without being copied, and progress is
 * passed to JavaScript.
 */
#include "web/module_support.h"

#include <emscripten/emscripten.h>

#include "app/command_line.h"
#include "studio/conversion_reply.h"

namespace tsl::web {

namespace {

// The page may leave onProgress unset, so it is tested before the call.
EM_JS(void, report_progress, (double fraction), {
    if (Module.onProgress) Module.onProgress(fraction);
});

}  // namespace

void ModuleLog::progress(double fraction) { report_progress(fraction); }

std::optional<std::string> settings_for_one_picture(const std::vector<std::string>& arguments, const std::string& name,
                                                    ConversionSettings& settings, ModuleLog& log) {
    // The parser gets a usual argument vector, with the program's name first and the picture's
    // name last.
    std::vector<std::string> argv_text = {"tsl5"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    argv_text.push_back(name);
    std::vector<const char*> argv;
    // These pointers refer to the strings in argv_text, which must not change or go away until
    // parsing is over.
    for (const std::string& text : argv_text) argv.push_back(text.c_str());
    if (const ParseOutcome stop = parse_arguments(static_cast<int>(argv.size()), argv.data(), settings, log)) {
        // the stop's message, or else the parser's last line of error
        std::string message = stop->message.empty() ? studio::error_line(log.messages()) : stop->message;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return message;
    }
    // Exactly one task has to remain, as tsl5_convert takes the first without looking.
    if (settings.tasks.size() != 1) return std::string("one picture at a time");
    return std::nullopt;
}

DecodedPicture pixels_in_place(const uint8_t* pixels, int width, int height, int channels) {
    DecodedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.width = width;
    picture.rgb.height = height;
    picture.rgb.top_row = pixels;
    picture.rgb.pixel_step = channels;
    // Rows follow each other without padding: 320 RGBA pixels make a step of 1280 bytes.
    picture.rgb.row_step = static_cast<ptrdiff_t>(width) * channels;
    return picture;
}

}  // namespace tsl::web
