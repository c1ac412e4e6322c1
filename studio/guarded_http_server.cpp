#include "studio/guarded_http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "studio/socket_stream.h"

namespace tsl::studio {

namespace {

// How long a request's body and its answer may stall.
constexpr std::chrono::milliseconds read_timeout{5000};
constexpr std::chrono::milliseconds write_timeout{5000};

// The library's queue for accepted connections runs each at once on the
// thread that accepted it: all that does is admit it to the waiting room.
class AdmitAtOnce final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> admit) override { admit(); }
    void shutdown() override {}
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(WaitingLimits limits, size_t threads, WaitingRoom::Check check)
    : room_(limits, threads, [this](int socket) { serve(socket); }, std::move(check)) {
    new_task_queue = [] { return new AdmitAtOnce; };
}

GuardedHttpServer::~GuardedHttpServer() { room_.stop(); }

void GuardedHttpServer::widen_backlog() {
    // (The library listens with room for 5; listening again widens it.)
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

void GuardedHttpServer::end_connections() { room_.stop(); }

bool GuardedHttpServer::process_and_close_socket(socket_t socket) {
    room_.admit(socket);
    return true;
}

// One request a connection: a refused request's body is never taken for
// the next request (the page's calls open new connections as they need).
void GuardedHttpServer::serve(int socket) {
    SocketStream stream(socket, read_timeout, write_timeout);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

}  // namespace tsl::studio
