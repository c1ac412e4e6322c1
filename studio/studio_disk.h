#pragma once
// The studio's tray on a disk: the converted pictures the page collected,
// on the floppy image tsldisk writes for them.

#include <vector>

#include "studio/reply.h"
#include "tsldisk/slideshow_disk.h"

namespace tsl::studio {

// Most pictures a tray puts on one disk (a disk's root folder holds 112
// files, and TSLSHOW 64 pictures).
inline constexpr size_t max_tray_pictures = 64;

// The disk (a part named "disk"), each picture shown `seconds` (0: until a
// key); or why it cannot be made.
Reply disk_of(const std::vector<DiskPicture>& pictures, int seconds);

}  // namespace tsl::studio
