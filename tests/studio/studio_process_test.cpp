// tslstudio as a process: it stops its conversions and exits when told,
// ends at once on a second interrupt, and clears the folders a killed run
// left behind.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace tsl::test {
namespace {

// A running tslstudio on any free port, its temporary folders in `temp`.
class StudioProcess {
public:
    explicit StudioProcess(const std::filesystem::path& temp) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("TMPDIR", temp.c_str(), 1);
            ::execl(TSLSTUDIO_BINARY, TSLSTUDIO_BINARY, "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // The first line names the address: "tslstudio: open http://127.0.0.1:PORT/ ..."
        const std::string line = read_line();
        std::smatch found;
        if (std::regex_search(line, found, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) port_ = std::stoi(found[1]);
    }
    ~StudioProcess() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    int port() const { return port_; }
    // The next line it prints (empty at the end).
    std::string read_line() const {
        std::string line;
        char c = 0;
        while (::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    void signal(int number) const { ::kill(pid_, number); }
    // Waits for the process to end; its exit status, or 128 + a signal's number.
    int wait() {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    // A client as the studio's page is, with the secret from the page.
    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(120);
        const auto page = client.Get("/");
        std::smatch found;
        const std::string body = page ? page->body : "";
        if (std::regex_search(body, found, std::regex(R"re(studio-secret" content="([0-9a-f]+)")re"))) {
            client.set_default_headers({{"X-Studio-Secret", found[1]}});
        }
        return client;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    int status_ = -1;
};

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The process of a child that has ended: a number no process has.
pid_t a_dead_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(StudioProcess, ATerminationStopsTheConversionsAndTheStudioCleansUp) {
    TempDir temp;
    StudioProcess studio(temp.path());
    ASSERT_GT(studio.port(), 0);
    httplib::Client client = studio.client();
    int status = 0;
    std::string body;
    std::thread slow([&] {
        const auto result = client.Post("/api/convert", httplib::MultipartFormDataItems{
                                                            {"card", "_test2", "", ""},
                                                            {"settings", R"({"-m": "5", "-nnd": "16"})", "", ""},
                                                            {"page", "p", "", ""},
                                                            {"sequence", "1", "", ""}});
        if (result) status = result->status, body = result->body;
    });
    // Once the conversion is under way, as its progress says.
    httplib::Client watcher = studio.client();
    double fraction = 0;
    for (int i = 0; i < 100000 && fraction <= 0; ++i) {
        const auto progress = watcher.Post("/api/progress", httplib::MultipartFormDataItems{
                                                                 {"page", "p", "", ""}, {"sequence", "1", "", ""}});
        if (progress) fraction = nlohmann::json::parse(progress->body, nullptr, false).value("progress", 0.0);
    }
    ASSERT_GT(fraction, 0.0);
    ASSERT_LT(fraction, 1.0);
    studio.signal(SIGTERM);
    EXPECT_EQ(studio.read_line(), "tslstudio: stopping (Ctrl-C again ends it at once)");
    EXPECT_EQ(studio.wait(), 0);
    slow.join();
    EXPECT_EQ(status, 503);
    EXPECT_EQ(nlohmann::json::parse(body, nullptr, false)["error"], "the studio is stopping");
    EXPECT_TRUE(folder_names(temp.path()).empty()) << "its work folder is left";
}

// While a connection trickles its request's body, the server waits a moment
// for it before cutting it; a second interrupt ends the process then and
// there.
TEST(StudioProcess, ASecondInterruptEndsItAtOnce) {
    TempDir temp;
    StudioProcess studio(temp.path());
    ASSERT_GT(studio.port(), 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(studio.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::atomic<bool> ended{false};
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(studio.port()) +
                             "\r\nContent-Length: 600\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    std::thread trickle([fd, &ended] {
        for (size_t i = 0; i < 600 && !ended; ++i) {
            (void)!::send(fd, "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // The server has taken the connection once a request after it is answered.
    ASSERT_TRUE(studio.client().Get("/"));
    studio.signal(SIGINT);
    EXPECT_EQ(studio.read_line(), "tslstudio: stopping (Ctrl-C again ends it at once)");
    studio.signal(SIGINT);
    const int status = studio.wait();
    ended = true;
    trickle.join();
    ::close(fd);
    EXPECT_EQ(status, 130);
}

// A connection to the studio on the loopback, or -1.
int connect_to_port(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// One interrupt ends the studio, with status 0, while its clients hold a
// thousand silent connections, trickle heads and a body, and leave an answer
// unread: nothing they do keeps it up.
TEST(StudioProcess, AnInterruptEndsItWhateverItsClientsDo) {
    TempDir temp;
    StudioProcess studio(temp.path());
    ASSERT_GT(studio.port(), 0);
    std::vector<int> held;
    for (int i = 0; i < 1000; ++i) held.push_back(connect_to_port(studio.port()));
    std::vector<int> trickling;
    for (int i = 0; i < 8; ++i) trickling.push_back(connect_to_port(studio.port()));
    const int slow_body = connect_to_port(studio.port());
    const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(studio.port()) +
                             "\r\nContent-Length: 1000000\r\n\r\n";
    ASSERT_EQ(::send(slow_body, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const int unread = connect_to_port(studio.port());
    const std::string page_request = "GET /TSLSHOW.TOS HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(studio.port()) +
                                     "\r\n\r\n";
    ASSERT_EQ(::send(unread, page_request.data(), page_request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(page_request.size()));
    std::atomic<bool> ended{false};
    std::thread trickle([&] {
        for (int i = 0; i < 600 && !ended; ++i) {
            for (const int fd : trickling) (void)!::send(fd, "G", 1, MSG_NOSIGNAL);
            (void)!::send(slow_body, "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(studio.client().Get("/")) << "the page is answered meanwhile";
    const auto interrupted = std::chrono::steady_clock::now();
    studio.signal(SIGINT);
    EXPECT_EQ(studio.read_line(), "tslstudio: stopping (Ctrl-C again ends it at once)");
    EXPECT_EQ(studio.wait(), 0);
    const auto stopping = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    RecordProperty("seconds_to_stop", std::to_string(stopping));
    ended = true;
    trickle.join();
    for (const int fd : held) ::close(fd);
    for (const int fd : trickling) ::close(fd);
    ::close(slow_body);
    ::close(unread);
    EXPECT_TRUE(folder_names(temp.path()).empty()) << "its work folder is left";
}

TEST(StudioProcess, ClearsTheWorkFoldersOfKilledRunsAndOnlyThose) {
    TempDir temp;
    const std::string abandoned = "tslstudio-" + std::to_string(a_dead_process()) + "-abcdef";
    const std::string running = "tslstudio-" + std::to_string(::getpid()) + "-ghijkl";
    for (const std::string& name : {abandoned, running, std::string("tslstudio-notes")}) {
        std::filesystem::create_directory(temp / name);
        std::ofstream(temp / name / "upload-1") << "x";
    }
    StudioProcess studio(temp.path());
    ASSERT_GT(studio.port(), 0);
    const std::vector<std::string> names = folder_names(temp.path());
    EXPECT_EQ(std::count(names.begin(), names.end(), abandoned), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), running), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "tslstudio-notes"), 1);
    studio.signal(SIGTERM);
    EXPECT_EQ(studio.wait(), 0);
}

}  // namespace
}  // namespace tsl::test
