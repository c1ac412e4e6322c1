#include "support/stand_in_system.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "player/rom_image.h"

namespace tsl::test {

namespace {

// The stand-in's header: a mark, then offset and length of the program, of
// the picture file, the machine's cookie, the floppy's frames, offset and
// length of the settings file, as big-endian longs; then the file's name;
// then the number of more files and a table of their offsets, lengths and
// names.
constexpr size_t mark_at = 12;
constexpr size_t file_name_at = 48;
constexpr size_t more_files_at = 68;
constexpr size_t more_file_bytes = 24;
constexpr size_t most_more_files = 8;
constexpr size_t name_bytes = 16;

void put_long(std::vector<uint8_t>& image, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

size_t append_even(std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes) {
    if (image.size() % 2) image.push_back(0);
    const size_t offset = image.size();
    image.insert(image.end(), bytes.begin(), bytes.end());
    return offset;
}

void put_name(std::vector<uint8_t>& image, size_t at, const std::string& name) {
    EXPECT_LT(name.size(), name_bytes);
    std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    image[at + name.size()] = 0;
}

}  // namespace

StandIn stand_in_for(Machine machine, uint32_t machine_cookie, std::string settings) {
    StandIn stand_in;
    stand_in.machine = machine;
    stand_in.machine_cookie = machine_cookie;
    stand_in.settings = std::move(settings);
    return stand_in;
}

std::filesystem::path system_image(const TempDir& dir, const std::vector<uint8_t>& picture_file,
                                   const StandIn& stand_in) {
    std::vector<uint8_t> image = read_bytes(MINI_TOS_IMAGE);
    EXPECT_EQ(std::string(image.begin() + mark_at, image.begin() + mark_at + 4), "TOSH");
    const std::vector<uint8_t> program = read_bytes(TSLSHOW_PROGRAM);
    put_long(image, mark_at + 4, append_even(image, program));
    put_long(image, mark_at + 8, program.size());
    put_long(image, mark_at + 12, append_even(image, picture_file));
    put_long(image, mark_at + 16, picture_file.size());
    put_long(image, mark_at + 20, stand_in.machine_cookie);
    put_long(image, mark_at + 24, stand_in.floppy_selected_frames);
    const std::vector<uint8_t> settings(stand_in.settings.begin(), stand_in.settings.end());
    put_long(image, mark_at + 28, settings.empty() ? 0 : append_even(image, settings));
    put_long(image, mark_at + 32, settings.size());
    put_name(image, file_name_at, stand_in.file_name);
    EXPECT_LE(stand_in.more_files.size(), most_more_files);
    put_long(image, more_files_at, stand_in.more_files.size());
    for (size_t i = 0; i < stand_in.more_files.size() && i < most_more_files; ++i) {
        const auto& [name, bytes] = stand_in.more_files[i];
        const size_t entry = more_files_at + 4 + i * more_file_bytes;
        put_long(image, entry, append_even(image, bytes));
        put_long(image, entry + 4, bytes.size());
        put_name(image, entry + 8, name);
    }
    EXPECT_LE(image.size(), rom_image_bytes);
    image.resize(rom_image_bytes, 0);
    const auto path = dir / "system.img";
    write_rom_image(path, image, stand_in.machine);
    return path;
}

std::string printed_as_one_line(const std::string& console) {
    std::string text;
    for (size_t i = 0; i < console.size(); ++i) {
        if (console[i] == '\x1b' && i + 1 < console.size()) {
            ++i;  // ESC and the letter after it
        } else if (console.compare(i, 2, "\r\n") == 0) {
            text += ' ';
            ++i;
        } else {
            text += console[i];
        }
    }
    return text;
}

}  // namespace tsl::test
