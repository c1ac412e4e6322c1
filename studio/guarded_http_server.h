#pragma once
// The HTTP library's server with the studio's waiting room in front: the
// library takes the connections, the room holds each until its request's
// head has come, and one of the room's threads then serves that one request
// and closes the connection.

#include <httplib.h>

#include <cstddef>

#include "studio/waiting_room.h"

namespace tsl::studio {

class GuardedHttpServer : public httplib::Server {
public:
    GuardedHttpServer(WaitingLimits limits, size_t threads, WaitingRoom::Check check);
    ~GuardedHttpServer() override;

    // After binding: lets the system hold many connections not yet taken, so
    // that a burst of them (or a client opening hundreds) delays no other.
    void widen_backlog();
    // After stop(): ends every connection it holds at once, served or not.
    void end_connections();

private:
    bool process_and_close_socket(socket_t socket) override;
    void serve(int socket);

    WaitingRoom room_;
};

}  // namespace tsl::studio
