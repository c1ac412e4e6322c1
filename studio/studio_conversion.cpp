#include "studio/studio_conversion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "app/command_line.h"
#include "base/file_replace.h"
#include "base/log.h"
#include "base/settings.h"
#include "diag/perceptual_measures.h"
#include "diag/picture_measures.h"
#include "diag/speckle_measure.h"
#include "conversion/conversion_task.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "player/rom_image.h"
#include "source/image_io.h"
#include "studio/png_bytes.h"
#include "studio/studio_request.h"

namespace tsl::studio {

namespace {

// Collects a conversion's messages; stops it once the page has sent a newer request.
class RequestLog : public Log {
public:
    RequestLog(std::function<bool()> superseded, std::function<void(double)> progressed)
        : Log(Verbosity{true, false}), superseded_(std::move(superseded)), progressed_(std::move(progressed)) {}
    void progress(double fraction) override { progressed_(fraction); }
    bool stop_requested() override { return superseded_(); }

    std::string messages;

protected:
    void write(const char* piece, size_t length) override { messages.append(piece, length); }

private:
    std::function<bool()> superseded_;
    std::function<void(double)> progressed_;
};

// The last line of the messages that says "error", for a one-line reply.
std::string error_line(const std::string& messages) {
    std::string found = "the conversion failed";
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        const std::string line = messages.substr(start, end - start);
        if (line.find("error") != std::string::npos) found = line;
        start = end + 1;
    }
    return found;
}

// What the image library said while it read the picture (a file cut
// short, say), from its "*** FORMAT Format\nmessage ***" blocks in the
// messages: "JPEG: Premature end of JPEG file"; "" when it said nothing.
std::string library_warnings(const std::string& messages) {
    std::string warnings;
    for (size_t start = messages.find("*** "); start != std::string::npos; start = messages.find("*** ", start)) {
        const size_t end = messages.find(" ***", start + 4);
        if (end == std::string::npos) break;
        std::string text = messages.substr(start + 4, end - start - 4);
        const size_t format_end = text.find(" Format\n");
        if (format_end != std::string::npos) text = text.substr(0, format_end) + ": " + text.substr(format_end + 8);
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        if (!warnings.empty()) warnings += "; ";
        warnings += text;
        start = end + 4;
    }
    return warnings;
}

bool is_card(const std::string& card) { return card == "_test0" || card == "_test1" || card == "_test2"; }

// Width and height from the file's header, where the library can read them alone.
bool picture_too_large(const std::filesystem::path& path, std::string& error) {
    const std::optional<uint64_t> header_pixels = image_io().header_pixel_count(path);
    if (!header_pixels) return false;
    const uint64_t pixels = *header_pixels;
    if (pixels <= max_picture_pixels) return false;
    error = "the picture has " + std::to_string(pixels / 1000000) + " megapixels; the studio takes at most 64";
    return true;
}

// The S-CIELAB error of each pixel as heat: black where the eye sees no
// difference, red at 5 Delta E, yellow at 10, white from 15; the rows
// that are not scored black.
std::vector<uint8_t> heat_of(const std::vector<double>& map, int width, int height, int first_row) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (size_t i = 0; i < map.size(); ++i) {
        const double level = std::min(1.0, map[i] / 15.0) * 3.0;
        uint8_t* pixel = &rgb[(static_cast<size_t>(first_row) * width + i) * 3];
        pixel[0] = static_cast<uint8_t>(std::lround(std::min(1.0, level) * 255));
        pixel[1] = static_cast<uint8_t>(std::lround(std::clamp(level - 1.0, 0.0, 1.0) * 255));
        pixel[2] = static_cast<uint8_t>(std::lround(std::clamp(level - 2.0, 0.0, 1.0) * 255));
    }
    return rgb;
}

