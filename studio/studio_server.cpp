#include "studio/studio_server.h"

#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "app/tsl5_options.h"
#include "base/text_numbers.h"
#include "studio/client_connection.h"
#include "studio/embedded_files.h"
#include "studio/guarded_http_server.h"
#include "studio/served_hosts.h"
#include "studio/studio_conversion.h"
#include "studio/studio_disk.h"

namespace tsl::studio {

namespace {

constexpr int max_page_token = 64;
constexpr size_t connection_threads = 64;

void send_json(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body.dump(), "application/json");
}

// A reply with parts goes as one binary body, so that its pictures are
// neither base64 nor compressed: the length of the JSON (4 bytes, big
// endian), the JSON with "parts" listing each part's name, type and bytes in
// order, then the parts.
void send_reply(httplib::Response& response, const Reply& reply) {
    if (reply.parts.empty()) {
        send_json(response, reply);
        return;
    }
    nlohmann::json body = reply.body;
    body["parts"] = nlohmann::json::array();
    for (const ReplyPart& part : reply.parts) {
        body["parts"].push_back({{"name", part.name}, {"type", part.type}, {"bytes", part.bytes.size()}});
    }
    const std::string json = body.dump();
    std::string content;
    for (int shift = 24; shift >= 0; shift -= 8) content.push_back(static_cast<char>(json.size() >> shift & 0xff));
    content += json;
    for (const ReplyPart& part : reply.parts) content.append(part.bytes.begin(), part.bytes.end());
    response.status = reply.status;
    response.set_content(content, "application/octet-stream");
}

const char* content_type_of(const std::string& name) {
    if (name.ends_with(".html") || name == "/") return "text/html; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

constexpr const char* work_folder_prefix = "tslstudio-";

// The process a work folder ("tslstudio-PID-XXXXXX") belongs to, or 0.
pid_t work_folder_owner(const std::string& name) {
    if (!name.starts_with(work_folder_prefix)) return 0;
    const std::string rest = name.substr(std::strlen(work_folder_prefix));
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") < dash) return 0;
    return static_cast<pid_t>(read_leading_integer(rest.substr(0, dash)));
}

// The work folders of this user's studios that were killed before they could
// remove their own.
void remove_abandoned_work_folders(const std::filesystem::path& temp) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
        const pid_t owner = work_folder_owner(entry.path().filename().string());
        struct stat info {};
        if (owner <= 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(owner, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
    }
}

// A private folder for the uploads of this process, named for it.
std::filesystem::path make_work_folder() {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    remove_abandoned_work_folders(temp);
    std::string pattern =
        (temp / (work_folder_prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// The secret the page carries in its calls: 128 bits from the system's
// random source, in hex.
std::string make_secret() {
    std::random_device source;
    std::string secret;
    for (int i = 0; i < 8; ++i) {
        char pair[8];
        std::snprintf(pair, sizeof pair, "%04x", static_cast<unsigned>(source() & 0xffff));
        secret += pair;
    }
    return secret;
}

// Whether the browser says the request comes from a page of another origin:
// its Origin names another address, or its fetch metadata another site.
bool from_another_page(const httplib::Request& request, const std::string& own_origin) {
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty() && origin != own_origin) return true;
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    return !site.empty() && site != "same-origin" && site != "none";
}

// The page with the secret in place of its marker.
std::string with_secret(std::string page, const std::string& secret) {
    const std::string marker = "STUDIO_SECRET";
    const size_t at = page.find(marker);
    if (at != std::string::npos) page.replace(at, marker.size(), secret);
    return page;
}

bool plain_token(const std::string& token) {
    if (token.empty() || token.size() > max_page_token) return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    }
    return true;
}

// The page's conversion request from a multipart form: "picture" (a file),
// "picture_id" (one sent before) or "card", "settings" (JSON), "page" and
// "sequence".
bool read_request(const httplib::Request& http, ConversionRequest& request, std::string& error) {
    if (!http.is_multipart_form_data()) {
        error = "a conversion request is a multipart form";
        return false;
    }
    if (http.has_file("picture")) {
        const httplib::MultipartFormData picture = http.get_file_value("picture");
        request.picture.assign(picture.content.begin(), picture.content.end());
        request.picture_name = picture.filename;
    }
    if (http.has_file("picture_id")) request.picture_id = http.get_file_value("picture_id").content;
    if (http.has_file("card")) request.card = http.get_file_value("card").content;
    if (http.has_file("settings")) {
        request.settings = nlohmann::json::parse(http.get_file_value("settings").content, nullptr, false);
        if (request.settings.is_discarded()) {
            error = "the settings are not JSON";
            return false;
        }
    }
    if (http.has_file("page")) request.page = http.get_file_value("page").content;
    if (!request.page.empty() && !plain_token(request.page)) {
        error = "the page token is not plain";
        return false;
    }
    if (http.has_file("sequence")) {
        const std::string text = http.get_file_value("sequence").content;
        if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos) {
            error = "the sequence is not a number";
            return false;
        }
        request.sequence = std::stoull(text);
    }
    return true;
}

}  // namespace

struct StudioServer::Parts {
    GuardedHttpServer http{WaitingLimits{}, connection_threads, refusal_of_head};
    std::string host;
    int port = 0;
    // The library heeds a stop only once its loop runs: a stop asked for
    // before serve() starts, or while it starts, must not be lost.
    std::mutex serving_lock;
    bool stop_asked = false;
    bool serving = false;
    std::atomic<bool> served{false};
    std::filesystem::path work_folder = make_work_folder();
    const std::string secret = make_secret();
    Studio studio{work_folder, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};

