// The machine's decoder in the emulated 68000, as the fuzz target and the
// tests run it: a converted picture decoded in full, and a file refused at
// once, each on a machine built for the run and on one machine reused.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/decoder_image.h"
#include "player/emulated_decoder.h"

namespace {

std::vector<uint8_t> seed(const std::string& name) {
    std::ifstream in(std::string(TSL5_BENCH_SEEDS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& bench_file(int which) {
    static const std::vector<uint8_t> picture = seed("seed_a.TSL");
    static const std::vector<uint8_t> refused = {0x01, 0x40, 0x00};
    return which == 0 ? picture : refused;
}

void BM_DecoderOnAFreshMachine(benchmark::State& state) {
    const std::vector<uint8_t>& file = bench_file(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(tsl::decode_on_emulated_68000(file, 50'000'000));
}
BENCHMARK(BM_DecoderOnAFreshMachine)->Arg(0)->Arg(1)->ArgName("refused")->Unit(benchmark::kMillisecond);

void BM_DecoderOnAReusedMachine(benchmark::State& state) {
    const std::vector<uint8_t>& file = bench_file(static_cast<int>(state.range(0)));
    tsl::DecoderMachine machine(tsl::decoder_image_bytes, tsl::decoder_image_size);
    for (auto _ : state) benchmark::DoNotOptimize(machine.run(file, 50'000'000));
}
BENCHMARK(BM_DecoderOnAReusedMachine)->Arg(0)->Arg(1)->ArgName("refused")->Unit(benchmark::kMillisecond);

}  // namespace
