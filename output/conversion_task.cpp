/*
 * Runs a conversion from a source name to a finished picture file. run_task creates the screen
 * image, settles the source type from the name or by asking the image library, and hands both to
 * run_task_stages, which loads, sanitises, converts and writes, stopping at the first failure.
 * convert_picture wraps the same path for callers with their own settings and sink, and collects
 * the results in memory. The settings and message bindings must therefore be in place before
 * run_task starts.
 */
#include "output/conversion_task.h"

#include <new>

#include "base/console.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/text_numbers.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

// The substr(5) in source_type_of relies on this prefix being five characters long.
constexpr const char* test_card_prefix = "_test";

void step_line(const char* text) {
    if (!settings().quiet) say_line(text);
}

// Looks at verbose alone, so quiet does not silence these lines.
void verbose_line(const char* text) {
    if (settings().verbose) say_line(text);
}

// Steps 4 to 11 of a task on a created screen image; false at the first failure.
bool run_task_stages(TSLImage& image, int32_t type, const std::string& source_path, const std::string& output_path,
                     ConvertedPicture* in_memory) {
    const ConversionSettings& s = settings();
    if (!s.quiet) say("> reading source image [%s]...\n", source_path.c_str());
    if (!load_source(image, type)) {
        say_line("error reading source image!");
        return false;
    }
    verbose_line("> source image read ok.");
    verbose_line("> sanitising source image for conversion...");
    if (!sanitise_source(image)) {
        say_line("error reading source image!");
        return false;
    }
    verbose_line("> image sanitised ok.");
    if (in_memory != nullptr) {
        const uint8_t* rgb = image.source_rgb();
        // Copied after sanitise_source, when the picture has the screen's size: 320 x 200 gives
        // 192000 bytes. A failure in a later stage leaves this copy behind in in_memory.
        in_memory->source_rgb.assign(rgb, rgb + static_cast<size_t>(image.xsize) * image.ysize * 3);
    }
    if (s.diagnostics) {
        verbose_line("> diagnostics: writing reference image...");
        if (!write_reference_png(image, "srcref.png")) {
            say_line("error writing reference PNG!");
            return false;
        }
        verbose_line("> diagnostics: reference PNG written ok.");
    }
    step_line("> converting image...");
    if (!image.generate()) {
        say_line("> error converting image!");
        return false;
    }
    verbose_line("> image converted ok.");
    step_line("> creating output file...");
    // With in_memory the output path is still passed along, but the file's bytes are meant for the
    // vector.
    if (!image.write_output(output_path, in_memory != nullptr ? &in_memory->file : nullptr)) {
        say_line("> error generating file format!");
        return false;
    }
    verbose_line("> conversion completed ok.");
    return true;
}

}  // namespace

int32_t source_type_of(const std::string& source_path, bool& known) {
    known = true;
    if (const int32_t named = named_file_type(source_path); named >= 0) return named;
    const std::string name = ascii_lower(source_path);
    // The whole name is compared, so _TEST3 is a card while the same name behind a folder is not.
    // A dot also rules a card out.
    if (name.rfind(test_card_prefix, 0) == 0 && name.find('.') == std::string::npos) {
        const int32_t card = saturate_to_int32(read_leading_integer(name.substr(5)));
        say("selected built-in test source (%d)...\n", card);
        // ~card equals -(card + 1): card 0 becomes -1 and card 3 becomes -4, which keeps cards
        // apart from file type 0. Unlike a negation after adding one, it cannot overflow at the
        // largest value.
        return ~card;
    }
    known = false;
    return 0;
}

std::unique_ptr<TSLImage> create_screen_image(const std::string& source_path) {
    const ConversionSettings& s = settings();
    if (s.fields == 2) {
        // nothrow covers the storage of the object itself; an exception thrown while the
        // constructor allocates its buffers still reaches the caller.
        return std::unique_ptr<TSLImage>(new (std::nothrow) TSLImage_std_dual(
            source_path, s.xsize, s.ysize, s.colour_depth, s.npalettes, s.nskips));
    }
    return std::unique_ptr<TSLImage>(
        new (std::nothrow) TSLImage_std_sgl(source_path, s.xsize, s.ysize, s.colour_depth, s.npalettes, s.nskips));
}

bool run_task(const std::string& source_path, const std::string& output_path, ConvertedPicture* in_memory) {
    std::unique_ptr<TSLImage> image = create_screen_image(source_path);
    if (!image) {
        // a fatal stop, as for every buffer a conversion cannot have
        say_line("error - could not allocate memory for image class!");
        wait_for_key();
        // The code below dereferences image, so control must not continue past this branch.
        exit_process(1);
    }
    bool known = false;
    int32_t type = source_type_of(source_path, known);
    // The image library is asked only when the name settles nothing, so a known extension or a
    // test card takes precedence.
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) {
        type = source_detected;
        known = true;
    }
    if (!known) {
        say_line("error - unknown source image file extension!");
        return false;
    }
    return run_task_stages(*image, type, source_path, output_path, in_memory);
}

ConvertedPicture convert_picture(ConversionSettings& conversion_settings, MessageSink& sink,
                                 const std::string& source_path, const std::string& output_name) {
    const SettingsBinding settings_in_use(&conversion_settings);
    const SinkBinding messages_to(&sink);
    ConvertedPicture converted;
    // A request for diagnostics is refused before anything runs. Returning an empty result also
    // drops the source copy that a failed task may already have stored.
    if (conversion_settings.diagnostics || !run_task(source_path, output_name, &converted)) return {};
    return converted;
}

}  // namespace tsl
