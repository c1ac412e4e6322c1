#include "base/file_replace.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/interrupted_writes.h"

namespace tsl {

namespace {

bool write_fully(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;  // nothing taken, and no error named
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a symbolic link finally names; the path itself otherwise.
std::string resolve_target(const std::string& path) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved) return resolved.get();
    // a dangling link: create the file it names
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer) - 1);
    if (n <= 0) return path;
    std::string named(buffer, static_cast<size_t>(n));
    if (named[0] != '/') named = folder_of(path) + "/" + named;
    return named;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

FileReplacement::~FileReplacement() { discard(); }

// Keeps the errno of the step that failed; the clean-up after it may change errno.
bool FileReplacement::fail() {
    failure_ = errno != 0 ? errno : EIO;
    discard();
    return false;
}

std::string FileReplacement::failure_reason() const {
    if (failure_ == 0) return {};
    std::string reason = std::strerror(failure_);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

void FileReplacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    forget_temporary(temporary_slot_);
    temporary_slot_ = -1;
}

bool FileReplacement::open(const std::string& path) {
    discard();
    failure_ = 0;
    target_ = resolve_target(path);
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        direct_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0 || fail();
    }
    if (exists && ::access(target_.c_str(), W_OK) != 0) return fail();
    direct_ = false;
    temporary_ = target_ + ".XXXXXX";
    // Blocked while the file is made and noted, a signal cannot leave it behind unnoted.
    sigset_t ending{}, before{};
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ >= 0) temporary_slot_ = remember_temporary(temporary_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd_ < 0) {
        temporary_.clear();
        return fail();
    }
    const mode_t mode = exists ? (info.st_mode & 07777) : new_file_mode();
    if (::fchmod(fd_, mode) != 0) return fail();
    return true;
}

bool FileReplacement::write_all_and_commit(const uint8_t* data, size_t length) {
    if (fd_ < 0) {
        if (failure_ == 0) failure_ = EBADF;
        return false;
    }
    if (!write_fully(fd_, data, length)) return fail();
    // No fsync: a failed write or close is caught here and leaves the target
    // as it was; flushing to the disk before the rename would only guard
    // against a power cut, at the price of a disk round trip per picture.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return fail();
    if (direct_) return true;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
    temporary_.clear();
    forget_temporary(temporary_slot_);
    temporary_slot_ = -1;
    return true;
}

bool replace_file(const std::string& path, const uint8_t* data, size_t length, std::string& reason) {
    FileReplacement file;
    if (file.open(path) && file.write_all_and_commit(data, length)) return true;
    reason = file.failure_reason();
    return false;
}

}  // namespace tsl
