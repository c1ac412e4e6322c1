/*
 * Turns the names on the command line into conversion tasks, each with a source and an output
 * path. expand_inputs keeps literal names as they are and replaces patterns by their sorted
 * matches, and build_task_list then checks the count and derives the output names. The order of
 * the arguments is kept, with sorting only inside the matches of one pattern.
 */
#include "app/input_expansion.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "base/text_numbers.h"

namespace tsl {

namespace {

enum class PathKind { missing_or_other, directory, regular };

// stat follows symbolic links, so a link to a directory counts as a directory.
PathKind path_kind(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return PathKind::missing_or_other;
    if (S_ISDIR(info.st_mode)) return PathKind::directory;
    if (S_ISREG(info.st_mode)) return PathKind::regular;
    return PathKind::missing_or_other;
}

// Brackets alone do not make a pattern: "a[1].png" is taken literally, though glob gives them
// their meaning once a * or ? is present.
bool is_pattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// "." and ".." as directories are dropped; everything else is kept.
void append_name(std::vector<std::string>& list, const std::string& name, bool is_directory) {
    if (is_directory && (name == "." || name == "..")) return;
    list.push_back(name);
}

// Case-insensitive byte order; names equal but for case fall back to byte order
// so that the result does not depend on the order the file system lists them in.
bool case_insensitive_less(const std::string& a, const std::string& b) {
    const std::string la = ascii_lower(a);
    const std::string lb = ascii_lower(b);
    if (la != lb) return la < lb;
    return a < b;
}

// GLOB_MARK puts a slash after each directory, which saves a stat per match, and GLOB_NOSORT skips
// an order that the sort below would replace.
bool expand_pattern(const std::string& pattern, std::vector<std::string>& expanded) {
    glob_t matches{};
    const int result = ::glob(pattern.c_str(), GLOB_MARK | GLOB_NOSORT, nullptr, &matches);
    if (result != 0 || matches.gl_pathc == 0) {
        ::globfree(&matches);
        return false;
    }
    // Marks where this pattern's matches begin, so that names from earlier arguments are not
    // sorted with them: "z.png a*.png" keeps z.png first.
    const size_t first = expanded.size();
    for (size_t i = 0; i < matches.gl_pathc; ++i) {
        std::string match = matches.gl_pathv[i];
        const bool is_directory = !match.empty() && match.back() == '/';
        // Without the slash, "./" compares equal to "." in append_name and is dropped.
        if (is_directory) match.pop_back();
        append_name(expanded, match, is_directory);
    }
    ::globfree(&matches);
    std::sort(expanded.begin() + static_cast<std::ptrdiff_t>(first), expanded.end(), case_insensitive_less);
    return true;
}

}  // namespace

bool expand_inputs(const std::vector<std::string>& names, std::vector<std::string>& expanded) {
    for (const std::string& name : names) {
        if (is_pattern(name)) {
            if (!expand_pattern(name, expanded)) return false;
        } else {
            // A missing file is not refused here; it is passed on like any other name.
            append_name(expanded, name, path_kind(name) == PathKind::directory);
        }
    }
    return true;
}

std::string default_output_path(const std::string& name, const char* extension) {
    // Only the last extension goes: "shot.v2.png" becomes "shot.v2.TSL".
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

ParseOutcome build_task_list(const std::vector<std::string>& names, const std::string& outfile, const char* extension,
                             std::vector<ConversionTask>& tasks, Log& log) {
    std::vector<std::string> expanded;
    if (!expand_inputs(names, expanded)) {
        log.line("error globbing files");
        return option_error();
    }
    // Reached with no names at all, and also when the names were only "." or "..".
    if (expanded.empty()) return fatal_input_error("error - no input files specified!\n");
    // Counts names after expansion, so a single pattern that matches two files is refused together
    // with -o.
    if (expanded.size() >= 2 && !outfile.empty()) {
        // clang-format off
        return fatal_input_error("error - multiple inputs can't be converted to a single file! remove [-o <outfile>] from spec for batching\n");
        // clang-format on
    }
    tasks.clear();
    for (const std::string& name : expanded) tasks.push_back({name, default_output_path(name, extension)});
    // The check above leaves exactly one task when an output name was given.
    if (!outfile.empty()) tasks.front().output_path = outfile;
    return std::nullopt;
}

}  // namespace tsl