// Each line's palettes as the machine shows them ("#rrggbb", 16 a palette),
// field by field, and the columns where each register takes each palette.
nlohmann::json timeline_of(const StoredPicture& picture, const DisplaySetup& setup) {
    const int palettes = setup.layout.npalettes;
    nlohmann::json fields = nlohmann::json::array();
    for (int field = 0; field < picture.field_count; ++field) {
        nlohmann::json lines = nlohmann::json::array();
        for (int y = 0; y < picture.height; ++y) {
            nlohmann::json colours = nlohmann::json::array();
            for (int i = 0; i < palettes * 16; ++i) {
                const auto rgb = shown_rgb(picture.palettes[field][static_cast<size_t>(y) * palettes * 16 + i], setup.levels);
                char text[8];
                std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
                colours.push_back(text);
            }
            lines.push_back(colours);
        }
        fields.push_back(lines);
    }
    nlohmann::json changes = nlohmann::json::array();
    for (int reg = 0; reg < 16; ++reg) {
        nlohmann::json columns = nlohmann::json::array();
        for (int palette = 0; palette < palettes; ++palette) {
            nlohmann::json from = nullptr;
            for (int x = 0; x < picture.width; ++x) {
                if (setup.pct[x * 16 + reg] == palette) {
                    from = x;
                    break;
                }
            }
            columns.push_back(from);
        }
        changes.push_back(columns);
    }
    return {{"palettes", fields}, {"changes", changes}};
}

// The figures tslview --compare prints, on the rows it scores, and the map
// of the eye's error as a PNG; the flicker of two fields is measured on a
// second thread meanwhile.
nlohmann::json figures_of(const StoredPicture& picture, const DisplaySetup& setup, const std::vector<uint8_t>& source,
                          double samples_per_degree, std::vector<uint8_t>& error_map) {
    const int width = picture.width, height = picture.height;
    const int first_row = 1, last_row = height - 2;
    double flicker = 0;
    std::thread flicker_thread;
    if (picture.field_count == 2) {
        flicker_thread = std::thread([&] {
            flicker = field_flicker(render_picture(picture, setup, 0), render_picture(picture, setup, 1), width,
                                    first_row, last_row, samples_per_degree);
        });
    }
    const std::vector<uint8_t> shown = render_picture(picture, setup, -1);
    const PictureMeasures m = measure_picture(shown, source, width, height, first_row, last_row);
    const std::vector<double> map = scielab_map(shown, source, width, first_row, last_row, samples_per_degree);
    double sum = 0.0;  // as scielab_difference sums the map
    for (const double difference : map) sum += difference;
    nlohmann::json figures = {{"psnr", m.psnr},
                              {"blurred_psnr", m.blurred_psnr},
                              {"ssim", m.ssim},
                              {"scielab", map.empty() ? 0.0 : sum / static_cast<double>(map.size())},
                              {"speckle", speckle_percentage(shown, source, width, height, first_row, last_row)}};
    error_map = png_of(heat_of(map, width, height, first_row), width, height);
    if (flicker_thread.joinable()) {
        flicker_thread.join();
        figures["flicker"] = flicker;
    }
    return figures;
}

}  // namespace

Reply error_reply(int status, const std::string& message) { return Reply{status, {{"error", message}}}; }

struct Studio::Measured {
    uint64_t sequence;
    StoredPicture picture;
    DisplaySetup setup;
    std::vector<uint8_t> source_rgb;
    double samples_per_degree;
};

Studio::Studio(std::filesystem::path work_folder, int workers)
    : pictures_(std::move(work_folder)), free_workers_(workers < 1 ? 1 : workers) {}

Reply Studio::keep_picture(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (bytes.empty()) return error_reply(400, "no picture");
    std::string error;
    const std::string id = pictures_.keep(bytes, name, error);
    if (id.empty()) return error_reply(507, "the studio cannot keep the picture: " + error);
    const std::shared_ptr<const KeptPicture> kept = pictures_.find(id);
    if (kept && picture_too_large(kept->path, error)) {
        pictures_.drop(id);
        return error_reply(413, error);
    }
    return Reply{200, {{"picture", id}}};
}

bool Studio::superseded(const std::string& page, uint64_t sequence) {
    if (stopping_) return true;
    const std::lock_guard<std::mutex> hold(lock_);
    const auto newest = newest_request_.find(page);
    return newest != newest_request_.end() && newest->second > sequence;
}

