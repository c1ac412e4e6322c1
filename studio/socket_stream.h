#pragma once
// A connection as the HTTP library reads and writes it, for the connections
// the studio's waiting room hands on: reads and writes wait at most their
// timeouts, reads are buffered.

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

namespace tsl::studio {

class SocketStream final : public httplib::Stream {
public:
    SocketStream(int socket, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* bytes, size_t size) override;
    ssize_t write(const char* bytes, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

private:
    int socket_;
    std::chrono::milliseconds read_timeout_;
    std::chrono::milliseconds write_timeout_;
    std::vector<char> buffer_;
    size_t buffered_from_ = 0;
    size_t buffered_to_ = 0;
};

}  // namespace tsl::studio
