#include "tsldisk/short_names.h"

#include <cctype>
#include <filesystem>
#include <set>

namespace tsl {

namespace {

constexpr size_t base_length = 8;
constexpr int most_tries = 999;

char disk_character(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') return c;
    return '_';
}

std::string base_of(const std::string& short_name) { return short_name.substr(0, short_name.find('.')); }

// The base with "~n" in place of its last characters, still 8 at most.
std::string numbered(const std::string& base, int n) {
    std::string tail(1, '~');
    tail += std::to_string(n);
    return base.substr(0, std::min(base.size(), base_length - tail.size())) + tail;
}

}  // namespace

// ".SPU" or ".SPC" for a Spectrum 512 picture (TSLSHOW's folder search
// finds all three), ".TSL" for everything else.
std::string extension_of(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".SPU" || extension == ".SPC" ? extension : ".TSL";
}

std::string picture_short_name(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    std::string base;
    for (char c : stem) {
        if (base.size() == base_length) break;
        base += disk_character(c);
    }
    if (base.empty()) base = "PICTURE";
    return base + extension_of(path);
}

bool assign_short_names(std::vector<DiskName>& names, std::string& error) {
    std::set<std::string> taken;
    for (DiskName& name : names) {
        name.short_name = picture_short_name(name.path);
        name.renamed = false;
        if (taken.count(name.short_name) != 0) {
            const std::string base = base_of(name.short_name);
            const std::string extension = extension_of(name.path);
            bool found = false;
            for (int n = 1; n <= most_tries && !found; ++n) {
                const std::string candidate = numbered(base, n) + extension;
                if (taken.count(candidate) == 0) {
                    name.short_name = candidate;
                    found = true;
                }
            }
            if (!found) {
                error = name.path + ": no free short name (" + base + extension + " and " + numbered(base, 1) + " to " +
                        numbered(base, most_tries) + " are taken)";
                return false;
            }
            name.renamed = true;
        }
        taken.insert(name.short_name);
    }
    return true;
}

}  // namespace tsl
