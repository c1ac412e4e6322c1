#pragma once
// A reply of the studio's API, from either of its back ends: a status, JSON,
// and binary parts beside it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsl::studio {

// Binary data a reply carries beside its JSON: a picture file, a PNG.
struct ReplyPart {
    std::string name;
    std::string type;  // "image/png", "application/octet-stream"
    std::vector<uint8_t> bytes;
};

struct Reply {
    Reply(int status = 200, nlohmann::json body = nullptr, std::vector<ReplyPart> parts = {})
        : status(status), body(std::move(body)), parts(std::move(parts)) {}
    int status;
    nlohmann::json body;
    std::vector<ReplyPart> parts;
};

// A reply saying what is wrong, in one line.
inline Reply error_reply(int status, const std::string& message) { return Reply{status, {{"error", message}}}; }

}  // namespace tsl::studio
