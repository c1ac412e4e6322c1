#pragma once
// What the module's entry points share: the log a conversion says things
// to (its progress goes to the page), tsl5's settings from its arguments,
// and the page's pixels read where the page put them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/settings.h"
#include "picture/decoded_picture.h"

namespace tsl::web {

// Keeps what the conversion says; tells the page how far it is
// (Module.onProgress).
class ModuleLog : public CollectingLog {
public:
    using CollectingLog::CollectingLog;
    void progress(double fraction) override;
};

// tsl5's settings for its arguments (without the program's name) and one
// picture named `name`; the refusal in one line when they are refused.
std::optional<std::string> settings_for_one_picture(const std::vector<std::string>& arguments, const std::string& name,
                                                    ConversionSettings& settings, ModuleLog& log);

// `width` x `height` pixels in top-down rows of red, green and blue bytes,
// with a fourth byte a pixel passed over when `channels` is 4 (a canvas's
// RGBA), read in place: they must stay there while they are converted.
DecodedPicture pixels_in_place(const uint8_t* pixels, int width, int height, int channels);

}  // namespace tsl::web
