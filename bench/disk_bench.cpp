// A full double-sided disk image: the program and seven pictures of 100 KB.

#include <benchmark/benchmark.h>

#include "tsldisk/floppy_image.h"

namespace {

// The contents are built once, ahead of the timed loop, so the measurement covers
// build_floppy_image alone; DoNotOptimize keeps its unused result from being discarded.
void BM_FullDoubleSidedDisk(benchmark::State& state) {
    tsl::FloppyContents contents;
    contents.auto_folder.push_back({"TSLSHOW.PRG", std::vector<uint8_t>(16000, 0x4e)});
    for (int i = 0; i < 7; ++i) {
        // Gives P0.TSL to P6.TSL, each filled with its own index, so no two pictures hold equal
        // bytes.
        contents.root.push_back(
            {std::string("P").append(std::to_string(i)).append(".TSL"), std::vector<uint8_t>(100000, static_cast<uint8_t>(i))});
    }
    contents.root.push_back({"SLIDES.INF", std::vector<uint8_t>(100, 'x')});
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(tsl::build_floppy_image(tsl::FloppyGeometry{}, contents, error));
}
BENCHMARK(BM_FullDoubleSidedDisk)->Unit(benchmark::kMillisecond);

}  // namespace
