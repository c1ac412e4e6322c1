#pragma once
// Short names (8.3, upper case) for pictures put on a disk for TOS, made
// unique when two pictures would get the same one.

#include <string>
#include <vector>

namespace tsl {

// The name a picture file gets on the disk: its file name without folder and
// extension, upper case, every character but A-Z, 0-9, "_" and "-" made "_",
// cut to 8 characters (empty: "PICTURE"), then ".TSL".
std::string picture_short_name(const std::string& path);

struct DiskName {
    std::string path;
    std::string short_name;
    bool renamed = false;  // its own short name was taken by an earlier one
};

// Gives each path its short name; a name taken by an earlier path gets
// "~1" to "~999" in place of its last characters. False (with a one-line
// reason) when no such name is free.
bool assign_short_names(std::vector<DiskName>& names, std::string& error);

}  // namespace tsl