void Studio::note_request(const std::string& page, uint64_t sequence) {
    const std::lock_guard<std::mutex> hold(lock_);
    uint64_t& newest = newest_request_[page];
    if (sequence > newest) newest = sequence;
    if (newest_request_.size() > 1000) newest_request_.clear();  // pages come and go
}

void Studio::cancel(const std::string& page, uint64_t sequence) { note_request(page, sequence + 1); }

void Studio::take_worker() {
    std::unique_lock<std::mutex> hold(lock_);
    // Stopping, a queued request goes on at once: it finds itself stopped.
    worker_freed_.wait(hold, [this] { return free_workers_ > 0 || stopping_; });
    --free_workers_;
}

void Studio::stop_all() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    worker_freed_.notify_all();
}

void Studio::give_back_worker() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ++free_workers_;
    }
    worker_freed_.notify_one();
}

Reply Studio::convert(const ConversionRequest& request) {
    std::string error;
    const auto arguments = arguments_for(request.settings, error);
    if (!arguments) return error_reply(400, error);
    if (!request.card.empty() && !is_card(request.card)) return error_reply(400, "no test card " + request.card.substr(0, 20));
    if (request.card.empty() && request.picture.empty() && request.picture_id.empty()) {
        return error_reply(400, "no picture and no test card");
    }

    // The picture: a kept one, or an upload in a file of its own (read by its content).
    std::shared_ptr<const KeptPicture> picture_file;
    std::string picture_id = request.picture_id;
    std::string source = request.card;
    std::string picture_name = request.card;
    if (!request.picture_id.empty()) {
        picture_file = pictures_.find(request.picture_id);
        if (!picture_file) return error_reply(410, "the studio no longer keeps the picture: send it again");
    } else if (request.card.empty()) {
        const Reply kept = keep_picture(request.picture, request.picture_name);
        if (kept.status != 200) return kept;
        picture_id = kept.body["picture"];
        picture_file = pictures_.find(picture_id);
        if (!picture_file) return error_reply(410, "the studio no longer keeps the picture: send it again");
    }
    if (picture_file) {
        source = picture_file->path.string();
        picture_name = picture_file->name.empty() ? "picture" : picture_file->name;
    }

    // The settings exactly as tsl5 takes them from its command line.
    ConversionSettings settings;
    const auto stopped = [this, &request] {
        return superseded(request.page, request.sequence) || (request.client_gone && request.client_gone());
    };
    RequestLog log(stopped,
                     [this, &request](double fraction) {
                         if (request.page.empty()) return;
                         const std::lock_guard<std::mutex> hold(lock_);
                         progress_[request.page] = {request.sequence, fraction};
                     });
    {
        std::vector<std::string> argv_text = {"tsl5", "-q"};
        argv_text.insert(argv_text.end(), arguments->begin(), arguments->end());
        argv_text.push_back(source);
        std::vector<const char*> argv;
        for (const std::string& text : argv_text) argv.push_back(text.c_str());
        if (const ParseOutcome stop = parse_arguments(static_cast<int>(argv.size()), argv.data(), settings, log)) {
            std::string message = stop->message.empty() ? error_line(log.messages) : stop->message;
            while (!message.empty() && message.back() == '\n') message.pop_back();
            return error_reply(400, message);
        }
    }
    if (settings.tasks.size() != 1) return error_reply(400, "one picture at a time");
    log.set_verbosity(Verbosity{settings.quiet, settings.verbose});

    note_request(request.page, request.sequence);
    take_worker();
    const auto started = std::chrono::steady_clock::now();
    const std::string output_name = short_file_name(picture_name);
    ConversionResult converted{ConversionError::stopped, "superseded by a newer request", {}, {}, {}};
    // The studio's own limit, also for the formats whose header it could not read.
    settings.max_megapixels = static_cast<int32_t>(max_picture_pixels / 1000000);
    if (!stopped()) {
        // A kept picture is decoded once, by its first conversion.
        std::shared_ptr<const DecodedSource> decoded;
        if (picture_file) {
            decoded = picture_file->decoded();
            pictures_.trim();
        }
        converted = convert_picture(settings, log, source, output_name, FileDestination::in_memory, decoded.get());
    }
    give_back_worker();
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (stopping_) return error_reply(503, "the studio is stopping");
    if (superseded(request.page, request.sequence)) return error_reply(409, "superseded by a newer request");
    if (request.client_gone && request.client_gone()) return error_reply(499, "the page has gone");
    if (!converted.ok()) return error_reply(422, converted.message);

    const DisplaySetup setup{settings.layout.pct_table,
                             PictureLayout{settings.layout.npalettes, settings.layout.nskips, settings.layout.xsize, 0},
                             settings.layout.colour_depth == 3 ? ShownLevels::st : ShownLevels::ste};
    const std::optional<StoredPicture> picture = read_picture(converted.file, setup.layout, error);
    if (!picture) return error_reply(500, "the converted file does not read back: " + error);
    const int width = picture->width, height = picture->height;
    std::vector<ReplyPart> parts = {{"file", "application/octet-stream", converted.file},
                                    {"source", "image/png", png_of(converted.source_rgb, width, height)},
                                    {"eye", "image/png", png_of(render_picture(*picture, setup, -1), width, height)}};
    for (int field = 0; field < picture->field_count; ++field) {
        parts.push_back({"field" + std::to_string(field), "image/png",
                         png_of(converted.shown_fields[static_cast<size_t>(field)], width, height)});
    }
    const nlohmann::json figures = {{"file_bytes", converted.file.size()}, {"milliseconds", milliseconds}};
    if (!request.page.empty()) {
        auto kept = std::make_shared<const Measured>(Measured{
            request.sequence, *picture, setup, std::move(converted.source_rgb), settings.reduction.samples_per_degree});
        const std::lock_guard<std::mutex> hold(lock_);
        newest_result_[request.page] = std::move(kept);
        result_order_.remove(request.page);
        result_order_.push_back(request.page);
        // Pages come and go: the results of those that converted least lately go first.
        if (newest_result_.size() > max_kept_results) {
            newest_result_.erase(result_order_.front());
            result_order_.pop_front();
        }
    }
    return Reply{200,
                 {{"command", command_line(*arguments, picture_name,
                                           output_name == default_file_name(picture_name) ? "" : output_name)},
                  {"file_name", output_name},
                  {"width", width},
                  {"height", height},
                  {"fields", picture->field_count},
                  {"timeline", timeline_of(*picture, setup)},
                  {"figures", figures},
                  {"warning", library_warnings(log.messages)},
                  {"picture", picture_id},
                  {"sequence", request.sequence}},
                 std::move(parts)};
}

