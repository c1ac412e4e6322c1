/*
 * Swaps file name extensions and reads whole files into memory. The reader opens the path first
 * and checks type and size on the open descriptor, so the checks apply to the very file that is
 * then read.
 */
#include "base/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tsl {

std::string with_extension(const std::string& path, const std::string& extension) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: with ".tsl", "a.b/pic" becomes
    // "a.b/pic.tsl", while "a/pic.png" becomes "a/pic.tsl".
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? path.substr(0, dot) : path) + extension;
}

namespace {

// Why a name that is not a regular file is not read.
const char* not_a_file_reason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    return "it is not a regular file";
}

}  // namespace

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason, uint64_t most_bytes) {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before the type check
    // could refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool read_all = false;
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = not_a_file_reason(info.st_mode);
    } else if (static_cast<uint64_t>(info.st_size) > most_bytes) {
        reason = "it holds " + std::to_string(info.st_size) + " bytes, more than such a file can (" +
                 std::to_string(most_bytes) + ")";
    } else {
        // The size is fixed at this point; bytes appended to the file later are not read.
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        read_all = true;
        while (done < bytes.size()) {
            // A read may deliver less than asked, so the loop continues from the bytes already
            // done; zero before the full size means the file became shorter.
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                reason = got < 0 ? std::strerror(errno) : "the file shrank while it was read";
                read_all = false;
                break;
            }
            done += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    // No partial content reaches the caller after a failed check or read; a failed open has
    // returned earlier and leaves bytes untouched.
    if (!read_all) bytes.clear();
    return read_all;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string reason;
    return read_whole_file(path, bytes, reason);
}

}  // namespace tsl
