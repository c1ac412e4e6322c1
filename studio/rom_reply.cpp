#include "studio/rom_reply.h"

#include "player/rom_image.h"

namespace tsl::studio {

Reply rom_image_of(const std::vector<uint8_t>& picture_file, std::vector<uint8_t>& image) {
    if (const auto reason = rom_refusal(picture_file)) return error_reply(422, *reason);
    std::string error;
    const auto made = make_rom_image(picture_file, 0, error);
    if (!made) return error_reply(422, error);
    image = *made;
    return Reply{200, nlohmann::json::object()};
}

}  // namespace tsl::studio
