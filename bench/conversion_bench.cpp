// Converts a 320 x 200 picture in memory with each method (defaults
// otherwise), and formats the converted screen as a file, as a conversion
// task does between loading and writing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "tables/line_tables.h"
#include "tables/line_timings.h"
#include "tables/spectrum_tables.h"
#include "base/log.h"
#include "base/settings.h"
#include "conversion/conversion.h"
#include "conversion/picture_file_conversion.h"
#include "image/perception_mask.h"
#include "image/tslimage.h"
#include "output/picture_display.h"
#include "output/picture_reader.h"
#include "source/image_io.h"
#include "source/image_library_files.h"
#include "source/source_intake.h"

namespace {

// Says nothing: the methods' size and progress lines are not what is timed.
class SilentLog : public tsl::Log {
public:
    SilentLog() : Log(tsl::Verbosity{true, false}) {}

protected:
    void write(const char*, size_t) override {}
};

// One benchmark's settings and log, which its screens are converted with.
struct Setup {
    tsl::ConversionSettings settings;
    SilentLog log;
};

tsl::Conversion converted(tsl::TSLImage& image, Setup& setup) {
    return tsl::Conversion(image, setup.settings, setup.log, tsl::image_library_files());
}

void quiet_defaults(Setup& setup, int method) {
    tsl::ConversionSettings& s = setup.settings;
    s.quiet = true;
    s.reduction.method = static_cast<tsl::Method>(method);
    if (s.reduction.method == tsl::Method::for_the_eye) {
        // method 7's own field feedback and input dither, as the command line chooses them
        s.reduction.error_type = tsl::ErrorFeedback::other_field;
        s.reduction.dither_type = tsl::DitherType::coloured_random;
        s.reduction.dither_level = 0.5f;
    }
    s.layout.pct_table = tsl::builtin_pct;
    s.layout.dpt_table = tsl::builtin_dpt;
}

std::unique_ptr<tsl::TSLImage> loaded_picture(Setup& setup, int height = 200) {
    const tsl::ConversionSettings& s = setup.settings;
    auto image = std::make_unique<tsl::TSLImage_std_dual>(TSL5_BENCH_DATA "/coffee.jpg", s.layout.xsize, height,
                                                          s.layout.colour_depth, s.layout.npalettes, s.layout.nskips);
    if (!tsl::load_screen_source(*image, tsl::source_jpeg, setup.settings, setup.log))
        return nullptr;
    return image;
}

void BM_Convert(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, static_cast<int>(state.range(0)));
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup);
    if (!image) {
        state.SkipWithError("sample picture could not be loaded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).generate());
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The analytical methods at 100, 200 and 400 lines: time should grow linearly.
void BM_ConvertAnalytical(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, static_cast<int>(state.range(0)));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup, height);
    if (!image) {
        state.SkipWithError("sample picture could not be loaded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).generate());
    image.reset();
    tsl::close_image_io();
}
// (methods 3 and 6 share their work between two threads: wall time)
BENCHMARK(BM_ConvertAnalytical)
    ->ArgsProduct({{3, 6}, {100, 200, 400}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_ConvertAnalytical)->ArgsProduct({{5}, {100, 200, 400}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertAnalytical)->ArgsProduct({{7}, {100, 200, 400}})->Unit(benchmark::kMillisecond);

// Converts the sample picture as one field at `depth` with `method`, no
// error feedback (the command line then sets lace type 6 for one field).
void convert_one_field(benchmark::State& state, int method, int depth) {
    Setup setup;
    quiet_defaults(setup, method);
    tsl::ConversionSettings& s = setup.settings;
    s.layout.colour_depth = depth;
    s.layout.fields = 1;
    s.reduction.lace_type = tsl::InterlaceType::no_unit;
    s.reduction.error_type = tsl::ErrorFeedback::none;
    auto image = std::make_unique<tsl::TSLImage_std_sgl>(TSL5_BENCH_DATA "/coffee.jpg", s.layout.xsize, s.layout.ysize,
                                                         s.layout.colour_depth, s.layout.npalettes, s.layout.nskips);
    if (!tsl::load_screen_source(*image, tsl::source_jpeg, setup.settings, setup.log)) {
        state.SkipWithError("sample picture could not be loaded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).generate());
    image.reset();
    tsl::close_image_io();
}

// The conversion of `-cd 3 -f 1 -m 0 -et 0`: one ST field, method 0.
void BM_ConvertOneFieldSt(benchmark::State& state) { convert_one_field(state, 0, 3); }
BENCHMARK(BM_ConvertOneFieldSt)->Unit(benchmark::kMillisecond);

// Method 7 on one field at ST (3) and STE (4) depth, without error
// feedback, as the command line chooses it for one field.
void BM_ConvertMethod7OneField(benchmark::State& state) {
    convert_one_field(state, 7, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ConvertMethod7OneField)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each display mode (0: st48, 1: overscan, 2: spectrum) with method 1 and
// method 7 (two fields): the time per pixel is what the modes must keep alike.
void BM_ConvertInMode(benchmark::State& state) {
    const tsl::LineTiming& timing = tsl::line_timings()[static_cast<size_t>(state.range(0))];
    Setup setup;
    quiet_defaults(setup, static_cast<int>(state.range(1)));
    tsl::ConversionSettings& s = setup.settings;
    s.layout.xsize = timing.width;
    s.layout.npalettes = timing.npalettes;
    s.layout.nskips = timing.nskips;
    s.layout.pct_table = timing.pct;
    s.layout.dpt_table = timing.dpt;
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup, timing.height);
    if (!image) {
        state.SkipWithError("sample picture could not be loaded");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).generate());
    // seconds a pixel (shown with an SI prefix: 8u is 8 microseconds)
    state.counters["per_pixel"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * timing.width * timing.height,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_ConvertInMode)->ArgsProduct({{0, 1, 2}, {1, 7}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-field ST screen in Spectrum 512's layout, converted with the
// default method, then written as .SPU (1) or .SPC (2): formatted, read
// back and checked, as tsl5 --format spu or spc writes every file.
void BM_WriteSpectrumFile(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    tsl::ConversionSettings& s = setup.settings;
    const tsl::LineTiming& spectrum = *tsl::find_line_timing("spectrum");
    s.output.container = static_cast<tsl::PictureContainer>(state.range(0));
    s.layout.colour_depth = 3;
    s.layout.fields = 1;
    s.layout.nskips = spectrum.nskips;
    s.layout.pct_table = spectrum.pct;
    s.layout.dpt_table = s.output.container == tsl::PictureContainer::spc ? tsl::spectrum_spc_dpt : spectrum.dpt;
    s.reduction.lace_type = tsl::InterlaceType::no_unit;
    s.reduction.error_type = tsl::ErrorFeedback::none;
    auto image = std::make_unique<tsl::TSLImage_std_sgl>(TSL5_BENCH_DATA "/coffee.jpg", s.layout.xsize, s.layout.ysize,
                                                         s.layout.colour_depth, s.layout.npalettes, s.layout.nskips);
    if (!tsl::load_screen_source(*image, tsl::source_jpeg, s, setup.log) || !converted(*image, setup).generate()) {
        state.SkipWithError("sample picture could not be converted");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).write_output("/dev/null"));
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_WriteSpectrumFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The perception mask of a 320 x 200 picture, made for every method above 2.
void BM_PerceptionMask(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup);
    if (!image) {
        state.SkipWithError("sample picture could not be loaded");
        return;
    }
    std::vector<uint8_t> mask(static_cast<size_t>(image->xsize) * image->ysize);
    for (auto _ : state) {
        tsl::internal_mask(image->source_rgb(), image->xsize, image->ysize, mask.data());
        benchmark::DoNotOptimize(mask.data());
    }
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_PerceptionMask)->Unit(benchmark::kMillisecond);

void BM_LoadAndSanitise(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    for (auto _ : state) benchmark::DoNotOptimize(loaded_picture(setup));
    tsl::close_image_io();
}
BENCHMARK(BM_LoadAndSanitise)->Unit(benchmark::kMillisecond);

void BM_WriteFile(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup);
    if (!image || !converted(*image, setup).generate()) {
        state.SkipWithError("sample picture could not be converted");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(converted(*image, setup).write_output("/dev/null"));
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond);

// One diagnostic pass (eight measures, field and final images, PNG writes)
// over a converted screen, as -dg adds to every error iteration.
void BM_DiagnosticPass(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    setup.settings.diagnostics = true;
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup);
    const auto previous = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path() / "tsl5-bench-diagnostics";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    setup.settings.diagnostics = false;
    tsl::Conversion conversion(*image, setup.settings, setup.log, tsl::image_library_files());
    conversion.generate();
    for (int f = 0; f < 2; ++f) {
        // the pass reads the chunky buffers, which the conversion releases at its end
        image->chunkybuffer[f].reset(new uint8_t[320 * 200]());
    }
    for (auto _ : state) conversion.run_diagnostics();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_DiagnosticPass)->Unit(benchmark::kMillisecond);

// Reading a 320 x 200 two-field file back and rendering the display, as
// tslview does before its PNG write.
void BM_ReadAndRender(benchmark::State& state) {
    Setup setup;
    quiet_defaults(setup, 4);
    std::unique_ptr<tsl::TSLImage> image = loaded_picture(setup);
    converted(*image, setup).generate();
    const auto path = std::filesystem::temp_directory_path() / "tsl5-bench-read.TSL";
    converted(*image, setup).write_output(path.string());
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    const tsl::DisplaySetup display{tsl::builtin_pct, tsl::PictureLayout{}, tsl::ShownLevels::ste};
    for (auto _ : state) {
        std::string error;
        const auto picture = tsl::read_picture(bytes, display.layout, error);
        benchmark::DoNotOptimize(tsl::render_picture(*picture, display, -1));
    }
    image.reset();
    tsl::close_image_io();
}
BENCHMARK(BM_ReadAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
