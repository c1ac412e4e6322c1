#include "conversion/conversion_task.h"

#include <new>

#include "base/allocation.h"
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

// The stages of a conversion on a created screen image, up to the first failure.
ConversionResult run_stages(Conversion& conversion, int32_t type, const std::string& output_path,
                            FileDestination destination) {
    TSLImage& image = conversion.screen;
    Log& log = conversion.log;
    if (!log.quiet()) log.say("> reading source image [%s]...\n", image.source_path.c_str());
    if (!load_source(image, type, log)) return failure(log, ConversionError::bad_input, "error reading source image!");
    verbose_line(log, "> source image read ok.");
    verbose_line(log, "> sanitising source image for conversion...");
    if (!sanitise_source(image, conversion.settings, log))
        return failure(log, ConversionError::bad_input, "error reading source image!");
    verbose_line(log, "> image sanitised ok.");
    ConversionResult result;
    if (destination == FileDestination::in_memory) {
        const uint8_t* rgb = image.source_rgb();
        result.source_rgb.assign(rgb, rgb + static_cast<size_t>(image.xsize) * image.ysize * 3);
    }
    if (conversion.settings.diagnostics) {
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
    if (destination == FileDestination::in_memory) add_shown_fields(result, conversion.settings);
    return result;
}

ConversionResult run_conversion(const ConversionOptions& settings, Log& log, const std::string& source_path,
                                const std::string& output_path, FileDestination destination) {
    std::unique_ptr<TSLImage> image = create_screen_image(settings, source_path);
    bool known = false;
    int32_t type = source_type_of(source_path, known, log);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) {
        type = source_detected;
        known = true;
    }
    if (!known) return failure(log, ConversionError::bad_input, "error - unknown source image file extension!");
    Conversion conversion(*image, settings, log);
    return run_stages(conversion, type, output_path, destination);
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
                                 const std::string& output_path, FileDestination destination) {
    try {
        return run_conversion(settings, log, source_path, output_path, destination);
    } catch (const AllocationFailure& failure) {
        return out_of_memory(failure.buffer());
    } catch (const std::bad_alloc&) {
        // the buffers that are checked name themselves; this is everything else
        return out_of_memory("conversion data");
    }
}

}  // namespace tsl
