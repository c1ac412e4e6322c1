// The studio's page in a browser, on the converter in WebAssembly: the page
// sends what it sends the studio's server (its settings, a picture decoded
// by the browser or a test card) and gets the same reply, its pictures as
// top-down RGB for the page to draw. The figures, which the page asks for
// next, are measured from the file and its source, in another worker.

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/output_format_rules.h"
#include "base/log.h"
#include "base/settings.h"
#include "conversion/conversion_task.h"
#include "picture/decoded_picture.h"
#include "picture/picture_files.h"
#include "picture/test_cards.h"
#include "studio/conversion_reply.h"
#include "studio/rom_reply.h"
#include "studio/studio_disk.h"
#include "studio/studio_request.h"
#include "web/module_support.h"

namespace {

using tsl::studio::ShownConversion;

using tsl::web::ModuleLog;

// A part of a reply: the picture file, or a picture for the page as RGB.
struct Part {
    std::string name;
    std::string type;  // "application/octet-stream", or "image/x-rgb" (width x height, top-down)
    std::vector<uint8_t> bytes;
};

// The last call's reply.
struct PageState {
    std::string reply;  // JSON
    std::vector<Part> parts;
};

PageState& state() {
    static PageState page;
    return page;
}

int answer(int status, nlohmann::json body, std::vector<Part> parts = {}) {
    if (body.is_null()) body = nlohmann::json::object();
    state().reply = body.dump();
    state().parts = std::move(parts);
    return status;
}

int refusal(int status, const std::string& message) { return answer(status, {{"error", message}}); }

}  // namespace

extern "C" {

// Converts as the studio's server does for /api/convert. `request` is the
// page's JSON: {"settings": {...}, "name": picture's name} or {"settings":
// {...}, "card": "_test1"}; the picture's pixels are top-down RGB, or RGBA
// with `channels` 4. Returns the reply's status (200 when converted); the
// reply is tsl5_reply() and its parts tsl5_part_*.
EMSCRIPTEN_KEEPALIVE int tsl5_studio_convert(const char* request_text, const uint8_t* pixels, int width, int height,
                                             int channels) {
    const nlohmann::json request = nlohmann::json::parse(request_text, nullptr, false);
    if (!request.is_object()) return refusal(400, "the request is not JSON");
    std::string error;
    const auto arguments = tsl::studio::arguments_for(request.value("settings", nlohmann::json::object()), error);
    if (!arguments) return refusal(400, error);
    const std::string card = request.value("card", "");
    if (!card.empty() && !tsl::studio::is_test_card(card)) return refusal(400, "no test card " + card.substr(0, 20));
    const bool has_pixels = pixels != nullptr && width > 0 && height > 0 && (channels == 3 || channels == 4);
    if (card.empty() && !has_pixels) return refusal(400, "no picture and no test card");
    const std::string picture_name = card.empty() ? request.value("name", "picture") : card;

    tsl::ConversionSettings settings;
    ModuleLog log(tsl::Verbosity{true, false});
    std::vector<std::string> quiet_arguments = {"-q"};
    quiet_arguments.insert(quiet_arguments.end(), arguments->begin(), arguments->end());
    if (const auto refused = tsl::web::settings_for_one_picture(quiet_arguments, picture_name, settings, log)) {
        return refusal(400, *refused);
    }
    log.set_verbosity(tsl::Verbosity{settings.quiet, settings.verbose});
    settings.max_megapixels = 64;  // as the studio's server takes at most

    const auto started = std::chrono::steady_clock::now();
    const char* extension = tsl::container_extension(settings.output.container);
    const std::string output_name = tsl::studio::short_file_name(picture_name, extension);
    const auto decoded = tsl::decoded_source_of(
        card.empty() ? tsl::web::pixels_in_place(pixels, width, height, channels)
                     : tsl::decoded_rgb(tsl::make_test_card(card.back() - '0', settings.layout.colour_depth,
                                                            settings.layout.fields, log)));
    tsl::ConversionResult converted = tsl::convert_decoded(settings, log, picture_name, *decoded, output_name,
                                                           tsl::FileDestination::in_memory, tsl::no_picture_files());
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!converted.ok()) return refusal(422, converted.message);
    std::optional<ShownConversion> shown = tsl::studio::shown_conversion(settings, converted, error);
    if (!shown) return refusal(500, "the converted file does not read back: " + error);

    std::vector<Part> parts = {{"file", "application/octet-stream", converted.file}};
    for (const tsl::studio::ShownView& view : shown->views) parts.push_back({view.name, "image/x-rgb", view.rgb});
    nlohmann::json body = shown->body;
    body.update({{"command", tsl::studio::command_line(*arguments, picture_name,
                                                       output_name == tsl::studio::default_file_name(picture_name, extension)
                                                           ? ""
                                                           : output_name)},
                 {"file_name", output_name},
                 {"figures", {{"file_bytes", converted.file.size()}, {"milliseconds", milliseconds}}},
                 {"warning", ""}});
    return answer(200, std::move(body), std::move(parts));
}