Reply Studio::figures(const std::string& page, uint64_t sequence) {
    std::shared_ptr<const Measured> kept;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = newest_result_.find(page);
        if (found != newest_result_.end()) kept = found->second;
    }
    if (!kept || kept->sequence != sequence) return error_reply(404, "no such conversion of this page (a newer one?)");
    take_worker();
    std::vector<uint8_t> error_map;
    nlohmann::json figures =
        figures_of(kept->picture, kept->setup, kept->source_rgb, kept->samples_per_degree, error_map);
    give_back_worker();
    return Reply{200, {{"figures", figures}, {"sequence", sequence}}, {{"scielab_map", "image/png", error_map}}};
}

Reply Studio::progress(const std::string& page, uint64_t sequence) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = progress_.find(page);
    const double fraction = found != progress_.end() && found->second.first == sequence ? found->second.second : 0.0;
    if (progress_.size() > 1000) progress_.clear();  // pages come and go
    return Reply{200, {{"sequence", sequence}, {"progress", fraction}}};
}

Reply Studio::rom_image(const std::vector<uint8_t>& picture_file, std::vector<uint8_t>& image) {
    if (const auto reason = rom_refusal(picture_file)) return error_reply(422, *reason);
    std::string error;
    const auto made = make_rom_image(picture_file, 0, error);
    if (!made) return error_reply(422, error);
    image = *made;
    return Reply{200, nlohmann::json::object()};
}

}  // namespace tsl::studio
