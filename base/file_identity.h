#pragma once
// Whether two paths name the same file: by device and inode, so that a
// symbolic link, a hard link or another spelling of the path is caught.

#include <string>

namespace tsl {

// True when both paths name existing files and they are the same one. A
// symbolic link is followed, as opening the path would.
bool same_file(const std::string& first, const std::string& second);

// The one-line refusal when a program is asked to write over its input.
std::string output_is_input_message(const std::string& name);

}  // namespace tsl
