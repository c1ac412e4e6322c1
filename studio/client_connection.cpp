#include "studio/client_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tsl::studio {

namespace {

// The address and port of a socket address, IPv4 or IPv6 (an IPv4 address
// mapped into IPv6 as its plain form).
bool address_of(const sockaddr_storage& address, std::string& text, int& port) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer);
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    text = buffer;
    if (text.starts_with("::ffff:") && text.find('.') != std::string::npos) text = text.substr(7);
    return true;
}

bool socket_is(int descriptor, const std::string& remote_address, int remote_port, int local_port) {
    sockaddr_storage local{}, remote{};
    socklen_t local_length = sizeof local, remote_length = sizeof remote;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return false;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0) return false;
    std::string local_text, remote_text;
    int local_found = 0, remote_found = 0;
    return address_of(local, local_text, local_found) && address_of(remote, remote_text, remote_found) &&
           local_found == local_port && remote_found == remote_port && remote_text == remote_address;
}

}  // namespace

ClientConnection::ClientConnection(const std::string& remote_address, int remote_port, int local_port) {
    // The process's open descriptors, as the system lists them (a few dozen,
    // where the limit may be a million).
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
        const int descriptor = std::stoi(name);
        if (socket_is(descriptor, remote_address, remote_port, local_port)) {
            socket_ = descriptor;
            return;
        }
    }
}

bool ClientConnection::gone() {
    if (socket_ < 0 || gone_) return gone_;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    int64_t asked = asked_;
    if (now - asked < std::chrono::nanoseconds(interval).count() || !asked_.compare_exchange_strong(asked, now)) {
        return false;  // asked lately, or by another of the conversion's threads just now
    }
    char byte = 0;
    const ssize_t peeked = recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // 0: the client closed its side; an error other than "nothing yet": the connection broke
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gone_ = true;
    return gone_;
}

}  // namespace tsl::studio
