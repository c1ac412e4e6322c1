#include "tsldisk/floppy_image.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

constexpr int cluster_bytes = floppy_sector_bytes * floppy_cluster_sectors;
constexpr int directory_entry_bytes = 32;
constexpr int root_sectors = floppy_root_entries * directory_entry_bytes / floppy_sector_bytes;
constexpr int fat_sectors = 5;
constexpr int reserved_sectors = 1;
constexpr int first_cluster = 2;
constexpr uint8_t attribute_folder = 0x10;
constexpr uint8_t attribute_archive = 0x20;
// Every entry carries the same time stamp (1 January 2026, midnight), so
// the same inputs always give the same image.
constexpr uint16_t entry_date = (2026 - 1980) << 9 | 1 << 5 | 1;
constexpr uint16_t entry_time = 0;
// TOS runs a boot sector whose big-endian words add up to this.
constexpr uint16_t executable_boot_sum = 0x1234;

int data_start_sector() { return reserved_sectors + 2 * fat_sectors + root_sectors; }

int cluster_count(const FloppyGeometry& geometry) {
    return (geometry.total_sectors() - data_start_sector()) / floppy_cluster_sectors;
}

int64_t clusters_for(size_t bytes) { return static_cast<int64_t>((bytes + cluster_bytes - 1) / cluster_bytes); }

void put16le(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32le(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    put16le(image, at, value & 0xFFFF);
    put16le(image, at + 2, value >> 16);
}

// A name in the 11 characters of a directory entry: 8 for the name, 3 for
// the extension, blank-padded.
std::string entry_name(const std::string& short_name) {
    const size_t dot = short_name.find('.');
    std::string base = short_name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : short_name.substr(dot + 1);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + extension;
}

void write_entry(std::vector<uint8_t>& image, size_t at, const std::string& name11, uint8_t attributes,
                 uint32_t cluster, uint32_t size) {
    std::memcpy(image.data() + at, name11.data(), 11);
    image[at + 11] = attributes;
    put16le(image, at + 22, entry_time);
    put16le(image, at + 24, entry_date);
    put16le(image, at + 26, cluster);
    put32le(image, at + 28, size);
}

void set_fat_entry(std::vector<uint8_t>& fat, uint32_t cluster, uint32_t value) {
    const size_t at = cluster * 3 / 2;
    if (cluster % 2 == 0) {
        fat[at] = static_cast<uint8_t>(value);
        fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | (value >> 8 & 0x0F));
    } else {
        fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value << 4 & 0xF0));
        fat[at + 1] = static_cast<uint8_t>(value >> 4);
    }
}

// Lays the files' clusters out one after another from the first free one.
class ClusterWriter {
public:
    ClusterWriter(std::vector<uint8_t>& image, std::vector<uint8_t>& fat) : image_(image), fat_(fat) {}

    // Stores the bytes in a chain of whole clusters; returns the first one
    // (0 for an empty file, which owns no cluster).
    uint32_t store(const std::vector<uint8_t>& bytes) {
        const int64_t count = clusters_for(bytes.size());
        if (count == 0) return 0;
        const uint32_t first = next_;
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t cluster = next_++;
            set_fat_entry(fat_, cluster, i + 1 == count ? 0xFFF : cluster + 1);
        }
        std::memcpy(image_.data() + offset_of(first), bytes.data(), bytes.size());
        return first;
    }

    static size_t offset_of(uint32_t cluster) {
        return static_cast<size_t>(data_start_sector() + (cluster - first_cluster) * floppy_cluster_sectors) *
               floppy_sector_bytes;
    }

private:
    std::vector<uint8_t>& image_;
    std::vector<uint8_t>& fat_;
    uint32_t next_ = first_cluster;
};

// A serial number from the contents: the system tells disks apart by it,
// and the same contents give the same image.
uint32_t contents_serial(const FloppyContents& contents) {
    uint32_t hash = 2166136261u;
    const auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
    for (const auto* folder : {&contents.auto_folder, &contents.root}) {
        for (const FloppyFile& file : *folder) {
            for (char c : file.short_name) mix(static_cast<uint8_t>(c));
            for (uint8_t b : file.bytes) mix(b);
        }
    }
    return hash & 0xFFFFFF;
}

uint16_t big_endian_word_sum(const uint8_t* sector) {
    uint32_t sum = 0;
    for (int i = 0; i < floppy_sector_bytes; i += 2) sum += uint32_t{sector[i]} << 8 | sector[i + 1];
    return static_cast<uint16_t>(sum);
}

