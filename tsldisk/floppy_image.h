#pragma once
// A floppy disk image as raw sectors (.ST) with a FAT12 file system laid out
// the way TOS formats a disk: a boot sector whose BIOS parameter block
// describes the geometry, two copies of the FAT, a root folder of 112
// entries, then the clusters of the files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

struct FloppyGeometry {
    int sides = 2;              // 1 or 2
    int sectors_per_track = 9;  // 9 or 10
    int tracks = 80;

    int total_sectors() const { return tracks * sides * sectors_per_track; }
};

struct FloppyFile {
    std::string short_name;  // "NAME.EXT": 1 to 8 characters, a dot, 0 to 3
    std::vector<uint8_t> bytes;
};

struct FloppyContents {
    std::vector<FloppyFile> auto_folder;  // files of the AUTO folder
    std::vector<FloppyFile> root;         // files of the root folder
};

inline constexpr int floppy_sector_bytes = 512;
inline constexpr int floppy_cluster_sectors = 2;
inline constexpr int floppy_root_entries = 112;

// The bytes the file clusters of a disk of this geometry hold.
int64_t floppy_file_capacity(const FloppyGeometry& geometry);

// The bytes the contents take in whole clusters (the AUTO folder's own
// cluster included).
int64_t floppy_bytes_needed(const FloppyContents& contents);

// The image, or nothing with a one-line reason in `error` (too many files
// for the root folder, or more than the disk holds).
std::optional<std::vector<uint8_t>> build_floppy_image(const FloppyGeometry& geometry, const FloppyContents& contents,
                                                       std::string& error);

}  // namespace tsl
