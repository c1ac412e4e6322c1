#include "base/interrupted_writes.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace tsl {

namespace {

// Side by side conversions write a few files at once; a handful of slots is plenty.
constexpr int slots = 64;

// A slot is claimed (taken), then its path written, then published (ready):
// the handler reads only published paths, and nothing it calls allocates.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};

Slot temporaries[slots];

extern "C" void remove_temporaries_and_end(int signal_number) {
    for (Slot& slot : temporaries) {
        if (slot.ready.load()) ::unlink(slot.path);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void clean_up_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // a signal the program was started to ignore (nohup) stays ignored
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

int remember_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < slots; ++i) {
        bool free_slot = false;
        if (!temporaries[i].taken.compare_exchange_strong(free_slot, true)) continue;
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].ready.store(true);
        return i;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot < 0 || slot >= slots) return;
    temporaries[slot].ready.store(false);
    temporaries[slot].taken.store(false);
}

}  // namespace tsl
