// A batch of eight pictures converted with -m 6 by the built program, one
// task after another (-j 1) and side by side (-j 2): the whole process, as a
// user runs it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path batch_folder() {
    const auto folder = std::filesystem::temp_directory_path() / "tsl5-bench-batch";
    std::filesystem::create_directories(folder);
    const char* samples[] = {"coffee.jpg", "astronaut.png", "chelsea.tga", "coffee-rgba32.tga"};
    for (int copy = 0; copy < 2; ++copy) {
        for (const char* sample : samples) {
            const auto target = folder / (std::to_string(copy) + "-" + sample);
            std::filesystem::copy_file(std::string(TSL5_BENCH_DATA "/") + sample, target,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    return folder;
}

void BM_Batch(benchmark::State& state) {
    const auto folder = batch_folder();
    const std::string command = "cd '" + folder.string() + "' && '" TSL5_BENCH_PROGRAM "' -q -m 6 -j " +
                                std::to_string(state.range(0)) + " '*.*g' '*.tga' </dev/null >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("the batch did not run");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
