#include "studio/kept_pictures.h"

#include <cstdio>
#include <random>

#include "base/file_replace.h"

namespace tsl::studio {

KeptPicture::KeptPicture(std::filesystem::path path, std::string name, size_t bytes)
    : path(std::move(path)), name(std::move(name)), bytes(bytes) {}

KeptPicture::~KeptPicture() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::shared_ptr<const DecodedSource> KeptPicture::decoded() const {
    const std::lock_guard<std::mutex> hold(decoding_);
    if (!decode_tried_) {
        std::shared_ptr<const DecodedSource> decoded = decode_source(path.string());
        // A picture that would take half the store is decoded for each conversion instead.
        if (decoded && decoded_source_bytes(*decoded) > max_kept_picture_bytes / 2) return decoded;
        decode_tried_ = true;
        decoded_ = std::move(decoded);
        if (decoded_) decoded_bytes_ = decoded_source_bytes(*decoded_);
    }
    return decoded_;
}

KeptPictures::KeptPictures(std::filesystem::path folder) : folder_(std::move(folder)) {}

namespace {

// An id no page can guess: 64 bits from the system's random source.
std::string new_id() {
    std::random_device source;
    char id[20];
    std::snprintf(id, sizeof id, "%08x%08x", static_cast<unsigned>(source()), static_cast<unsigned>(source()));
    return id;
}

}  // namespace

std::string KeptPictures::keep(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
    std::filesystem::path path;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        path = folder_ / ("picture-" + std::to_string(++kept_));
    }
    if (!replace_file(path.string(), bytes.data(), bytes.size(), error)) return "";
    auto picture = std::make_shared<const KeptPicture>(path, name, bytes.size());
    const std::string id = new_id();
    const std::lock_guard<std::mutex> hold(lock_);
    pictures_.emplace_back(id, std::move(picture));
    trim_locked();
    return id;
}

void KeptPictures::trim() {
    const std::lock_guard<std::mutex> hold(lock_);
    trim_locked();
}

// The newest picture stays, whatever it holds.
void KeptPictures::trim_locked() {
    const auto held = [this] {
        size_t bytes = 0;
        for (const auto& [id, picture] : pictures_) bytes += picture->held_bytes();
        return bytes;
    };
    while (pictures_.size() > 1 && (pictures_.size() > max_kept_pictures || held() > max_kept_picture_bytes)) {
        pictures_.pop_front();
    }
}

std::shared_ptr<const KeptPicture> KeptPictures::find(const std::string& id) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto at = pictures_.begin(); at != pictures_.end(); ++at) {
        if (at->first != id) continue;
        pictures_.splice(pictures_.end(), pictures_, at);
        return pictures_.back().second;
    }
    return nullptr;
}

void KeptPictures::drop(const std::string& id) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto at = pictures_.begin(); at != pictures_.end(); ++at) {
        if (at->first != id) continue;
        pictures_.erase(at);
        return;
    }
}

}  // namespace tsl::studio
