#include "studio/waiting_room.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unordered_map>

namespace tsl::studio {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection may go on sending (a body it had begun)
// before it is closed: until then what it sends is dropped, so that it can
// read the answer rather than have the connection reset under it.
constexpr std::chrono::milliseconds answered_time{2000};
// A partial head is looked at again this much later: the bytes already
// come stay in the socket (they are peeked, for the server reads them), so
// the socket reads as ready until more come.
constexpr std::chrono::milliseconds partial_head_pause{20};
// How long a stop waits for the requests being served to answer.
constexpr std::chrono::milliseconds stop_grace{1000};
// The watcher looks at its deadlines at least this often.
constexpr std::chrono::milliseconds longest_watch{500};

std::string lower_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The address of a connection's other end, as text ("" when unknown).
std::string peer_address(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
    }
    return text;
}

size_t lines_in(const std::string& head) {
    size_t lines = 1;
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) ++lines;
    return lines;
}

}  // namespace

bool read_request_head(const std::string& head, RequestHead& read) {
    size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const size_t first_space = request_line.find(' ');
    const size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == 0 || first_space == std::string::npos || second_space == std::string::npos) return false;
    read.method = request_line.substr(0, first_space);
    read.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    while (line_end != std::string::npos) {
        const size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) return false;
        if (lower_case(trimmed(line.substr(0, colon))) != "content-length") continue;
        const std::string value = trimmed(line.substr(colon + 1));
        if (read.content_length || value.empty() || value.size() > 19 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            read.length_unreadable = true;
            continue;
        }
        read.content_length = std::stoull(value);
    }
    return true;
}

std::string refusal_response(int status, const std::string& reason, const std::string& json_message) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json_message.size()) +
           "\r\nConnection: close\r\n\r\n" + json_message;
}

WaitingRoom::WaitingRoom(WaitingLimits limits, size_t threads, Serve serve, Check check)
    : limits_(limits), serve_(std::move(serve)), check_(std::move(check)) {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    watcher_ = std::thread([this] { watch(); });
    for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) workers_.emplace_back([this] { work(); });
}

WaitingRoom::~WaitingRoom() {
    stop();
    for (const int end : wake_) {
        if (end >= 0) ::close(end);
    }
}

void WaitingRoom::admit(int socket) {
    const std::string address = peer_address(socket);
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!stopping_) {
            make_room_for(address);
            const Clock::time_point now = Clock::now();
            guests_.push_back({socket, address, now + limits_.head_time, now});
            socket = -1;
        }
    }
    if (socket >= 0) ::close(socket);
    wake_watcher();
}

// Under the lock: the oldest connection of `address` goes when it has its
// share waiting, and the oldest of all when the room is full.
void WaitingRoom::make_room_for(const std::string& address) {
    const auto of_address = [&address](const Guest& guest) { return guest.address == address; };
    if (static_cast<size_t>(std::count_if(guests_.begin(), guests_.end(), of_address)) >= limits_.per_client) {
        const auto oldest = std::find_if(guests_.begin(), guests_.end(), of_address);
        ::close(oldest->socket);
        guests_.erase(oldest);
    }
    if (guests_.size() >= limits_.in_all) {
        ::close(guests_.front().socket);
        guests_.erase(guests_.begin());
    }
}

void WaitingRoom::wake_watcher() {
    if (wake_[1] >= 0) (void)!::write(wake_[1], "w", 1);
}

void WaitingRoom::watch() {
    std::vector<pollfd> watched;
    for (;;) {
        Clock::time_point next = Clock::now() + longest_watch;
        watched.assign(1, pollfd{wake_[0], POLLIN, 0});
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
            const Clock::time_point now = Clock::now();
            for (const Guest& guest : guests_) {
                next = std::min(next, guest.deadline);
                if (guest.next_look <= now) {
                    watched.push_back(pollfd{guest.socket, POLLIN, 0});
                } else {
                    next = std::min(next, guest.next_look);
                }
            }
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        ::poll(watched.data(), watched.size(), static_cast<int>(std::max<int64_t>(0, wait.count()) + 1));
        char drained[64];
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
        std::unordered_map<int, short> ready;
        for (size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0) ready[watched[i].fd] = watched[i].revents;
        }
        const std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) return;
        const Clock::time_point now = Clock::now();
        std::erase_if(guests_, [&](Guest& guest) {
            bool leaves = false;
            if (ready.contains(guest.socket)) look_at(guest, leaves);
            if (!leaves && guest.deadline <= now) {
                ::close(guest.socket);
                leaves = true;
            }
            return leaves;
        });
    }
}

