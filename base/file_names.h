#pragma once
// Small file helpers shared by the programs: a name with its extension
// replaced, and a whole file read into memory.

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

// `path` with the extension of its file name (from the last "." after the
// last "/") replaced by `extension`, or with `extension` added.
std::string with_extension(const std::string& path, const std::string& extension);

// Reads every byte of the file; false when it cannot be opened or read,
// and, before anything is read, when it is not a regular file (a folder, a
// device, a pipe) or holds more than `most_bytes`. `reason` then says which.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason,
                     uint64_t most_bytes = uint64_t{1} << 31);
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace tsl
