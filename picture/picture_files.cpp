/*
 * Provides a PictureFiles whose calls just return false, leaving the mask buffer unwritten.
 */
#include "picture/picture_files.h"

namespace tsl {

namespace {

class NoPictureFiles : public PictureFiles {
public:
    bool save_png(const RgbPicture&, const std::string&) const override { return false; }
    bool read_mask(const std::string&, int, int, uint8_t*, Log&) const override { return false; }
};

}  // namespace

const PictureFiles& no_picture_files() {
    // Built on first use and shared by later callers.
    static const NoPictureFiles none;
    return none;
}

}  // namespace tsl
