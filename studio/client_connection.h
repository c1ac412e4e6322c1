#pragma once
// Whether the client of a request has gone (closed its connection), so that
// its conversion can stop. The web library hands a handler the request's
// addresses but not its socket: the socket is found among the process's
// own by those addresses, once, and then asked without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace tsl::studio {

class ClientConnection {
public:
    // The connection from `remote_address`:`remote_port` to `local_port`
    // (IPv4 or IPv6); none found: it never counts as gone.
    ClientConnection(const std::string& remote_address, int remote_port, int local_port);

    // True once the client has closed the connection or it broke. Asks the
    // socket at most every `interval` (a conversion asks often, from its
    // threads at once).
    bool gone();

    bool found() const { return socket_ >= 0; }

    static constexpr std::chrono::milliseconds interval{20};

private:
    int socket_ = -1;
    std::atomic<bool> gone_{false};
    std::atomic<int64_t> asked_{0};  // steady clock, nanoseconds
};

}  // namespace tsl::studio
