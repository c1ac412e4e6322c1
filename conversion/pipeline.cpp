// The conversion sequence of a screen: work picture, perception mask and
// error unit, then every error-feedback iteration over every field, then the
// packing into bitplanes and target colour words.

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/allocation.h"
#include "base/log.h"
#include "base/conversion_options.h"
#include "conversion/conversion.h"
#include "diag/diagnostic_unit.h"
#include "image/planar.h"
#include "output/picture_writer.h"
#include "image/tslimage.h"
#include "reduce/eye_search.h"
#include "reduce/reduce_unit.h"
#include "units/dither_unit.h"
#include "units/error_unit.h"
#include "units/interlace_unit.h"

namespace tsl {

namespace {
// The methods that weight pixels by the perception mask: every one after random sampling.
bool weights_pixels(Method method) { return method > Method::random_sampling; }

// The direct-sampling methods: a field reads only the settings, the source
// and its own units and buffers, and prints nothing outside verbose mode.
bool direct_sampling_method(Method method) {
    return method == Method::simple || method == Method::scan_subdivision || method == Method::random_sampling ||
           method == Method::scan_subdivision_refined;
}
}  // namespace

Conversion::Conversion(TSLImage& screen, const ConversionOptions& settings, Log& log, const PictureFiles& files)
    : screen(screen), settings(settings), log(log), files(files) {}

Conversion::~Conversion() {
    dither_unit.reset();
    interlace_unit.reset();
    error_unit.reset();
    reduce_unit.reset();
    while (!diagnostic_units.empty()) diagnostic_units.pop_back();  // the last made first
}

bool Conversion::generate() {
    const ConversionOptions& s = settings;
    if (s.layout.pct_table == nullptr) return true;
    // The work picture takes the mask's preview and the diagnostic pictures;
    // without either, no one would ever draw into it, and a fresh process
    // would pay for clearing its pages all the same.
    if (weights_pixels(s.reduction.method) || s.diagnostics) screen.work_picture = RgbPicture(screen.xsize, screen.ysize);
    if (weights_pixels(s.reduction.method)) {
        if (log.verbose()) log.line("creating perception filter...");
        create_perception_filter();
    }
    if (log.verbose()) log.line("generating image...");
    create_error_unit();
    return convert();
}

bool Conversion::convert() {
    const ConversionOptions& s = settings;
    const size_t pixels = static_cast<size_t>(screen.xsize) * screen.ysize;
    for (int f = 0; f < screen.field_count; ++f) {
        screen.chunkybuffer[f].reset(allocate_buffer<uint8_t>(pixels, "chunky buffer"));
    }
    iteration = 0;
    if (fields_are_independent()) {
        reduce_fields_side_by_side();
        ++iteration;
    }
    for (int i = iteration; i < s.reduction.error_iters; ++i) {
        if (log.verbose() && s.reduction.error_iters > 1) log.say("error iteration %d... \n", i);
        if (error_unit) {
            error_unit->set_iteration(static_cast<int16_t>(i), static_cast<int16_t>(s.reduction.error_iters));
        }
        for (int f = 0; f < screen.field_count; ++f) {
            if (error_unit) {
                error_unit->begin_field(static_cast<int16_t>(f));
                if (log.verbose()) log.say("field error magnitude: %.4f\n", error_unit->magnitude);
            }
            const double fields_done = static_cast<double>(i * screen.field_count + f);
            const double fields_in_all = static_cast<double>(s.reduction.error_iters * screen.field_count);
            const Log::Stage this_field(log, reduction_share() * fields_done / fields_in_all,
                                        reduction_share() * (fields_done + 1) / fields_in_all);
            reduce_field(screen.chunkybuffer[f].get(), screen.palettebuffer[f].get(), f);
            if (log.stop_requested()) return false;
            log.progress(reduction_share() * (fields_done + 1) / fields_in_all);
        }
        if (s.reduction.method == Method::for_the_eye && i == s.reduction.error_iters - 1) {
            search_for_the_eye();
            if (log.stop_requested()) return false;
        }
        if (s.diagnostics) run_diagnostics();
        ++iteration;
    }
    for (int f = 0; f < screen.field_count; ++f) {
        if (log.verbose()) log.say("convert field to planar representation... ");
        encode_planar_field(screen, f);
    }
    for (auto& chunky : screen.chunkybuffer) chunky.reset();
    const bool shared_bitmap = s.layout.fieldmode == FieldMode::shared_bitmap;
    if (log.verbose()) {
        log.say(shared_bitmap ? "swizzling shared bitmap (dual palette) fields from single high bitdepth palette... "
                              : "swizzling palette fields... ");
    }
    pack_palettes(screen, shared_bitmap);
    return true;
}

// The part of a conversion's progress its fields' reduction takes: all of
// it, but for method 7, whose search for the eye takes the most time.
double Conversion::reduction_share() const {
    return settings.reduction.method == Method::for_the_eye ? 0.25 : 1.0;
}

// Method 7's last step, before the last iteration's diagnostics so that they
// show the finished screen.
void Conversion::search_for_the_eye() {
    const ConversionOptions& s = settings;
    if (log.verbose()) log.line("searching pixels and palettes for the eye...");
    EyeSearchSettings search;
    search.progress = [this](double done) { log.progress(reduction_share() + done * (1.0 - reduction_share())); };
    search.stop_requested = [this] { return log.stop_requested(); };
    search.pct = s.layout.pct_table;
    search.dpt = s.layout.dpt_table;
    search.shared_bitmap = s.layout.fieldmode == FieldMode::shared_bitmap;
    search.samples_per_degree = s.reduction.samples_per_degree;
    // The ST's 8 levels a channel leave the flat colours between them to a
    // dither; with the STE's 16 a dither of far hues is rare.
    if (screen.depth == 3) search.hue_weight = hue_weight_at_st_depth;
    const EyeSearchReport report = tsl::search_for_the_eye(screen, search);
    if (log.verbose()) {
        log.say("eye error %.1f -> %.1f: %d pixel passes, %lld pixel changes, %lld entry moves\n", report.first_cost,
                    report.last_cost, report.pixel_passes, static_cast<long long>(report.pixel_changes),
                    static_cast<long long>(report.entry_moves));
    }
}

bool Conversion::fields_are_independent() const {
    const ConversionOptions& s = settings;
    return screen.field_count == 2 && s.reduction.error_iters == 1 &&
           s.reduction.error_type != ErrorFeedback::other_field && !s.diagnostics && !log.verbose() &&
           direct_sampling_method(s.reduction.method);
}

// The second field gets units of its own, made here before the threads
// start (a reduction unit reads the screen's units when made); it runs on a
// second thread while this one reduces the first field as the loop would.
// Then the second field's units are kept, as after the loop.
void Conversion::reduce_fields_side_by_side() {
    screen.source_rgb();  // made once, before both fields read it
    std::memset(screen.palettebuffer[1].get(), 0, static_cast<size_t>(screen.palettebuffer_words) * sizeof(uint16_t));
    std::unique_ptr<InterlaceUnit> second_interlace = new_interlace_unit(1);
    std::unique_ptr<DitherUnit> second_dither = new_dither_unit(1);
    std::unique_ptr<ErrorUnit> second_error = new_error_unit(false);
    std::unique_ptr<ReduceUnit> second_reduce = new_reduce_unit(1);
    second_reduce->interlace_unit = second_interlace.get();
    second_reduce->dither_unit = second_dither.get();
    second_reduce->error_unit = second_error.get();
    if (error_unit) error_unit->set_iteration(0, 1);
    if (second_error) {
        second_error->set_iteration(0, 1);
        second_error->begin_field(1);
    }

    auto reduce_second = [&] {
        second_reduce->reduce(screen.chunkybuffer[1].get(), screen.palettebuffer[1].get(), settings.layout.pct_table,
                              settings.layout.dpt_table);
    };
    std::thread second;
    try {
        second = std::thread(reduce_second);
    } catch (const std::system_error&) {
        // no thread to be had: the second field follows the first here
    }
    if (error_unit) error_unit->begin_field(0);
    reduce_field(screen.chunkybuffer[0].get(), screen.palettebuffer[0].get(), 0);
    if (second.joinable()) {
        second.join();
    } else {
        reduce_second();
    }

    reduce_unit = std::move(second_reduce);
    interlace_unit = std::move(second_interlace);
    dither_unit = std::move(second_dither);
    error_unit = std::move(second_error);
}

void Conversion::reduce_field(uint8_t* chunky, uint16_t* palette, int field) {
    std::memset(palette, 0, static_cast<size_t>(screen.palettebuffer_words) * sizeof(uint16_t));
    create_interlace_unit(field);
    create_dither_unit(field);
    create_reduce_unit(field);
    reduce_unit->reduce(chunky, palette, settings.layout.pct_table, settings.layout.dpt_table);
}

bool Conversion::write_output(const std::string& path, std::vector<uint8_t>* file_in_memory) {
    if (settings.output.container != PictureContainer::tsl) {
        return write_spectrum_picture(screen, settings.output.container, path, file_in_memory, log);
    }
    return write_picture(screen, settings.output.storage, settings.layout.fieldmode == FieldMode::shared_bitmap, path,
                         file_in_memory, log);
}

}  // namespace tsl
