#include "tsldisk/slideshow_disk.h"

#include "player/rom_image.h"
#include "player/tslshow_program.h"

namespace tsl {

namespace {

// SLIDES.INF: the pictures in the order given, one a line, each with its
// time when there is one.
std::vector<uint8_t> slides_text(const std::vector<DiskName>& names, int seconds) {
    std::string text;
    for (const DiskName& name : names) {
        text += name.short_name;
        if (seconds > 0) text.append(" ").append(std::to_string(seconds));
        text += "\r\n";
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

std::optional<std::string> disk_picture_refusal(const DiskPicture& picture) {
    if (const auto reason = rom_refusal(picture.bytes)) return picture.name + ": TSLSHOW cannot show it: " + *reason;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> slideshow_disk(const std::vector<DiskPicture>& pictures, int seconds,
                                                   const FloppyGeometry& geometry, std::vector<DiskName>& names,
                                                   FloppyContents& contents, std::string& error) {
    names.clear();
    for (const DiskPicture& picture : pictures) names.push_back({picture.name, "", false});
    if (!assign_short_names(names, error)) return std::nullopt;
    contents = {};
    contents.auto_folder.push_back(
        {"TSLSHOW.PRG", std::vector<uint8_t>(tslshow_program_bytes, tslshow_program_bytes + tslshow_program_size)});
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (const auto refusal = disk_picture_refusal(pictures[i])) {
            error = *refusal;
            return std::nullopt;
        }
        contents.root.push_back({names[i].short_name, pictures[i].bytes});
    }
    contents.root.push_back({"SLIDES.INF", slides_text(names, seconds)});
    return build_floppy_image(geometry, contents, error);
}

}  // namespace tsl
