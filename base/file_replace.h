#pragma once
// Writing a whole file so that a failed write never leaves a truncated file
// behind nor destroys the file it was meant to replace.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

// A regular file (or a new one) is written to a temporary file in the same
// folder and renamed over the target once complete; a symbolic link is
// followed and the file it names replaced; an existing file keeps its
// permission bits. A target that exists and is not a regular file (a device,
// a pipe) is written directly.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the file cannot be created (missing folder, a directory, a
    // file without write permission).
    bool open(const std::string& path);

    // Writes everything and puts the file in place; false on any failure, in
    // which case the target is left as it was.
    bool write_all_and_commit(const uint8_t* data, size_t length);

    // The system's reason for the last failure, in lower case ("no space
    // left on device"); empty when nothing failed.
    std::string failure_reason() const;

private:
    void discard();
    bool fail();

    std::string target_;
    std::string temporary_;
    int temporary_slot_ = -1;  // where a signal finds it (base/interrupted_writes.h)
    int fd_ = -1;
    bool direct_ = false;
    int failure_ = 0;  // the errno of the last failure
};

// Opens, writes and commits in one step: true when `path` now holds the
// bytes; otherwise false with `reason` set and the old file kept.
bool replace_file(const std::string& path, const uint8_t* data, size_t length, std::string& reason);

}  // namespace tsl
