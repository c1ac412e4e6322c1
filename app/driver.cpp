#include "app/driver.h"

#include <cstdio>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "base/console.h"
#include "app/parallel_tasks.h"
#include "base/settings.h"
#include "base/text_numbers.h"
#include "app/usage.h"
#include "image/tslimage.h"
#include "source/image_io.h"
#include "source/source_intake.h"

namespace tsl {

namespace {

constexpr const char* test_card_prefix = "_test";

void step_line(const char* text) {
    if (!settings().quiet) std::puts(text);
}

void verbose_line(const char* text) {
    if (settings().verbose) std::puts(text);
}

// Reports the final colour depth; false when it is beyond what a screen holds.
bool report_colour_depth(const ConversionSettings& s) {
    if (s.verbose) {
        switch (s.colour_depth) {
            case 3: std::puts("colour depth: ST palette (9bit)"); break;
            case 4: std::puts("colour depth: STE palette (12bit)"); break;
            case 5: std::puts("colour depth: STE dual palette (15bit)"); break;
            case 6: std::puts("colour depth: Falcon030 (18bit) - not yet properly supported!"); break;
            default: std::printf("no obvious use case for %d-bit colour - are you sure?\n", 3 * s.colour_depth);
        }
    }
    if (s.colour_depth <= max_native_depth) return true;
    if (s.colour_depth != 6 || !s.verbose) {
        std::printf("error - colour depth of %d bits per channel is beyond the screen model (at most %d)\n",
                    s.colour_depth, max_native_depth);
    }
    return false;
}

std::unique_ptr<TSLImage> create_screen_image(const std::string& source_path) {
    const ConversionSettings& s = settings();
    TSLImage* image = nullptr;
    if (s.fields == 2) {
        image = new (std::nothrow)
            TSLImage_std_dual(source_path, s.xsize, s.ysize, s.colour_depth, s.npalettes, s.nskips);
    } else {
        image = new (std::nothrow)
            TSLImage_std_sgl(source_path, s.xsize, s.ysize, s.colour_depth, s.npalettes, s.nskips);
    }
    if (image == nullptr) {
        std::puts("error - could not allocate memory for image class!");
        wait_for_key();
        exit_process(1);
    }
    return std::unique_ptr<TSLImage>(image);
}

// Steps 4 to 11 of a task on a created screen image; false at the first failure.
bool run_task_stages(TSLImage& image, int32_t type, const std::string& source_path, const std::string& output_path) {
    const ConversionSettings& s = settings();
    if (!s.quiet) std::printf("> reading source image [%s]...\n", source_path.c_str());
    if (!load_source(image, type)) {
        std::puts("error reading source image!");
        return false;
    }
    verbose_line("> source image read ok.");
    verbose_line("> sanitising source image for conversion...");
    if (!sanitise_source(image)) {
        std::puts("error reading source image!");
        return false;
    }
    verbose_line("> image sanitised ok.");
    if (s.diagnostics) {
        verbose_line("> diagnostics: writing reference image...");
        if (!write_reference_png(image, "srcref.png")) {
            std::puts("error writing reference PNG!");
            return false;
        }
        verbose_line("> diagnostics: reference PNG written ok.");
    }
    step_line("> converting image...");
    if (!image.generate()) {
        std::puts("> error converting image!");
        return false;
    }
    verbose_line("> image converted ok.");
    step_line("> creating output file...");
    if (!image.write_output(output_path)) {
        std::puts("> error generating file format!");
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
    if (name.rfind(test_card_prefix, 0) == 0 && name.find('.') == std::string::npos) {
        const int32_t card = saturate_to_int32(read_leading_integer(name.substr(5)));
        std::printf("selected built-in test source (%d)...\n", card);
        return ~card;
    }
    known = false;
    return 0;
}

bool convert_task(const std::string& source_path, const std::string& output_path) {
    image_io();
    std::unique_ptr<TSLImage> image = create_screen_image(source_path);
    bool known = false;
    int32_t type = source_type_of(source_path, known);
    if (!known && image_io().readable_format(source_path) != FIF_UNKNOWN) {
        type = source_detected;
        known = true;
    }
    bool result = false;
    if (!known) {
        std::puts("error - unknown source image file extension!");
    } else {
        result = run_task_stages(*image, type, source_path, output_path);
    }
    image.reset();
    close_image_io();
    return result;
}

int run(int argc, const char* const* argv) {
    parse_command_line(argc, argv);
    const ConversionSettings& s = settings();
    if (!s.quiet) std::puts(banner_text);
    if (!report_colour_depth(s)) return 1;
    if (s.verbose) {
        for (const ConversionTask& task : s.tasks) {
            std::printf("task: [%s->%s]\n", task.source_path.c_str(), task.output_path.c_str());
        }
    }
    bool all_converted = true;
    const int jobs = effective_jobs(s);
    if (jobs > 1 && s.tasks.size() > 1) {
        all_converted = convert_tasks_side_by_side(s.tasks, jobs);
    } else {
        for (const ConversionTask& task : s.tasks) {
            all_converted = convert_task(task.source_path, task.output_path) && all_converted;
        }
    }
    if (!all_converted) {
        std::puts("error - press any key...");
        wait_for_key();
        return 0;
    }
    if (!s.quiet) std::puts("complete!");
    if (s.wait_key) wait_for_key();
    return 0;
}

}  // namespace tsl
