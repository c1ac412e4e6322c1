#pragma once
// The pictures the page has sent, kept on the server so that each is sent
// and decoded once: a changed setting converts the kept picture again. At
// most `max_kept_pictures` of them and `max_kept_picture_bytes` in all
// (files and decoded pictures); those used least lately are dropped first.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "conversion/picture_file_conversion.h"

namespace tsl::studio {

inline constexpr size_t max_kept_pictures = 32;
inline constexpr size_t max_kept_picture_bytes = size_t{256} << 20;

// One kept picture: its file in the work folder (removed once the last
// conversion that uses it lets go), the name it was sent with, and the
// picture it decodes to.
struct KeptPicture {
    std::filesystem::path path;
    std::string name;
    size_t bytes = 0;
    KeptPicture(std::filesystem::path path, std::string name, size_t bytes);
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;
    ~KeptPicture();

    // The decoded picture: decoded by the first conversion that asks (the
    // others wait for it), then kept; null when it cannot be decoded.
    std::shared_ptr<const DecodedSource> decoded() const;
    // The file's bytes and the decoded picture's.
    size_t held_bytes() const { return bytes + decoded_bytes_; }

private:
    mutable std::mutex decoding_;
    mutable bool decode_tried_ = false;
    mutable std::shared_ptr<const DecodedSource> decoded_;
    mutable std::atomic<size_t> decoded_bytes_{0};
};

class KeptPictures {
public:
    explicit KeptPictures(std::filesystem::path folder);

    // Keeps the picture under a new id, which it returns; "" with `error`
    // set when it cannot be written.
    std::string keep(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error);

    // The picture kept as `id`, now the one used most lately; null when it is
    // not kept (or no longer).
    std::shared_ptr<const KeptPicture> find(const std::string& id);

    // Drops the picture kept as `id` (one the studio refuses after all).
    void drop(const std::string& id);

    // Drops the least lately used pictures while they hold more than the
    // limit (a picture just decoded holds more).
    void trim();

private:
    std::filesystem::path folder_;
    std::mutex lock_;
    void trim_locked();

    std::list<std::pair<std::string, std::shared_ptr<const KeptPicture>>> pictures_;  // least lately used first
    uint64_t kept_ = 0;
};

}  // namespace tsl::studio
