// The studio's server against clients that do not behave: heads too large
// or unreadable, bodies too long for their call (refused before any of it
// is read), a thousand connections left open with nothing said, and
// addresses of every kind (IPv6, every address of the machine).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "source/image_io.h"
#include "studio/served_hosts.h"
#include "studio/studio_server.h"
#include "studio/waiting_room.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

// A studio served on its own thread while the test runs.
class RunningStudio {
public:
    explicit RunningStudio(const std::string& host) {
        image_io();
        bound_ = server_.bind(host, 0);
        if (bound_) serving_ = std::thread([this] { server_.serve(); });
    }
    ~RunningStudio() {
        if (!bound_) return;
        server_.stop();
        serving_.join();
    }
    bool bound() const { return bound_; }
    int port() const { return server_.port(); }
    std::string address() const { return server_.address(); }

private:
    studio::StudioServer server_;
    bool bound_ = false;
    std::thread serving_;
};

// A connection to `port` on the loopback (IPv4 or IPv6), or -1.
int connect_to(int port, bool ipv6 = false) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    int connected = -1;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (connected == 0) return fd;
    ::close(fd);
    return -1;
}

// Sends `request` whole and reads the answer until the server closes.
std::string exchange(int port, const std::string& request, bool ipv6 = false) {
    const int fd = connect_to(port, ipv6);
    if (fd < 0) return "(no connection)";
    std::string reply;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// True once the server has closed `fd` (waits at most `seconds`, a bound for
// a failing test only).
bool closed_by_server(int fd, int seconds) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, seconds * 1000) <= 0) return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

struct RawRequest {
    const char* name;
    std::string head;  // after the request line's method and before the Host header
    const char* status_line;
    const char* error;
};

const RawRequest raw_requests[] = {
    {"HeadLargerThan16KB", "GET / HTTP/1.1\r\nX-Large: " + std::string(17000, 'x') + "\r\n",
     "HTTP/1.1 431 ", "the request's head is larger than 16 KB"},
    {"MoreThan100Headers",
     [] {
         std::string head = "GET / HTTP/1.1\r\n";
         for (int i = 0; i < 101; ++i) head += "X-" + std::to_string(i) + ": 1\r\n";
         return head;
     }(),
     "HTTP/1.1 431 ", "the request has more than 100 headers"},
    {"BodyLargerThan64MB", "POST /api/convert HTTP/1.1\r\nContent-Length: 67108865\r\n", "HTTP/1.1 413 ",
     "the request is larger than 64 MB"},
    {"BodyOnAGet", "GET / HTTP/1.1\r\nContent-Length: 5\r\n", "HTTP/1.1 413 ", "a GET request carries no body"},
    {"LengthGivenTwice", "POST /api/rom HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n", "HTTP/1.1 400 ",
     "the request's length (Content-Length) is unreadable"},
    {"LengthInWords", "POST /api/rom HTTP/1.1\r\nContent-Length: five\r\n", "HTTP/1.1 400 ",
     "the request's length (Content-Length) is unreadable"},
    {"NotHttp", "hello\r\n", "HTTP/1.1 400 ", "the request is not HTTP"},
    {"TargetLongerThan8KB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n", "HTTP/1.1 414 ",
     "the request cannot be taken (414)"},
};

void PrintTo(const RawRequest& request, std::ostream* out) { *out << request.name; }

class StudioGuard : public testing::TestWithParam<RawRequest> {
protected:
    static void SetUpTestSuite() { studio_ = std::make_unique<RunningStudio>("127.0.0.1"); }
    static void TearDownTestSuite() { studio_.reset(); }
    static std::unique_ptr<RunningStudio> studio_;
};

std::unique_ptr<RunningStudio> StudioGuard::studio_;

