#pragma once
// The pictures the page has sent, kept on the server so that each is sent
// once: a changed setting converts the kept file again. At most
// `max_kept_pictures` of them and `max_kept_picture_bytes` in all; those
// used least lately are dropped first.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tsl::studio {

inline constexpr size_t max_kept_pictures = 32;
inline constexpr size_t max_kept_picture_bytes = size_t{256} << 20;

// One kept picture: its file in the work folder (removed once the last
// conversion that uses it lets go) and the name it was sent with.
struct KeptPicture {
    std::filesystem::path path;
    std::string name;
    size_t bytes = 0;
    KeptPicture(std::filesystem::path path, std::string name, size_t bytes);
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;
    ~KeptPicture();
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

private:
    std::filesystem::path folder_;
    std::mutex lock_;
    std::list<std::pair<std::string, std::shared_ptr<const KeptPicture>>> pictures_;  // least lately used first
    size_t bytes_ = 0;
    uint64_t kept_ = 0;
};

}  // namespace tsl::studio
