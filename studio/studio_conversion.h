#pragma once
// The studio's conversions: a picture (or a test card) and the page's
// settings in, the picture file, the views the page shows, the figures and
// the command line out, as a JSON reply. Conversions run side by side,
// at most a few at a time, each with its own settings and messages; a newer
// request of the same page supersedes an older one still running.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/kept_pictures.h"
#include "studio/reply.h"

namespace tsl::studio {

// What the page sends: the picture's bytes and name (or a test card's name),
// the settings, and which request of which page this is.
struct ConversionRequest {
    std::vector<uint8_t> picture;
    std::string picture_name;
    std::string picture_id;  // a picture the page sent before (keep_picture), instead of its bytes
    std::string card;  // "_test0" to "_test2", instead of a picture
    nlohmann::json settings = nlohmann::json::object();
    std::string page;        // the page's own token
    uint64_t sequence = 0;   // its requests count up
    // True once the page that asked has gone (closed its connection): the
    // conversion stops then. None: it never goes.
    std::function<bool()> client_gone;
};

// How many pages' newest conversions are kept for their figures.
inline constexpr size_t max_kept_results = 100;

// The most pixels a picture may have: 64 megapixels.
inline constexpr uint64_t max_picture_pixels = 64ull * 1000 * 1000;

class Studio {
public:
    // `work_folder`: where the pictures the pages send are kept (private to
    // this process); `workers`: conversions at most at once.
    Studio(std::filesystem::path work_folder, int workers);

    // Keeps a picture the page sends once, for the conversions that name it
    // by the id the reply gives.
    Reply keep_picture(const std::vector<uint8_t>& bytes, const std::string& name);

    // The picture file, its views (as parts) and the command line, quickly;
    // the figures, which take longer to measure, come from figures().
    Reply convert(const ConversionRequest& request);

    // The figures of the page's newest conversion, when it is `sequence`,
    // with the map of the eye's error as a part.
    Reply figures(const std::string& page, uint64_t sequence);

    // How far the page's conversion `sequence` is, 0 to 1.
    Reply progress(const std::string& page, uint64_t sequence);

    // The page gave up its request `sequence` (and any older): a conversion
    // of it still running stops.
    void cancel(const std::string& page, uint64_t sequence);

    // Stops every running conversion at its next check and lets every
    // queued one go on to find itself stopped: the studio is closing.
    void stop_all();

    // The picture file's ROM image, as tslrom makes it.
    Reply rom_image(const std::vector<uint8_t>& picture_file, std::vector<uint8_t>& image);

private:
    bool superseded(const std::string& page, uint64_t sequence);
    void note_request(const std::string& page, uint64_t sequence);
    void take_worker();
    void give_back_worker();

    KeptPictures pictures_;
    int free_workers_;
    std::mutex lock_;
    std::condition_variable worker_freed_;
    std::map<std::string, uint64_t> newest_request_;
    struct Measured;  // a conversion kept for its figures
    std::map<std::string, std::shared_ptr<const Measured>> newest_result_;
    std::list<std::string> result_order_;  // the pages of newest_result_, the least lately converted first
    std::map<std::string, std::pair<uint64_t, double>> progress_;  // by page: its conversion and how far
    std::atomic<bool> stopping_{false};
};

}  // namespace tsl::studio
