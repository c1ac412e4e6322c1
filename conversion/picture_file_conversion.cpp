/*
 * Turns a source name into a finished conversion, or into a decoded picture that later conversions
 * can reuse. The name is first resolved to a type, where a negative number stands for a built-in
 * test card; a name that tells nothing is settled by asking the image library about the file. The
 * header's size is then checked before any decoding, and the picture goes to
 * convert_from_decoded(), whether it was just loaded or handed in by the caller. Check `known`
 * before using a type, since 0 is also a valid one.
 */
#include "conversion/picture_file_conversion.h"

#include <optional>

#include "base/conversion_options.h"
#include "base/file_identity.h"
#include "base/log.h"
#include "base/text_numbers.h"
#include "conversion/conversion.h"
#include "conversion/conversion_stages.h"
#include "conversion/decoded_source.h"
#include "image/tslimage.h"
#include "picture/test_cards.h"
#include "source/image_io.h"
#include "source/image_library_files.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

// source_type_of() cuts these five characters off with substr(5), so the prefix and that number
// have to change together.
constexpr const char* test_card_prefix = "_test";

// A picture file whose header names a size above the limit is refused before
// it is decoded; a test card is always within it.
std::optional<std::string> header_size_refusal(const std::string& path, int32_t type, const ConversionOptions& settings) {
    if (type < 0) return std::nullopt;
    const std::optional<PictureSize> size = image_io().header_size(path);
    // A header that yields no size is not refused here; the decoding that follows decides.
    return size ? size_refusal(size->width, size->height, settings) : std::nullopt;
}

// The source of type `type` (a picture file or a test card made for the
// screen), decoded; nothing when the file cannot be read.
std::shared_ptr<DecodedSource> load_source(const TSLImage& screen, int32_t type, Log& log) {
    auto decoded = std::make_shared<DecodedSource>();
    if (type < 0) {
        // The complement undoes the coding of source_type_of(): type -3 gives card 2.
        decoded->picture = decoded_rgb(make_test_card(~type, screen.depth, screen.field_count, log));
        return decoded;
    }
    Bitmap picture = load_picture(screen.source_path, type, log);
    if (!picture) return nullptr;
    decoded->picture = decoded_picture(std::move(picture));
    return decoded;
}

// The size check runs even when a decoded picture is handed in, because the limit comes from this
// conversion's settings. A picture loaded here is held by `loaded` until the conversion returns.
ConversionResult run_stages(Conversion& conversion, int32_t type, const std::string& output_path,
                            FileDestination destination, const DecodedSource* decoded) {
    TSLImage& image = conversion.screen;
    Log& log = conversion.log;
    if (!log.quiet()) log.say("> reading source image [%s]...\n", image.source_path.c_str());
    if (const auto refusal = header_size_refusal(image.source_path, type, conversion.settings)) {
        return conversion_failure(log, ConversionError::bad_input, refusal->c_str());
    }
    if (decoded != nullptr) return convert_from_decoded(conversion, *decoded, output_path, destination);
    const std::shared_ptr<DecodedSource> loaded = load_source(image, type, log);
    if (!loaded) return conversion_failure(log, ConversionError::bad_input, "error reading source image!");
    return convert_from_decoded(conversion, *loaded, output_path, destination);
}

ConversionResult run_conversion(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                const std::string& output_path, FileDestination destination,
                                const DecodedSource* decoded) {
    // Tested before anything is read or written, so a conversion cannot replace its own source. A
    // result kept in memory writes no output file and skips the test.
    if (destination == FileDestination::to_path && same_file(output_path, source_path)) {
        return conversion_failure(log, ConversionError::cannot_write, output_is_input_message(output_path).c_str());
    }
    // Declared before `conversion`, which works on it, and therefore destroyed after it.
    std::unique_ptr<TSLImage> image = create_screen_image(settings, source_path);
    bool known = false;
    int32_t type = source_type_of(source_path, known, log);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) {
        type = source_detected;
        known = true;
    }
    if (!known) {
        return conversion_failure(log, ConversionError::bad_input, "error - unknown source image file extension!");
    }
    Conversion conversion(*image, settings, log, image_library_files());
    // A test card is drawn for the screen's depth and field count, so a picture decoded beforehand
    // is ignored for it.
    return run_stages(conversion, type, output_path, destination, type >= 0 ? decoded : nullptr);
}

}  // namespace

// A recognised file type wins over the card prefix. A card name must begin with the prefix,
// without a folder, and contain no dot: "_test3" gives card 3 and returns ~3 = -4.
int32_t source_type_of(const std::string& source_path, bool& known, Log& log) {
    known = true;
    if (const int32_t named = named_file_type(source_path); named >= 0) return named;
    const std::string name = ascii_lower(source_path);
    if (name.rfind(test_card_prefix, 0) == 0 && name.find('.') == std::string::npos) {
        // Saturating keeps a number too long for 32 bits at the limit instead of letting it wrap
        // to another card.
        const int32_t card = saturate_to_int32(read_leading_integer(name.substr(5)));
        log.say("selected built-in test source (%d)...\n", card);
        return ~card;
    }
    known = false;
    return 0;
}

// The screen's picture is replaced only after both loading and framing have succeeded; on failure
// it stays as it was.
bool load_screen_source(TSLImage& screen, int32_t type, const ConversionOptions& settings, Log& log) {
    const std::shared_ptr<DecodedSource> loaded = load_source(screen, type, log);
    if (!loaded) return false;
    std::optional<RgbPicture> framed =
        frame_for_screen(loaded->picture, screen.xsize, screen.ysize, settings.framing, log);
    if (!framed) return false;
    screen.source_picture = std::move(*framed);
    return true;
}

// Uses two logs so that only what load_picture() says is kept; messages from working out the type
// go to the first log and are dropped.
std::shared_ptr<const DecodedSource> decode_source(const std::string& source_path) {
    CollectingLog quiet_log(Verbosity{true, false});
    bool known = false;
    int32_t type = source_type_of(source_path, known, quiet_log);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) type = source_detected;
    if (type < 0 || (!known && type != source_detected)) return nullptr;  // a test card, or nothing readable
    CollectingLog library_log(Verbosity{true, false});
    Bitmap picture = load_picture(source_path, type, library_log);
    if (!picture) return nullptr;
    auto decoded = std::make_shared<DecodedSource>();
    decoded->picture = decoded_picture(std::move(picture));
    decoded->decoder_messages = library_log.messages();
    return decoded;
}

// The whole run, including the making of the screen image, happens inside with_memory_failures().
ConversionResult convert_picture(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                 const std::string& output_path, FileDestination destination,
                                 const DecodedSource* decoded) {
    return with_memory_failures(
        [&] { return run_conversion(settings, log, source_path, output_path, destination, decoded); });
}

}  // namespace tsl
