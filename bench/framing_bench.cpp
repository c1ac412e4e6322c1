// Framing and tone of a large picture: a 12-megapixel photograph (4000 x
// 3000, made in memory) toned and brought to the screen size.

#include <benchmark/benchmark.h>

#include "base/settings.h"
#include "source/framing.h"
#include "source/image_io.h"

namespace {

tsl::Bitmap twelve_megapixels() {
    tsl::image_io();
    tsl::Bitmap bitmap(FreeImage_Allocate(4000, 3000, 24));
    for (unsigned y = 0; y < 3000; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(y));
        for (unsigned x = 0; x < 4000 * 3; ++x) line[x] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
    }
    return bitmap;
}

void BM_ToneTwelveMegapixels(benchmark::State& state) {
    tsl::Bitmap bitmap = twelve_megapixels();
    tsl::ConversionSettings s;
    s.framing.brightness = 0.1f, s.framing.contrast = 0.2f, s.framing.saturation = 1.3f, s.framing.gamma = 1.2f;
    for (auto _ : state) benchmark::DoNotOptimize(tsl::adjust_tone(bitmap.get(), s.framing));
}
BENCHMARK(BM_ToneTwelveMegapixels)->Unit(benchmark::kMillisecond);

// state.range(0): 0 stretch, 1 fit, 2 fill
void BM_FitTwelveMegapixels(benchmark::State& state) {
    tsl::Bitmap bitmap = twelve_megapixels();
    for (auto _ : state) {
        tsl::Bitmap screen = tsl::fit_to_screen(bitmap.get(), 320, 200, static_cast<tsl::Fit>(state.range(0)));
        benchmark::DoNotOptimize(screen.get());
    }
}
BENCHMARK(BM_FitTwelveMegapixels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
