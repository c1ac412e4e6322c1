#include "conversion/conversion_task.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <new>
#include <optional>

#include "base/allocation.h"
#include "base/file_identity.h"
#include "base/log.h"
#include "base/conversion_options.h"
#include "base/text_numbers.h"
#include "conversion/conversion.h"
#include "conversion/screen_source.h"
#include "image/tslimage.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

constexpr const char* test_card_prefix = "_test";

// A failure the log has been told of, by the line given.
ConversionResult failure(Log& log, ConversionError error, const char* line) {
    log.line(line);
    return ConversionResult{error, line, {}, {}, {}};
}

void step_line(Log& log, const char* text) {
    if (!log.quiet()) log.line(text);
}

void verbose_line(Log& log, const char* text) {
    if (log.verbose()) log.line(text);
}

// Each field of the file as the machine shows it, read back as a viewer reads it.
void add_shown_fields(ConversionResult& result, const ConversionOptions& options) {
    const ScreenLayout& layout = options.layout;
    if (layout.pct_table == nullptr) return;
    const int fields = layout.fields == 2 || layout.fieldmode == FieldMode::shared_bitmap ? 2 : 1;
    const DisplaySetup setup{layout.pct_table, PictureLayout{layout.npalettes, layout.nskips, layout.xsize, fields},
                             layout.colour_depth == 3 ? ShownLevels::st : ShownLevels::ste};
    std::string error;
    const std::optional<StoredPicture> picture = read_picture(result.file, setup.layout, error);
    if (!picture) return;
    for (int field = 0; field < picture->field_count; ++field) {
        result.shown_fields.push_back(render_picture(*picture, setup, field));
    }
}

// The refusal of a picture above the settings' size limit, or nothing.
std::optional<std::string> size_refusal(uint64_t pixels, const ConversionOptions& settings) {
    if (pixels <= uint64_t{1000000} * static_cast<uint64_t>(std::max(settings.max_megapixels, 0))) return std::nullopt;
    char line[160];
    std::snprintf(line, sizeof(line), "error - the picture has %.10g megapixels, above the limit of %d (--max-megapixels)",
                  static_cast<double>(pixels) / 1e6, settings.max_megapixels);
    return std::string(line);
}

// A picture file whose header names a size above the limit is refused before
// it is decoded; a test card is always within it.
std::optional<std::string> header_size_refusal(const std::string& path, int32_t type, const ConversionOptions& settings) {
    if (type < 0) return std::nullopt;
    const std::optional<uint64_t> pixels = image_io().header_pixel_count(path);
    return pixels ? size_refusal(*pixels, settings) : std::nullopt;
}

}  // namespace

struct DecodedSource {
    Bitmap bitmap;
    std::string library_messages;

    // Its last few pictures at a screen's size, by framing, and what was said
    // making them: a changed method or dither does not scale it again.
    struct AtScreenSize {
        Framing framing;
        int32_t xsize, ysize;
        Bitmap bitmap;
        std::string messages;
    };
    static constexpr size_t kept_sizes = 4;
    mutable std::mutex lock;
    mutable std::list<AtScreenSize> at_screen_size;  // the one used most lately first
};

namespace {

bool same_framing(const Framing& a, const Framing& b) {
    return a.fit_mode == b.fit_mode && a.crop_given == b.crop_given && a.crop_width == b.crop_width &&
           a.crop_height == b.crop_height && a.crop_x == b.crop_x && a.crop_y == b.crop_y &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation &&
           a.gamma == b.gamma;
}

Bitmap copy_of(const Bitmap& bitmap) {
    Bitmap copy(FreeImage_Clone(bitmap.get()));
    if (!copy) throw AllocationFailure("source image");
    return copy;
}

// The screen's source at its size from a decoded source: the one made before
// for the same framing, else made now (what was said the same either way).
bool decoded_at_screen_size(TSLImage& image, const ConversionOptions& settings, Log& log,
                            const DecodedSource& decoded) {
    {
        const std::lock_guard<std::mutex> hold(decoded.lock);
        auto& kept = decoded.at_screen_size;
        for (auto at = kept.begin(); at != kept.end(); ++at) {
            if (!same_framing(at->framing, settings.framing) || at->xsize != image.xsize || at->ysize != image.ysize) {
                continue;
            }
            kept.splice(kept.begin(), kept, at);
            log.text(at->messages.c_str());
            image.source_bitmap = copy_of(at->bitmap);
            return true;
        }
    }
    image.source_bitmap = copy_of(decoded.bitmap);
    CollectingLog said(log.verbosity());
    const bool made = sanitise_source(image, settings, said);
    log.text(said.messages().c_str());
    if (!made) return false;
    const std::lock_guard<std::mutex> hold(decoded.lock);
    decoded.at_screen_size.push_front(
        {settings.framing, image.xsize, image.ysize, copy_of(image.source_bitmap), said.messages()});
    if (decoded.at_screen_size.size() > DecodedSource::kept_sizes) decoded.at_screen_size.pop_back();
    return true;
}

}  // namespace

std::shared_ptr<const DecodedSource> decode_source(const std::string& source_path) {
    CollectingLog quiet_log(Verbosity{true, false});
    bool known = false;
    int32_t type = source_type_of(source_path, known, quiet_log);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) type = source_detected;
    if (type < 0 || (!known && type != source_detected)) return nullptr;  // a test card, or nothing readable
    CollectingLog library_log(Verbosity{true, false});
    Bitmap picture = load_picture(source_path, type, CardGeometry{0, 1}, library_log);
    if (!picture) return nullptr;
    auto decoded = std::make_shared<DecodedSource>();
    decoded->bitmap = std::move(picture);
    decoded->library_messages = library_log.messages();
    return decoded;
}

