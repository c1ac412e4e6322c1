// Framing and tone of a large picture: a 12-megapixel photograph (4000 x
// 3000, made in memory) toned and brought to the screen size.

#include <benchmark/benchmark.h>

#include "base/settings.h"
#include "picture/framing.h"

namespace {

tsl::RgbPicture twelve_megapixels() {
    tsl::RgbPicture picture(4000, 3000);
    for (int y = 0; y < 3000; ++y) {
        uint8_t* line = picture.at(0, y);
        for (unsigned x = 0; x < 4000 * 3; ++x) line[x] = static_cast<uint8_t>((x * 7 + static_cast<unsigned>(y) * 13) & 0xFF);
    }
    return picture;
}

void BM_ToneTwelveMegapixels(benchmark::State& state) {
    tsl::RgbPicture picture = twelve_megapixels();
    tsl::ConversionSettings s;
    s.framing.brightness = 0.1f, s.framing.contrast = 0.2f, s.framing.saturation = 1.3f, s.framing.gamma = 1.2f;
    for (auto _ : state) benchmark::DoNotOptimize(tsl::adjust_tone(picture, s.framing));
}
BENCHMARK(BM_ToneTwelveMegapixels)->Unit(benchmark::kMillisecond);

// state.range(0): 0 stretch, 1 fit, 2 fill
void BM_FitTwelveMegapixels(benchmark::State& state) {
    const tsl::RgbPicture picture = twelve_megapixels();
    for (auto _ : state) {
        tsl::RgbPicture screen = tsl::fit_to_screen(tsl::view_of(picture), 320, 200, static_cast<tsl::Fit>(state.range(0)));
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}
BENCHMARK(BM_FitTwelveMegapixels)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
