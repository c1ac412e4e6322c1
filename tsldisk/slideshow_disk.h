#pragma once
// The floppy image of a slideshow, as tsldisk writes it: AUTO\TSLSHOW.PRG,
// the pictures under 8.3 names in the order given, and SLIDES.INF listing
// them (with their seconds, when they move on by themselves).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tsldisk/floppy_image.h"
#include "tsldisk/short_names.h"

namespace tsl {

// A picture file for the disk: its name as given and its bytes.
struct DiskPicture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Why TSLSHOW cannot show this picture file ("NAME: TSLSHOW cannot show it:
// ..."), or nothing.
std::optional<std::string> disk_picture_refusal(const DiskPicture& picture);

// The image, or nothing with a one-line reason in `error`: a picture TSLSHOW
// cannot show, names that cannot be made unique, or more than the disk
// holds. `names` gets each picture's name on the disk; `contents` what the
// disk holds.
std::optional<std::vector<uint8_t>> slideshow_disk(const std::vector<DiskPicture>& pictures, int seconds,
                                                   const FloppyGeometry& geometry, std::vector<DiskName>& names,
                                                   FloppyContents& contents, std::string& error);

}  // namespace tsl
