#include "studio/socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace tsl::studio {

namespace {

constexpr size_t read_buffer_bytes = 4096;

bool ready_for(int socket, short events, std::chrono::milliseconds timeout) {
    pollfd watched{socket, events, 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) > 0 && (watched.revents & events) != 0;
}

void ip_and_port(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

SocketStream::SocketStream(int socket, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
    : socket_(socket), read_timeout_(read_timeout), write_timeout_(write_timeout), buffer_(read_buffer_bytes) {}

bool SocketStream::is_readable() const {
    return buffered_from_ < buffered_to_ || ready_for(socket_, POLLIN, read_timeout_);
}

bool SocketStream::is_writable() const { return ready_for(socket_, POLLOUT, write_timeout_); }

ssize_t SocketStream::read(char* bytes, size_t size) {
    if (buffered_from_ == buffered_to_) {
        if (!ready_for(socket_, POLLIN, read_timeout_)) return -1;
        if (size >= buffer_.size()) return ::recv(socket_, bytes, size, 0);
        const ssize_t come = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
        if (come <= 0) return come;
        buffered_from_ = 0;
        buffered_to_ = static_cast<size_t>(come);
    }
    const size_t taken = std::min(size, buffered_to_ - buffered_from_);
    std::memcpy(bytes, buffer_.data() + buffered_from_, taken);
    buffered_from_ += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t SocketStream::write(const char* bytes, size_t size) {
    if (!is_writable()) return -1;
    return ::send(socket_, bytes, size, MSG_NOSIGNAL);
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip_and_port(address, ip, port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) ip_and_port(address, ip, port);
}

}  // namespace tsl::studio
