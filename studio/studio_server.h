#pragma once
// The studio's web server: the page, and the API it calls. It answers only
// requests that name the address it serves in their Host header (a page of
// another site cannot reach it through a name of its own); its API answers
// only calls that carry the secret it put in its page and that the browser
// does not say come from another page; no other site may frame the page. It
// takes pictures up to 64 MB, and answers every request it cannot take with
// a JSON error.

#include <memory>
#include <string>

namespace tsl::studio {

class StudioServer {
public:
    StudioServer();
    ~StudioServer();

    // Binds to `host` and `port` (0: any free port); false when it cannot.
    bool bind(const std::string& host, int port);
    int port() const;
    // What the page's calls carry in their X-Studio-Secret header: made anew
    // at every start.
    const std::string& secret() const;
    // The address to open in a browser.
    std::string address() const;
    // Serves until stop() (from another thread).
    bool serve();
    void stop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Most bytes a request may carry.
inline constexpr size_t max_request_bytes = 64u * 1024 * 1024;

}  // namespace tsl::studio