    // A request's head, before its body is read: a body only for a call
    // that takes one, and no larger than the studio takes.
    static std::optional<std::string> refusal_of_head(const RequestHead& head) {
        const auto refusal = [](int status, const char* reason, const std::string& message) {
            return refusal_response(status, reason, nlohmann::json{{"error", message}}.dump());
        };
        if (head.length_unreadable) return refusal(400, "Bad Request", "the request's length (Content-Length) is unreadable");
        const uint64_t length = head.content_length.value_or(0);
        if (length > max_request_bytes) return refusal(413, "Payload Too Large", "the request is larger than 64 MB");
        if (length > 0 && head.method != "POST") {
            return refusal(413, "Payload Too Large", "a " + head.method + " request carries no body");
        }
        return std::nullopt;
    }
    // The checks every call of the API passes: the page's own origin, the secret.
    std::optional<Reply> refusal_of_call(const httplib::Request& request) const {
        // (The Host header names an address served: the pre-routing check saw to that.)
        if (from_another_page(request, "http://" + request.get_header_value("Host"))) {
            return error_reply(403, "another web page may not use the studio");
        }
        if (request.get_header_value("X-Studio-Secret") != secret) {
            return error_reply(403, "the request does not carry the studio page's secret");
        }
        return std::nullopt;
    }
    void add_routes();
};

void StudioServer::Parts::add_routes() {
    http.set_payload_max_length(max_request_bytes);
    http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The size limit needs the length up front: a body in chunks is not read at all.
        if (request.has_header("Transfer-Encoding")) {
            send_json(response, error_reply(411, "a request must give its length (Content-Length)"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!host_served(host, port, request.get_header_value("Host"))) {
            send_json(response, error_reply(403, "this server answers requests for " + host_in_address(host) + ":" +
                                                     std::to_string(port) + " only"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.path.starts_with("/api/")) {
            if (const std::optional<Reply> refusal = refusal_of_call(request)) {
                send_json(response, *refusal);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // No page of another site may show the studio in a frame.
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Security-Policy", "frame-ancestors 'none'");
        response.set_header("X-Frame-Options", "DENY");
    });
    http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        std::string message = "the request cannot be taken (" + std::to_string(response.status) + ")";
        if (response.status == 413) message = "the request is larger than 64 MB";
        if (response.status == 404) message = "no such page or call";
        response.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        send_json(response, error_reply(500, "the request could not be handled"));
    });
    http.Get(R"(/|/[a-z_]+\.(html|js|css)|/TSLSHOW\.TOS)", [this](const httplib::Request& request,
                                                                     httplib::Response& response) {
        const std::string name = request.path == "/" ? "/index.html" : request.path;
        const EmbeddedFile* file = embedded_file(name);
        if (file == nullptr) {
            send_json(response, error_reply(404, "no such page or call"));
            return;
        }
        std::string content(reinterpret_cast<const char*>(file->bytes), file->size);
        if (name == "/index.html") content = with_secret(content, secret);
        response.set_content(content, content_type_of(name));
    });
    // The options the page builds its controls from, with their defaults and ranges.
    http.Get("/api/options", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(options_json(), "application/json");
    });
    http.Post("/api/convert", [this](const httplib::Request& http_request, httplib::Response& response) {
        ConversionRequest request;
        std::string error;
        if (!read_request(http_request, request, error)) {
            send_json(response, error_reply(400, error));
            return;
        }
        // The page may go (closed, or its request given up): its conversion stops then.
        auto connection = std::make_shared<ClientConnection>(http_request.remote_addr, http_request.remote_port,
                                                             http_request.local_port);
        request.client_gone = [connection] { return connection->gone(); };
        send_reply(response, studio.convert(request));
    });
    // A picture sent once, kept for the conversions that name its id.
    http.Post("/api/picture", [this](const httplib::Request& http_request, httplib::Response& response) {
        ConversionRequest request;
        std::string error;
        if (!read_request(http_request, request, error)) {
            send_json(response, error_reply(400, error));
            return;
        }
        send_json(response, studio.keep_picture(request.picture, request.picture_name));
    });
    // The calls about one conversion of a page: its token and sequence in a form.
    const auto page_call = [this](const char* path, std::function<Reply(const std::string&, uint64_t)> answer) {
        http.Post(path, [answer](const httplib::Request& http_request, httplib::Response& response) {
            ConversionRequest request;
            std::string error;
            if (!read_request(http_request, request, error) || request.page.empty()) {
                send_json(response, error_reply(400, error.empty() ? "no page token" : error));
                return;
            }
            send_reply(response, answer(request.page, request.sequence));
        });
    };
    page_call("/api/cancel", [this](const std::string& page, uint64_t sequence) {
        studio.cancel(page, sequence);
        return Reply{200, nlohmann::json::object()};
    });
    page_call("/api/figures", [this](const std::string& page, uint64_t sequence) { return studio.figures(page, sequence); });
    page_call("/api/progress",
              [this](const std::string& page, uint64_t sequence) { return studio.progress(page, sequence); });
    // The tray's pictures on a disk that boots into their slideshow, as tsldisk writes it.
    http.Post("/api/disk", [](const httplib::Request& request, httplib::Response& response) {
        if (!request.is_multipart_form_data()) {
            send_json(response, error_reply(400, "a disk request is a multipart form"));
            return;
        }
        std::vector<DiskPicture> pictures;
        const auto [first, end] = request.files.equal_range("picture");
        for (auto at = first; at != end; ++at) {
            pictures.push_back({at->second.filename, std::vector<uint8_t>(at->second.content.begin(),
                                                                          at->second.content.end())});
        }
        int seconds = 0;
        if (request.has_file("seconds")) {
            const std::string text = request.get_file_value("seconds").content;
            if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) > 3600) {
                send_json(response, error_reply(400, "the seconds are a number from 0 to 3600"));
                return;
            }
            seconds = std::stoi(text);
        }
        send_reply(response, disk_of(pictures, seconds));
    });
    http.Post("/api/rom", [this](const httplib::Request& request, httplib::Response& response) {
        std::vector<uint8_t> image;
        const Reply reply = studio.rom_image(std::vector<uint8_t>(request.body.begin(), request.body.end()), image);
        if (reply.status != 200) {
            send_json(response, reply);
            return;
        }
        response.set_content(std::string(image.begin(), image.end()), "application/octet-stream");
    });
}