size_t decoded_source_bytes(const DecodedSource& decoded) {
    return size_t{FreeImage_GetPitch(decoded.bitmap.get())} * FreeImage_GetHeight(decoded.bitmap.get());
}

namespace {

// The stages of a conversion on a created screen image, up to the first failure.
ConversionResult run_stages(Conversion& conversion, int32_t type, const std::string& output_path,
                            FileDestination destination, const DecodedSource* decoded) {
    TSLImage& image = conversion.screen;
    Log& log = conversion.log;
    if (!log.quiet()) log.say("> reading source image [%s]...\n", image.source_path.c_str());
    const ConversionOptions& settings = conversion.settings;
    if (const auto refusal = header_size_refusal(image.source_path, type, settings)) {
        return failure(log, ConversionError::bad_input, refusal->c_str());
    }
    if (decoded != nullptr) {
        log.text(decoded->library_messages.c_str());
    } else if (!load_source(image, type, log)) {
        return failure(log, ConversionError::bad_input, "error reading source image!");
    }
    // Formats whose header cannot be read alone are measured once decoded.
    const Bitmap& source = decoded != nullptr ? decoded->bitmap : image.source_bitmap;
    const uint64_t pixels = uint64_t{FreeImage_GetWidth(source.get())} * FreeImage_GetHeight(source.get());
    if (const auto refusal = size_refusal(pixels, settings)) {
        return failure(log, ConversionError::bad_input, refusal->c_str());
    }
    verbose_line(log, "> source image read ok.");
    verbose_line(log, "> sanitising source image for conversion...");
    const bool sanitised = decoded != nullptr ? decoded_at_screen_size(image, settings, log, *decoded)
                                              : sanitise_source(image, settings, log);
    if (!sanitised) return failure(log, ConversionError::bad_input, "error reading source image!");
    verbose_line(log, "> image sanitised ok.");
    ConversionResult result;
    if (destination == FileDestination::in_memory) {
        const uint8_t* rgb = image.source_rgb();
        result.source_rgb.assign(rgb, rgb + static_cast<size_t>(image.xsize) * image.ysize * 3);
    }
    if (settings.diagnostics) {
        verbose_line(log, "> diagnostics: writing reference image...");
        if (!write_reference_png(image.source_bitmap.get(), "srcref.png")) {
            return failure(log, ConversionError::cannot_write, "error writing reference PNG!");
        }
        verbose_line(log, "> diagnostics: reference PNG written ok.");
    }
    step_line(log, "> converting image...");
    if (!conversion.generate()) return failure(log, ConversionError::stopped, "> error converting image!");
    verbose_line(log, "> image converted ok.");
    step_line(log, "> creating output file...");
    if (!conversion.write_output(output_path, destination == FileDestination::in_memory ? &result.file : nullptr)) {
        return failure(log, ConversionError::cannot_write, "> error generating file format!");
    }
    verbose_line(log, "> conversion completed ok.");
    if (destination == FileDestination::in_memory) add_shown_fields(result, settings);
    return result;
}

ConversionResult run_conversion(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                const std::string& output_path, FileDestination destination,
                                const DecodedSource* decoded) {
    if (destination == FileDestination::to_path && same_file(output_path, source_path)) {
        return failure(log, ConversionError::cannot_write, output_is_input_message(output_path).c_str());
    }
    std::unique_ptr<TSLImage> image = create_screen_image(settings, source_path);
    bool known = false;
    int32_t type = source_type_of(source_path, known, log);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) {
        type = source_detected;
        known = true;
    }
    if (!known) return failure(log, ConversionError::bad_input, "error - unknown source image file extension!");
    Conversion conversion(*image, settings, log);
    return run_stages(conversion, type, output_path, destination, type >= 0 ? decoded : nullptr);
}

ConversionResult out_of_memory(const std::string& buffer) {
    return ConversionResult{ConversionError::out_of_memory, "error - could not allocate memory for " + buffer + "!",
                            {}, {}, {}};
}

}  // namespace

int32_t source_type_of(const std::string& source_path, bool& known, Log& log) {
    known = true;
    if (const int32_t named = named_file_type(source_path); named >= 0) return named;
    const std::string name = ascii_lower(source_path);
    if (name.rfind(test_card_prefix, 0) == 0 && name.find('.') == std::string::npos) {
        const int32_t card = saturate_to_int32(read_leading_integer(name.substr(5)));
        log.say("selected built-in test source (%d)...\n", card);
        return ~card;
    }
    known = false;
    return 0;
}

std::unique_ptr<TSLImage> create_screen_image(const ConversionOptions& s, const std::string& source_path) {
    TSLImage* image = nullptr;
    if (s.layout.fields == 2) {
        image = new (std::nothrow) TSLImage_std_dual(source_path, s.layout.xsize, s.layout.ysize, s.layout.colour_depth,
                                                     s.layout.npalettes, s.layout.nskips);
    } else {
        image = new (std::nothrow)
            TSLImage_std_sgl(source_path, s.layout.xsize, s.layout.ysize, s.layout.colour_depth, s.layout.npalettes,
                             s.layout.nskips, s.layout.fieldmode == FieldMode::shared_bitmap);
    }
    if (image == nullptr) throw AllocationFailure("image class");
    return std::unique_ptr<TSLImage>(image);
}

ConversionResult convert_picture(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                 const std::string& output_path, FileDestination destination,
                                 const DecodedSource* decoded) {
    try {
        return run_conversion(settings, log, source_path, output_path, destination, decoded);
    } catch (const AllocationFailure& failure) {
        return out_of_memory(failure.buffer());
    } catch (const std::bad_alloc&) {
        // the buffers that are checked name themselves; this is everything else
        return out_of_memory("conversion data");
    }
}

}  // namespace tsl
