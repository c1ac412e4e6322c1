#include "studio/studio_disk.h"

namespace tsl::studio {

Reply disk_of(const std::vector<DiskPicture>& pictures, int seconds) {
    if (pictures.empty()) return error_reply(400, "no pictures for the disk");
    if (pictures.size() > max_tray_pictures) {
        return error_reply(422, "a disk takes at most " + std::to_string(max_tray_pictures) + " pictures");
    }
    std::vector<DiskName> names;
    FloppyContents contents;
    std::string error;
    const auto image = slideshow_disk(pictures, seconds, FloppyGeometry{}, names, contents, error);
    if (!image) return error_reply(422, error);
    nlohmann::json on_disk = nlohmann::json::array();
    for (const DiskName& name : names) on_disk.push_back(name.short_name);
    return Reply{200, {{"names", on_disk}}, {{"disk", "application/octet-stream", *image}}};
}

}  // namespace tsl::studio
