#pragma once
// Where the studio's connections wait, off its serving threads, until the
// head of their request (the request line and the headers) has come whole.
// A connection that says nothing, or trickles, never holds a thread: it is
// closed once its head has not come within the limit's time. A client (one
// address) keeps a bounded number of connections waiting, its oldest closed
// first, so that its newest, such as the page's own call, is always heard
// whatever else it has left open. A head too large, or one the server
// refuses by what it says (a body too long for its path), is answered at
// once and closed: no body is read for it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tsl::studio {

struct WaitingLimits {
    std::chrono::milliseconds head_time{5000};  // from the connection to its head's end
    size_t per_client = 64;                     // connections of one address waiting at once
    size_t in_all = 1024;                       // connections waiting at once
    size_t head_bytes = 16 * 1024;              // the request line and the headers
    size_t header_lines = 100;
};

// What the room reads of a head for the server's check.
struct RequestHead {
    std::string method;
    std::string target;
    std::optional<uint64_t> content_length;  // absent: the request says none
    bool length_unreadable = false;          // given twice, or not a number
};

// Splits a whole head (without its closing empty line); false when it is not
// one: no request line, or a line that is not a header.
bool read_request_head(const std::string& head, RequestHead& read);

// An answer the room gives on the server's behalf: a whole HTTP response.
std::string refusal_response(int status, const std::string& reason, const std::string& json_message);

class WaitingRoom {
public:
    // `serve` runs on one of `threads` threads for each connection whose head
    // has come, and closes it. `check` sees each head first and returns a
    // whole response to refuse it with, or nothing to let it be served.
    using Serve = std::function<void(int socket)>;
    using Check = std::function<std::optional<std::string>(const RequestHead&)>;
    WaitingRoom(WaitingLimits limits, size_t threads, Serve serve, Check check);
    ~WaitingRoom();
    WaitingRoom(const WaitingRoom&) = delete;
    WaitingRoom& operator=(const WaitingRoom&) = delete;

    // Takes a connection the server accepted (closed at once after stop()).
    void admit(int socket);
    // Closes the waiting connections, gives those being served a second to
    // answer, then cuts their reads and writes, and waits for the threads.
    void stop();
    size_t waiting() const;

private:
    struct Guest {
        int socket;
        std::string address;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point next_look;  // a partial head is looked at again later
        bool answered = false;  // refused: what it still sends is read and dropped until it closes
    };
    void watch();
    void look_at(Guest& guest, bool& leaves);
    void refuse(Guest& guest, size_t head_bytes, const std::string& response);
    void make_room_for(const std::string& address);
    void hand_over(int socket);
    void work();
    void wake_watcher();

    const WaitingLimits limits_;
    const Serve serve_;
    const Check check_;
    mutable std::mutex lock_;
    std::condition_variable work_ready_;
    std::condition_variable served_all_;
    std::vector<Guest> guests_;      // in the order they came
    std::deque<int> ready_;          // heads whole, for the threads
    std::set<int> being_served_;
    bool stopping_ = false;
    int wake_[2] = {-1, -1};         // a pipe that wakes the watcher
    std::thread watcher_;
    std::vector<std::thread> workers_;
};

}  // namespace tsl::studio
