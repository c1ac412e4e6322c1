/*
 * Takes a picture already decoded to pixels through framing, conversion and writing, and returns
 * failures as a ConversionResult. convert_decoded builds the screen image and a Conversion around
 * it, then calls convert_from_decoded, which runs the stages in a fixed order: size limit,
 * framing, reference picture, generate, write_output, and reading the file back when it stays in
 * memory. The first stage to fail ends the run with its error. A DecodedSource can serve several
 * conversions, and its list of framed pictures is the state they share, used under its lock.
 */
#include "conversion/conversion_task.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/allocation.h"
#include "base/conversion_options.h"
#include "base/log.h"
#include "conversion/conversion.h"
#include "conversion/conversion_stages.h"
#include "conversion/decoded_source.h"
#include "image/tslimage.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "output/spectrum_file.h"
#include "picture/picture_files.h"

namespace tsl {

namespace {

void step_line(Log& log, const char* text) {
    if (!log.quiet()) log.line(text);
}

void verbose_line(Log& log, const char* text) {
    if (log.verbose()) log.line(text);
}

// Each field of the file as the machine shows it, read back as a viewer reads it.
void add_shown_fields(ConversionResult& result, const ConversionOptions& options) {
    const ScreenLayout& layout = options.layout;
    // Without a palette change table there is no display setup to render with, so the result keeps
    // no shown fields.
    if (layout.pct_table == nullptr) return;
    // A single-field layout still shows two fields when they share one bitmap: fields = 1 with
    // shared_bitmap gives 2 here.
    const int fields = layout.fields == 2 || layout.fieldmode == FieldMode::shared_bitmap ? 2 : 1;
    const DisplaySetup setup{layout.pct_table, PictureLayout{layout.npalettes, layout.nskips, layout.xsize, fields},
                             layout.colour_depth == 3 ? ShownLevels::st : ShownLevels::ste};
    std::string error;
    // A tsl file is read with the layout from the settings, so these must be the settings it was
    // written with; the other containers are read from their kind alone.
    const PictureContainer container = options.output.container;
    const std::optional<StoredPicture> picture = container == PictureContainer::tsl
                                                     ? read_picture(result.file, setup.layout, error)
                                                     : read_spectrum_file(result.file, container, error);
    // A file that cannot be read back leaves shown_fields empty and the conversion still succeeds;
    // the text in error is dropped.
    if (!picture) return;
    for (int field = 0; field < picture->field_count; ++field) {
        result.shown_fields.push_back(render_picture(*picture, setup, field));
    }
}

// The key of the framed pictures kept in a DecodedSource. A new Framing member that alters the
// framed pixels must be compared here too, or a picture framed with another value would be reused.
// The tone values are compared exactly, so the slightest difference means framing again.
bool same_framing(const Framing& a, const Framing& b) {
    return a.fit_mode == b.fit_mode && a.crop_given == b.crop_given && a.crop_width == b.crop_width &&
           a.crop_height == b.crop_height && a.crop_x == b.crop_x && a.crop_y == b.crop_y &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation &&
           a.gamma == b.gamma;
}

// The screen's source at its size from a decoded source: the one made before
// for the same framing, else made now (what was said the same either way).
bool frame_decoded_source(TSLImage& image, const ConversionOptions& settings, Log& log, const DecodedSource& decoded) {
    {
        const std::lock_guard<std::mutex> hold(decoded.lock);
        auto& kept = decoded.at_screen_size;
        for (auto at = kept.begin(); at != kept.end(); ++at) {
            if (!same_framing(at->framing, settings.framing) || at->xsize != image.xsize || at->ysize != image.ysize) {
                continue;
            }
            // Moves the entry to the front, so the list runs from latest used to longest unused.
            // Splicing relinks the node without copying it, which leaves `at` valid for the lines
            // below.
            kept.splice(kept.begin(), kept, at);
            log.text(at->messages.c_str());
            image.source_picture = at->picture;
            return true;
        }
    }
    // Collects the messages instead of passing them straight on, so that they can be kept with the
    // picture and repeated on a later hit. The lock is not held during the framing, so other
    // conversions of this source need not wait for it.
    CollectingLog said(log.verbosity());
    std::optional<RgbPicture> framed =
        frame_for_screen(decoded.picture, image.xsize, image.ysize, settings.framing, said);
    log.text(said.messages().c_str());
    // A failed framing is not kept: the next conversion with the same settings tries again and
    // gives its messages afresh.
    if (!framed) return false;
    image.source_picture = std::move(*framed);
    const std::lock_guard<std::mutex> hold(decoded.lock);
    decoded.at_screen_size.push_front(
        {settings.framing, image.xsize, image.ysize, image.source_picture, said.messages()});
    // One entry was added, so dropping one restores the limit; the last is the one unused for
    // longest.
    if (decoded.at_screen_size.size() > DecodedSource::kept_sizes) decoded.at_screen_size.pop_back();
    return true;
}

ConversionResult out_of_memory(const std::string& buffer) {
    return ConversionResult{ConversionError::out_of_memory, "error - could not allocate memory for " + buffer + "!",
                            {}, {}, {}};
}

}  // namespace

ConversionResult conversion_failure(Log& log, ConversionError error, const char* line) {
    log.line(line);
    return ConversionResult{error, line, {}, {}, {}};
}

// Works in 64 bits, so two 32-bit sides cannot overflow the product. The limit itself is allowed:
// with max_megapixels at 12, 4000 x 3000 passes and 4001 x 3000, 12,003,000 pixels, is refused. A
// negative limit counts as 0, which refuses any picture that has pixels.
std::optional<std::string> size_refusal(uint64_t width, uint64_t height, const ConversionOptions& settings) {
    const uint64_t pixels = width * height;
    if (pixels <= uint64_t{1000000} * static_cast<uint64_t>(std::max(settings.max_megapixels, 0))) return std::nullopt;
    // Ten significant digits show how far a picture is over: 4001 x 3001 reads as 12.007001
    // megapixels.
    char line[200];
    std::snprintf(line, sizeof(line),
                  "error - the picture is %llu x %llu (%.10g megapixels), above the limit of %d (--max-megapixels)",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                  static_cast<double>(pixels) / 1e6, settings.max_megapixels);
    return std::string(line);
}

ConversionResult convert_from_decoded(Conversion& conversion, const DecodedSource& decoded,
                                      const std::string& output_path, FileDestination destination) {
    TSLImage& image = conversion.screen;
    Log& log = conversion.log;
    const ConversionOptions& settings = conversion.settings;
    log.text(decoded.decoder_messages.c_str());
    // Formats whose header cannot be read alone are measured once decoded.
    if (const auto refusal = size_refusal(uint64_t(decoded.picture.width), uint64_t(decoded.picture.height), settings)) {
        return conversion_failure(log, ConversionError::bad_input, refusal->c_str());
    }
    verbose_line(log, "> source image read ok.");
    verbose_line(log, "> sanitising source image for conversion...");
    if (!frame_decoded_source(image, settings, log, decoded)) {
        return conversion_failure(log, ConversionError::bad_input, "error reading source image!");
    }
    verbose_line(log, "> image sanitised ok.");
    ConversionResult result;
    // Taken after framing and before generate, so it holds the converter's input at the screen's
    // size.
    if (destination == FileDestination::in_memory) result.source_rgb = image.source_picture.pixels;
    if (settings.diagnostics) {
        verbose_line(log, "> diagnostics: writing reference image...");
        if (!conversion.files.save_png(image.source_picture, "srcref.png")) {
            return conversion_failure(log, ConversionError::cannot_write, "error writing reference PNG!");
        }
        verbose_line(log, "> diagnostics: reference PNG written ok.");
    }
    step_line(log, "> converting image...");
    if (!conversion.generate()) return conversion_failure(log, ConversionError::stopped, "> error converting image!");
    verbose_line(log, "> image converted ok.");
    step_line(log, "> creating output file...");
    // For a file kept in memory the bytes go into result.file, which add_shown_fields reads below;
    // a null pointer sends them to output_path.
    if (!conversion.write_output(output_path, destination == FileDestination::in_memory ? &result.file : nullptr)) {
        return conversion_failure(log, ConversionError::cannot_write, "> error generating file format!");
    }
    verbose_line(log, "> conversion completed ok.");
    if (destination == FileDestination::in_memory) add_shown_fields(result, settings);
    return result;
}

// Other exceptions pass through to the caller. Whatever `run` created has been destroyed by the
// time the failure is returned.
ConversionResult with_memory_failures(const std::function<ConversionResult()>& run) {
    try {
        return run();
    } catch (const AllocationFailure& failure) {
        return out_of_memory(failure.buffer());
    } catch (const std::bad_alloc&) {
        // the buffers that are checked name themselves; this is everything else
        return out_of_memory("conversion data");
    }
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
    // The nothrow new gives null when the object's own storage cannot be had, and this turns it
    // into a failure with a name. An exception from the constructor itself still passes through.
    if (image == nullptr) throw AllocationFailure("image class");
    return std::unique_ptr<TSLImage>(image);
}

// The picture is const for those who share it, while the list of framed pictures can still change
// through a const reference.
std::shared_ptr<const DecodedSource> decoded_source_of(DecodedPicture picture, std::string messages) {
    auto decoded = std::make_shared<DecodedSource>();
    decoded->picture = std::move(picture);
    decoded->decoder_messages = std::move(messages);
    return decoded;
}

size_t decoded_source_bytes(const DecodedSource& decoded) { return decoded.picture.bytes; }

ConversionResult convert_decoded(const ConversionOptions& settings, Log& log, const std::string& source_name,
                                 const DecodedSource& decoded, const std::string& output_path,
                                 FileDestination destination, const PictureFiles& files) {
    // The screen image is created inside the lambda so that its allocation failure is caught as
    // well. It is declared before the Conversion, which refers to it, and is therefore destroyed
    // after it.
    return with_memory_failures([&] {
        std::unique_ptr<TSLImage> image = create_screen_image(settings, source_name);
        Conversion conversion(*image, settings, log, files);
        if (!log.quiet()) log.say("> reading source image [%s]...\n", source_name.c_str());
        return convert_from_decoded(conversion, decoded, output_path, destination);
    });
}

}  // namespace tsl