void write_boot_sector(std::vector<uint8_t>& image, const FloppyGeometry& geometry, uint32_t serial) {
    image[0] = 0x60;  // a branch over the parameter block, as on the system's own disks
    image[1] = 0x38;
    std::memcpy(image.data() + 2, "TSL5  ", 6);
    image[8] = static_cast<uint8_t>(serial);
    image[9] = static_cast<uint8_t>(serial >> 8);
    image[10] = static_cast<uint8_t>(serial >> 16);
    put16le(image, 11, floppy_sector_bytes);
    image[13] = floppy_cluster_sectors;
    put16le(image, 14, reserved_sectors);
    image[16] = 2;  // copies of the FAT
    put16le(image, 17, floppy_root_entries);
    put16le(image, 19, static_cast<uint32_t>(geometry.total_sectors()));
    image[21] = geometry.sides == 2 ? 0xF9 : 0xF8;  // media descriptor
    put16le(image, 22, fat_sectors);
    put16le(image, 24, static_cast<uint32_t>(geometry.sectors_per_track));
    put16le(image, 26, static_cast<uint32_t>(geometry.sides));
    put16le(image, 28, 0);  // hidden sectors
    // The disk is not to be run as boot code: its word sum must differ from
    // the executable one (the AUTO folder starts the show).
    if (big_endian_word_sum(image.data()) == executable_boot_sum) image[floppy_sector_bytes - 1] ^= 1;
}

}  // namespace

int64_t floppy_file_capacity(const FloppyGeometry& geometry) {
    return int64_t{cluster_count(geometry)} * cluster_bytes;
}

int64_t floppy_bytes_needed(const FloppyContents& contents) {
    int64_t clusters = contents.auto_folder.empty() ? 0 : 1;  // the AUTO folder itself
    for (const auto* folder : {&contents.auto_folder, &contents.root}) {
        for (const FloppyFile& file : *folder) clusters += clusters_for(file.bytes.size());
    }
    return clusters * cluster_bytes;
}

std::optional<std::vector<uint8_t>> build_floppy_image(const FloppyGeometry& geometry, const FloppyContents& contents,
                                                       std::string& error) {
    const size_t root_used = contents.root.size() + (contents.auto_folder.empty() ? 0 : 1);
    if (root_used > floppy_root_entries) {
        error = "too many files for the root folder (" + std::to_string(root_used) + "; it holds " +
                std::to_string(floppy_root_entries) + ")";
        return std::nullopt;
    }
    // The AUTO folder's entries ("." and ".." and its files) fit its one cluster.
    if (contents.auto_folder.size() + 2 > static_cast<size_t>(cluster_bytes / directory_entry_bytes)) {
        error = "too many files for the AUTO folder";
        return std::nullopt;
    }
    const int64_t needed = floppy_bytes_needed(contents);
    const int64_t capacity = floppy_file_capacity(geometry);
    if (needed > capacity) {
        error = "the files need " + std::to_string(needed - capacity) + " bytes more than the disk holds (" +
                std::to_string(capacity) + " bytes for files on " + std::to_string(geometry.sides) + " side" +
                (geometry.sides == 2 ? "s" : "") + " of " + std::to_string(geometry.sectors_per_track) +
                " sectors a track)";
        return std::nullopt;
    }

    std::vector<uint8_t> image(static_cast<size_t>(geometry.total_sectors()) * floppy_sector_bytes, 0);
    std::vector<uint8_t> fat(static_cast<size_t>(fat_sectors) * floppy_sector_bytes, 0);
    const uint8_t media = geometry.sides == 2 ? 0xF9 : 0xF8;
    set_fat_entry(fat, 0, 0xF00u | media);
    set_fat_entry(fat, 1, 0xFFF);
    write_boot_sector(image, geometry, contents_serial(contents));

    ClusterWriter clusters(image, fat);
    const size_t root_at = static_cast<size_t>(reserved_sectors + 2 * fat_sectors) * floppy_sector_bytes;
    size_t root_entry = 0;
    if (!contents.auto_folder.empty()) {
        const uint32_t folder_cluster = clusters.store(std::vector<uint8_t>(cluster_bytes, 0));
        write_entry(image, root_at + directory_entry_bytes * root_entry++, entry_name("AUTO"), attribute_folder,
                    folder_cluster, 0);
        const size_t folder_at = ClusterWriter::offset_of(folder_cluster);
        write_entry(image, folder_at, ".          ", attribute_folder, folder_cluster, 0);
        write_entry(image, folder_at + directory_entry_bytes, "..         ", attribute_folder, 0, 0);
        for (size_t i = 0; i < contents.auto_folder.size(); ++i) {
            const FloppyFile& file = contents.auto_folder[i];
            write_entry(image, folder_at + directory_entry_bytes * (i + 2), entry_name(file.short_name),
                        attribute_archive, clusters.store(file.bytes), static_cast<uint32_t>(file.bytes.size()));
        }
    }
    for (const FloppyFile& file : contents.root) {
        write_entry(image, root_at + directory_entry_bytes * root_entry++, entry_name(file.short_name),
                    attribute_archive, clusters.store(file.bytes), static_cast<uint32_t>(file.bytes.size()));
    }
    for (int copy = 0; copy < 2; ++copy) {
        std::copy(fat.begin(), fat.end(),
                  image.begin() + static_cast<std::ptrdiff_t>((reserved_sectors + copy * fat_sectors) * floppy_sector_bytes));
    }
    return image;
}

}  // namespace tsl