// The figures of a conversion, as /api/figures gives them, with the map of
// the eye's error as a part: its file (`file_size` bytes) read back with the
// page's settings, against the source it was converted from (top-down RGB at
// the file's size). Measured apart from the conversions, so that the next
// conversion need not wait for them.
EMSCRIPTEN_KEEPALIVE int tsl5_studio_measure(const char* settings_text, const uint8_t* file, int file_size,
                                             const uint8_t* source, int source_size) {
    const nlohmann::json page_settings = nlohmann::json::parse(settings_text, nullptr, false);
    std::string error;
    const auto arguments = tsl::studio::arguments_for(page_settings.is_object() ? page_settings : nlohmann::json::object(),
                                                      error);
    if (!arguments) return refusal(400, error);
    tsl::ConversionSettings settings;
    ModuleLog log(tsl::Verbosity{true, false});
    if (const auto refused = tsl::web::settings_for_one_picture(*arguments, "picture", settings, log)) {
        return refusal(400, *refused);
    }
    const tsl::DisplaySetup setup = tsl::studio::display_setup_of(settings);
    const std::optional<tsl::StoredPicture> picture =
        tsl::studio::read_converted_file(settings, std::vector<uint8_t>(file, file + file_size), setup, error);
    if (!picture) return refusal(422, "the file does not read back: " + error);
    if (static_cast<size_t>(source_size) != static_cast<size_t>(picture->width) * picture->height * 3) {
        return refusal(400, "the source is not the file's size");
    }
    std::vector<uint8_t> heat;
    const nlohmann::json figures = tsl::studio::figures_of(*picture, setup, std::vector<uint8_t>(source, source + source_size),
                                                           settings.reduction.samples_per_degree, heat);
    return answer(200, {{"figures", figures}}, {{"scielab_map", "image/x-rgb", std::move(heat)}});
}

// The disk of the tray's picture files, as /api/disk gives it: `count`
// files laid end to end in `files`, their sizes in `sizes` and their names
// one a line in `names`, each shown `seconds` (0: until a key).
EMSCRIPTEN_KEEPALIVE int tsl5_studio_disk(const char* names, const uint8_t* files, const int32_t* sizes, int count,
                                          int seconds) {
    std::vector<tsl::DiskPicture> pictures;
    std::istringstream name_lines(names == nullptr ? "" : names);
    for (int i = 0; i < count; ++i) {
        tsl::DiskPicture picture;
        std::getline(name_lines, picture.name);
        picture.bytes.assign(files, files + sizes[i]);
        files += sizes[i];
        pictures.push_back(std::move(picture));
    }
    tsl::studio::Reply disk = tsl::studio::disk_of(pictures, seconds);
    std::vector<Part> parts;
    for (tsl::studio::ReplyPart& part : disk.parts) parts.push_back({part.name, part.type, std::move(part.bytes)});
    return answer(disk.status, std::move(disk.body), std::move(parts));
}

// The picture file's ROM image, as /api/rom gives it: the image as the part
// "rom", or why there is none.
EMSCRIPTEN_KEEPALIVE int tsl5_studio_rom(const uint8_t* file, int size) {
    std::vector<uint8_t> image;
    tsl::studio::Reply made = tsl::studio::rom_image_of(std::vector<uint8_t>(file, file + size), image);
    if (made.status != 200) return answer(made.status, std::move(made.body));
    return answer(200, nlohmann::json::object(), {{"rom", "application/octet-stream", std::move(image)}});
}

EMSCRIPTEN_KEEPALIVE const char* tsl5_reply() { return state().reply.c_str(); }
EMSCRIPTEN_KEEPALIVE int tsl5_part_count() { return static_cast<int>(state().parts.size()); }
EMSCRIPTEN_KEEPALIVE const char* tsl5_part_name(int part) { return state().parts.at(static_cast<size_t>(part)).name.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* tsl5_part_type(int part) { return state().parts.at(static_cast<size_t>(part)).type.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* tsl5_part_data(int part) {
    return state().parts.at(static_cast<size_t>(part)).bytes.data();
}
EMSCRIPTEN_KEEPALIVE int tsl5_part_size(int part) {
    return static_cast<int>(state().parts.at(static_cast<size_t>(part)).bytes.size());
}

}  // extern "C"
