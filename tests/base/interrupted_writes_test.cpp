// A program ended by a signal while it writes a file leaves nothing behind
// but what was there before; a file size limit is an ordinary failure.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/file_replace.h"
#include "base/interrupted_writes.h"
#include "support/test_support.h"

namespace tsl {
namespace {

// Runs `child` in a child process and returns its wait status.
template <typename Child>
int in_child(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A gtest assertion failing here would be recorded only in the child's copy of memory, so
        // the children report through exit codes. _exit skips destructors and exit handlers, so
        // the child's copy of a TempDir is not destroyed.
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw status, to be read with the W macros, tells a normal exit from death by a signal.
    return status;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // The iteration order is unspecified; callers compare only a count or a single name.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(InterruptedWrites, ASignalMidWriteRemovesTheTemporaryAndEndsAsTheSignalWould) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        test::TempDir folder;
        test::write_bytes(folder / "picture.TSL", {1, 2, 3});
        const std::string target = (folder / "picture.TSL").string();
        const int status = in_child([&] {
            clean_up_on_signals();
            FileReplacement file;
            if (!file.open(target)) ::_exit(3);
            // Without a temporary present, the later check that it is gone would prove nothing.
            if (names_in(folder.path()).size() != 2) ::_exit(4);  // the temporary beside the target
            ::kill(::getpid(), signal_number);
            ::_exit(5);  // not reached
        });
        // A handler that cleaned up and then called exit would fail here: the process must die of
        // the signal itself.
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signal_number << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"picture.TSL"}) << "signal " << signal_number;
        EXPECT_EQ(test::read_bytes(folder / "picture.TSL"), (std::vector<uint8_t>{1, 2, 3}));
    }
}

TEST(InterruptedWrites, AFileSizeLimitIsAWriteFailureWithItsReason) {
    test::TempDir folder;
    test::write_bytes(folder / "big.TSL", {7});
    const std::string target = (folder / "big.TSL").string();
    const int status = in_child([&] {
        clean_up_on_signals();
        // Set in the child alone, so the test program keeps its own limit. The 100000 bytes below
        // cross 4096, which raises SIGXFSZ, whose default action ends the process; here the write
        // must return an error instead.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<uint8_t> bytes(100000, 0x55);
        std::string reason;
        if (replace_file(target, bytes.data(), bytes.size(), reason)) ::_exit(3);
        ::_exit(reason == "file too large" ? 0 : 4);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"big.TSL"});
    EXPECT_EQ(test::read_bytes(folder / "big.TSL"), (std::vector<uint8_t>{7}));
}

}  // namespace
}  // namespace tsl