StudioServer::StudioServer() : parts_(std::make_unique<Parts>()) { parts_->add_routes(); }

StudioServer::~StudioServer() {
    parts_->http.end_connections();  // no thread serves a request while the studio goes
    std::error_code ignored;
    if (!parts_->work_folder.empty()) std::filesystem::remove_all(parts_->work_folder, ignored);
}

bool StudioServer::bind(const std::string& host, int port) {
    if (parts_->work_folder.empty()) return false;
    parts_->host = host;
    if (port == 0) {
        parts_->port = parts_->http.bind_to_any_port(host);
    } else if (parts_->http.bind_to_port(host, port)) {
        parts_->port = port;
    } else {
        return false;
    }
    if (parts_->port <= 0) return false;
    parts_->http.widen_backlog();
    return true;
}

int StudioServer::port() const { return parts_->port; }

const std::string& StudioServer::secret() const { return parts_->secret; }

std::string StudioServer::address() const { return address_to_open(parts_->host, parts_->port); }

bool StudioServer::serve() {
    {
        const std::lock_guard<std::mutex> hold(parts_->serving_lock);
        if (parts_->stop_asked) return true;
        parts_->serving = true;
    }
    const bool served = parts_->http.listen_after_bind();
    parts_->served = true;
    return served;
}

void StudioServer::stop() {
    parts_->studio.stop_all();
    {
        const std::lock_guard<std::mutex> hold(parts_->serving_lock);
        parts_->stop_asked = true;
        if (!parts_->serving) return;  // serve() will not start
    }
    while (!parts_->http.is_running() && !parts_->served) std::this_thread::yield();
    parts_->http.stop();
    parts_->http.end_connections();
}

}  // namespace tsl::studio
