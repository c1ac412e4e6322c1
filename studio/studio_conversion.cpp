#include "studio/studio_conversion.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/command_line.h"
#include "app/output_format_rules.h"
#include "base/file_replace.h"
#include "base/log.h"
#include "base/settings.h"
#include "conversion/picture_file_conversion.h"
#include "source/image_io.h"
#include "studio/conversion_reply.h"
#include "studio/png_bytes.h"
#include "studio/rom_reply.h"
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

// Width and height from the file's header, where the library can read them alone.
bool picture_too_large(const std::filesystem::path& path, std::string& error) {
    const std::optional<PictureSize> size = image_io().header_size(path);
    if (!size || size->pixels() <= max_picture_pixels) return false;
    char line[160];
    std::snprintf(line, sizeof line, "the picture is %u x %u (%.10g megapixels); the studio takes at most 64",
                  size->width, size->height, static_cast<double>(size->pixels()) / 1e6);
    error = line;
    return true;
}

}  // namespace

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
    if (!request.card.empty() && !is_test_card(request.card)) return error_reply(400, "no test card " + request.card.substr(0, 20));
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
    const char* extension = container_extension(settings.output.container);
    const std::string output_name = short_file_name(picture_name, extension);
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

    const std::optional<ShownConversion> shown = shown_conversion(settings, converted, error);
    if (!shown) return error_reply(500, "the converted file does not read back: " + error);
    const int width = shown->picture.width, height = shown->picture.height;
    std::vector<ReplyPart> parts = {{"file", "application/octet-stream", converted.file}};
    for (const ShownView& view : shown->views) parts.push_back({view.name, "image/png", png_of(view.rgb, width, height)});
    const nlohmann::json figures = {{"file_bytes", converted.file.size()}, {"milliseconds", milliseconds}};
    if (!request.page.empty()) {
        auto kept = std::make_shared<const Measured>(Measured{request.sequence, shown->picture, shown->setup,
                                                              std::move(converted.source_rgb),
                                                              settings.reduction.samples_per_degree});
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
    nlohmann::json body = shown->body;
    body.update({{"command", command_line(*arguments, picture_name,
                                          output_name == default_file_name(picture_name, extension) ? "" : output_name)},
                 {"file_name", output_name},
                 {"figures", figures},
                 {"warning", library_warnings(log.messages)},
                 {"picture", picture_id},
                 {"sequence", request.sequence}});
    return Reply{200, std::move(body), std::move(parts)};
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
    std::vector<uint8_t> heat;
    nlohmann::json figures = figures_of(kept->picture, kept->setup, kept->source_rgb, kept->samples_per_degree, heat);
    give_back_worker();
    return Reply{200,
                 {{"figures", figures}, {"sequence", sequence}},
                 {{"scielab_map", "image/png", png_of(heat, kept->picture.width, kept->picture.height)}}};
}

Reply Studio::progress(const std::string& page, uint64_t sequence) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = progress_.find(page);
    const double fraction = found != progress_.end() && found->second.first == sequence ? found->second.second : 0.0;
    if (progress_.size() > 1000) progress_.clear();  // pages come and go
    return Reply{200, {{"sequence", sequence}, {"progress", fraction}}};
}

Reply Studio::rom_image(const std::vector<uint8_t>& picture_file, std::vector<uint8_t>& image) {
    return rom_image_of(picture_file, image);
}

}  // namespace tsl::studio
