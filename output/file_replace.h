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

private:
    void discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool direct_ = false;
};

}  // namespace tsl