// Under the lock, for a connection with bytes come (or closed): hands it to
// the threads once its head is whole, refuses it, or leaves it waiting.
void WaitingRoom::look_at(Guest& guest, bool& leaves) {
    if (guest.answered) {
        // At most 256 KB a look, so that a fast sender does not keep the
        // watcher from the others.
        char dropped[16384];
        ssize_t come = 0;
        for (int looks = 0; looks < 16 && (come = ::recv(guest.socket, dropped, sizeof dropped, MSG_DONTWAIT)) > 0;
             ++looks) {
        }
        if (come == 0 || (come < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ::close(guest.socket);
            leaves = true;
        }
        return;
    }
    std::string bytes(limits_.head_bytes + 4, '\0');
    const ssize_t come = ::recv(guest.socket, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    if (come < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (come <= 0) {  // gone, or failed
        ::close(guest.socket);
        leaves = true;
        return;
    }
    bytes.resize(static_cast<size_t>(come));
    const size_t head_end = bytes.find("\r\n\r\n");
    leaves = true;
    if (head_end == std::string::npos) {
        if (bytes.size() < limits_.head_bytes + 4) {
            guest.next_look = Clock::now() + partial_head_pause;
            leaves = false;
            return;
        }
        refuse(guest, bytes.size(),
               refusal_response(431, "Request Header Fields Too Large",
                                R"({"error":"the request's head is larger than )" +
                                    std::to_string(limits_.head_bytes / 1024) + R"( KB"})"));
        leaves = false;
        return;
    }
    const std::string head = bytes.substr(0, head_end);
    RequestHead read;
    std::optional<std::string> refusal;
    if (lines_in(head) > limits_.header_lines + 1) {
        refusal = refusal_response(431, "Request Header Fields Too Large",
                                   R"({"error":"the request has more than )" + std::to_string(limits_.header_lines) +
                                       R"( headers"})");
    } else if (!read_request_head(head, read)) {
        refusal = refusal_response(400, "Bad Request", R"({"error":"the request is not HTTP"})");
    } else {
        refusal = check_(read);
    }
    if (refusal) {
        refuse(guest, head_end + 4, *refusal);
        leaves = false;
        return;
    }
    hand_over(guest.socket);
}

// Under the lock: answers a connection on the server's behalf. The head it
// sent is taken first; the connection then stays a while, its further bytes
// dropped, so that closing it finds nothing unread (which would reset it
// before the client read the answer).
void WaitingRoom::refuse(Guest& guest, size_t head_bytes, const std::string& response) {
    std::vector<char> head(head_bytes);
    (void)!::recv(guest.socket, head.data(), head.size(), MSG_DONTWAIT);
    (void)!::send(guest.socket, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(guest.socket, SHUT_WR);
    guest.answered = true;
    guest.deadline = Clock::now() + answered_time;
    guest.next_look = Clock::now();
}

// Under the lock.
void WaitingRoom::hand_over(int socket) {
    ready_.push_back(socket);
    work_ready_.notify_one();
}

void WaitingRoom::work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_ready_.wait(hold, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_) return;
        const int socket = ready_.front();
        ready_.pop_front();
        being_served_.insert(socket);
        hold.unlock();
        serve_(socket);
        hold.lock();
        being_served_.erase(socket);
        if (being_served_.empty()) served_all_.notify_all();
    }
}

void WaitingRoom::stop() {
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (!stopping_) {
            stopping_ = true;
            for (const Guest& guest : guests_) ::close(guest.socket);
            guests_.clear();
            for (const int socket : ready_) ::close(socket);
            ready_.clear();
        }
        work_ready_.notify_all();
        // A request being served has a moment to answer (a conversion told
        // to stop answers at once); then its reads and writes are cut.
        served_all_.wait_for(hold, stop_grace, [this] { return being_served_.empty(); });
        for (const int socket : being_served_) ::shutdown(socket, SHUT_RDWR);
    }
    wake_watcher();
    if (watcher_.joinable()) watcher_.join();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

size_t WaitingRoom::waiting() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return guests_.size();
}

}  // namespace tsl::studio
