// The studio's server time for a preview: a 320 x 200 picture converted
// with the defaults, its views rendered and encoded and its figures
// measured, as /api/convert answers it (without the network).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "source/bitmap.h"
#include "source/image_io.h"
#include "studio/studio_conversion.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path bench_folder() {
    tsl::image_io();
    const auto folder = std::filesystem::temp_directory_path() / "tsl5-studio-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// The 320 x 200 photograph with two fields (fields = 2) or one.
tsl::studio::ConversionRequest preview_request(int64_t fields) {
    tsl::studio::ConversionRequest request;
    request.picture = file_bytes(TSL5_BENCH_DATA "/coffee-320x200.png");
    request.picture_name = "coffee.png";
    if (fields == 1) request.settings = {{"-f", "1"}};
    request.page = "bench";
    return request;
}

void BM_StudioPreview(benchmark::State& state) {
    const auto folder = bench_folder();
    tsl::studio::Studio studio(folder, 2);
    const tsl::studio::ConversionRequest request = preview_request(state.range(0));
    double conversion_ms = 0;
    for (auto _ : state) {
        const tsl::studio::Reply reply = studio.convert(request);
        if (reply.status != 200) state.SkipWithError("the conversion failed");
        conversion_ms += reply.body["figures"]["milliseconds"].get<double>();
    }
    state.counters["conversion_ms"] = benchmark::Counter(conversion_ms / static_cast<double>(state.iterations()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StudioPreview)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();


// The figures the page asks for after the preview.
void BM_StudioFigures(benchmark::State& state) {
    const auto folder = bench_folder();
    tsl::studio::Studio studio(folder, 2);
    const tsl::studio::ConversionRequest request = preview_request(state.range(0));
    if (studio.convert(request).status != 200) state.SkipWithError("the conversion failed");
    for (auto _ : state) {
        if (studio.figures("bench", 0).status != 200) state.SkipWithError("no figures");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StudioFigures)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();


// A 12-megapixel JPEG (4000 x 3000, made here) opened and framed: what the
// page waits for when a camera's picture is dropped in.
void BM_StudioTwelveMegapixelJpeg(benchmark::State& state) {
    const auto folder = bench_folder();
    tsl::Bitmap bitmap(FreeImage_Allocate(4000, 3000, 24));
    for (unsigned y = 0; y < 3000; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y));
        for (unsigned x = 0; x < 4000 * 3; ++x) line[x] = static_cast<BYTE>((x / 3 * 255 / 4000 + y / 12) & 0xFF);
    }
    const auto jpeg = folder / "big.jpg";
    FreeImage_Save(FIF_JPEG, bitmap.get(), jpeg.c_str(), JPEG_QUALITYGOOD);
    tsl::studio::Studio studio(folder, 2);
    tsl::studio::ConversionRequest request;
    request.picture = file_bytes(jpeg.string());
    request.picture_name = "big.jpg";
    request.settings = {{"--fit", "fill"}};
    for (auto _ : state) {
        if (studio.convert(request).status != 200) state.SkipWithError("the conversion failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StudioTwelveMegapixelJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
