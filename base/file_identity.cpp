/*
 * Detects two paths to one file through stat and words the refusal that names it.
 */
#include "base/file_identity.h"

#include <sys/stat.h>

namespace tsl {

bool same_file(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    // A path that stat cannot examine counts as different, so an output that does not exist yet
    // gives false.
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string output_is_input_message(const std::string& name) {
    return "error - the output file is the input file: " + name;
}

}  // namespace tsl