// Answered at once with the reason, and only the head is read: a body too
// long for its call is never sent here, and the answer comes all the same.
TEST_P(StudioGuard, RefusesWhatItCannotTakeFromTheHeadAlone) {
    ASSERT_TRUE(studio_->bound());
    const RawRequest& request = GetParam();
    const std::string reply =
        exchange(studio_->port(), request.head + "Host: 127.0.0.1:" + std::to_string(studio_->port()) + "\r\n\r\n");
    EXPECT_EQ(reply.rfind(request.status_line, 0), 0u) << reply.substr(0, 200);
    EXPECT_NE(reply.find(std::string(R"("error":")") + request.error + "\""), std::string::npos) << reply;
    EXPECT_TRUE(httplib::Client("127.0.0.1", studio_->port()).Get("/")) << "the server is still up";
}

INSTANTIATE_TEST_SUITE_P(Heads, StudioGuard, testing::ValuesIn(raw_requests),
                         [](const testing::TestParamInfo<RawRequest>& info) { return info.param.name; });

// A thousand connections that say nothing hold no thread: the page is
// answered while they are open, and the oldest of them are closed to make
// room, as is any connection whose head does not come within its time.
TEST_F(StudioGuard, AThousandSilentConnectionsLeaveThePageItsAnswers) {
    ASSERT_TRUE(studio_->bound());
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::vector<int> silent;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connect_to(studio_->port());
        if (fd < 0) break;
        silent.push_back(fd);
    }
    ASSERT_EQ(silent.size(), 1000u);
    httplib::Client page("127.0.0.1", studio_->port());
    page.set_read_timeout(30);
    const auto result = page.Get("/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_TRUE(closed_by_server(silent.front(), 30)) << "the oldest made room";
    EXPECT_TRUE(closed_by_server(silent.back(), 30)) << "the newest, once its time was up";
    for (const int fd : silent) ::close(fd);
}

TEST(StudioAddresses, IPv6AndEveryAddressOfTheMachineAreServed) {
    struct Served {
        const char* host;
        bool over_ipv6;
        const char* named;  // in the Host header, with the port after it
        int status;
    };
    const Served cases[] = {
        {"::1", true, "[::1]", 200},           {"::1", true, "localhost", 200},
        {"::1", true, "127.0.0.1", 403},       {"0.0.0.0", false, "127.0.0.1", 200},
        {"0.0.0.0", false, "localhost", 200},  {"0.0.0.0", false, "192.168.1.20", 200},
        {"0.0.0.0", false, "example.com", 403}, {"::", true, "[::1]", 200},
        {"::", false, "127.0.0.1", 200},       {"::", true, "rebound.example", 403},
    };
    for (const Served& served : cases) {
        SCOPED_TRACE(std::string(served.host) + " named as " + served.named);
        RunningStudio studio(served.host);
        ASSERT_TRUE(studio.bound());
        const std::string reply = exchange(studio.port(), "GET / HTTP/1.1\r\nHost: " + std::string(served.named) + ":" +
                                                              std::to_string(studio.port()) + "\r\n\r\n",
                                           served.over_ipv6);
        EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(served.status) + " ", 0), 0u) << reply.substr(0, 200);
    }
    RunningStudio ipv6("::1");
    EXPECT_EQ(ipv6.address(), "http://[::1]:" + std::to_string(ipv6.port()) + "/");
    RunningStudio everywhere("0.0.0.0");
    EXPECT_EQ(everywhere.address(), "http://127.0.0.1:" + std::to_string(everywhere.port()) + "/");
}

TEST(StudioHeads, AreReadForTheirMethodTargetAndLength) {
    studio::RequestHead head;
    ASSERT_TRUE(studio::read_request_head("POST /api/rom HTTP/1.1\r\nHost: a:1\r\ncontent-length:  42 ", head));
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "/api/rom");
    EXPECT_EQ(head.content_length, 42u);
    EXPECT_FALSE(head.length_unreadable);
    studio::RequestHead none;
    ASSERT_TRUE(studio::read_request_head("GET / HTTP/1.1", none));
    EXPECT_FALSE(none.content_length);
    studio::RequestHead huge;
    ASSERT_TRUE(studio::read_request_head("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999", huge));
    EXPECT_TRUE(huge.length_unreadable);
    studio::RequestHead broken;
    EXPECT_FALSE(studio::read_request_head("GET / HTTP/1.1\r\nno colon here", broken));
    EXPECT_FALSE(studio::read_request_head("GET", broken));
}

}  // namespace
}  // namespace tsl::test
