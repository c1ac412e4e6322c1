// tslstudio: serves the studio's page on this machine, by default at
// http://127.0.0.1:8320/, until interrupted.

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/text_numbers.h"
#include "studio/studio_server.h"

namespace {

int usage_error(const char* text) {
    std::fprintf(stderr, "tslstudio: %s (usage: tslstudio [--port N] [--host ADDR])\n", text);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 8320;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            std::puts("tslstudio - see, tune and compare conversions in the browser");
            std::puts("usage: tslstudio [--port N] [--host ADDR]   (default: 127.0.0.1, port 8320; 0: any free port)");
            return 0;
        }
        if ((option != "--port" && option != "--host") || i + 1 == argc) return usage_error("invalid argument");
        const std::string value = argv[++i];
        if (option == "--host") {
            host = value;
            continue;
        }
        const int64_t number = tsl::read_leading_integer(value);
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || number > 65535) {
            return usage_error("the port is a number from 0 to 65535");
        }
        port = static_cast<int>(number);
    }
    // Interrupts are taken by a thread of their own, which stops the server
    // so that it cleans up after itself.
    static sigset_t stopping;  // static, as the stopper's state below
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    tsl::studio::StudioServer server;
    if (!server.bind(host, port)) {
        std::fprintf(stderr, "tslstudio: cannot listen on %s port %d\n", host.c_str(), port);
        return 1;
    }
    std::printf("tslstudio: open %s in a browser (Ctrl-C stops it)\n", server.address().c_str());
    std::fflush(stdout);
    // The first interrupt stops the conversions and the server, which then
    // cleans up; a second one ends the process at once. The server is not
    // destroyed while the stop is still being handed to it.
    static std::mutex stop_lock;  // static: a late signal finds them whatever main has ended
    static std::condition_variable stop_done;
    enum class Stop { none, stopping, stopped, closing };
    static Stop stop = Stop::none;
    std::thread stopper([&server] {
        int signal = 0;
        sigwait(&stopping, &signal);
        {
            const std::lock_guard<std::mutex> hold(stop_lock);
            if (stop != Stop::none) return;  // the server has ended on its own
            stop = Stop::stopping;
        }
        std::puts("tslstudio: stopping (Ctrl-C again ends it at once)");
        std::fflush(stdout);
        server.stop();
        {
            // Told under the lock: main cannot go on (and end) while it is being told.
            const std::lock_guard<std::mutex> hold(stop_lock);
            stop = Stop::stopped;
            stop_done.notify_all();
        }
        sigwait(&stopping, &signal);
        std::fprintf(stderr, "tslstudio: stopped at once\n");
        std::_Exit(130);
    });
    stopper.detach();
    const bool served = server.serve();
    std::unique_lock<std::mutex> hold(stop_lock);
    if (stop == Stop::none) stop = Stop::closing;
    stop_done.wait(hold, [] { return stop != Stop::stopping; });
    return served ? 0 : 1;
}
