// The machine's decoder in an emulated 68000 against the host's reader:
// the harness catches what it must, and the decoder agrees with the host
// on converted files and on damaged ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/decoder_image.h"
#include "player/emulated_decoder.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

struct PlantedFault {
    const char* name;
    uint8_t first_byte;
    const char* fault;  // the start of the harness's report
};

const PlantedFault planted_faults[] = {
    {"write_past_a_screen", 0, "write of 4 bytes at 0x20f800, outside every buffer"},
    {"write_into_the_file", 1, "write to the file at 0x100000"},
    {"word_at_an_odd_address", 2, "read of 2 bytes at the odd address 0x100001"},
    {"never_returns", 3, "the instruction budget ran out"},
};

class PlantedFaultCaught : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaultCaught, TheHarnessReportsIt) {
    const std::vector<uint8_t> code = read_bytes(STRAY_WRITE_CODE);
    const std::vector<uint8_t> file = {GetParam().first_byte, 0, 0, 0};
    const EmulatedDecoding run = run_decoder_code(code.data(), code.size(), file, 100000);
    ASSERT_TRUE(run.faulted);
    EXPECT_EQ(run.fault.rfind(GetParam().fault, 0), 0u) << run.fault;
}

INSTANTIATE_TEST_SUITE_P(Routines, PlantedFaultCaught, testing::ValuesIn(planted_faults),
                         [](const testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.name); });

TEST(EmulatedDecoder, AWellBehavedRoutineIsNotAFault) {
    const std::vector<uint8_t> code = read_bytes(STRAY_WRITE_CODE);
    const EmulatedDecoding run = run_decoder_code(code.data(), code.size(), {4, 0, 0}, 100000);
    EXPECT_FALSE(run.faulted) << run.fault;
    EXPECT_EQ(run.result, 2);
}

TEST(EmulatedDecoder, KnownVerdicts) {
    const std::vector<uint8_t> file = read_bytes(std::filesystem::path(MACHINE_DECODER_SEEDS) / "seed_a.TSL");
    const EmulatedDecoding decoded = decode_on_emulated_68000(file);
    ASSERT_FALSE(decoded.faulted) << decoded.fault;
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.fields, 1);
    EXPECT_EQ(decoding_disagreement(file, decoded), "");
    const std::vector<uint8_t> too_short = {0x01, 0x40, 0x00};
    const EmulatedDecoding refused = decode_on_emulated_68000(too_short);
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(host_verdict(too_short), 1);
    EXPECT_EQ(decoding_disagreement(too_short, refused), "");
}

bool same_decoding(const EmulatedDecoding& a, const EmulatedDecoding& b) {
    return a.faulted == b.faulted && a.fault == b.fault && a.result == b.result && a.fields == b.fields &&
           a.mode == b.mode && a.screens[0] == b.screens[0] && a.screens[1] == b.screens[1] &&
           a.streams[0] == b.streams[0] && a.streams[1] == b.streams[1];
}

// One machine run on file after file answers each exactly as a machine built
// for it: the planted faults (a write into the file, one past a screen)
// leave nothing behind for the next run, nor does a longer file.
TEST(EmulatedDecoder, AReusedMachineAnswersAsAFreshOne) {
    const std::vector<uint8_t> code = read_bytes(STRAY_WRITE_CODE);
    DecoderMachine stray(code.data(), code.size());
    for (const std::vector<uint8_t>& file : std::vector<std::vector<uint8_t>>{
             {1, 0, 0, 0}, {4, 0, 0}, {0, 0, 0, 0}, {4, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0}}) {
        const EmulatedDecoding fresh = run_decoder_code(code.data(), code.size(), file, 100000);
        EXPECT_TRUE(same_decoding(stray.run(file, 100000), fresh)) << int{file[0]} << ": " << fresh.fault;
    }
    DecoderMachine decoder(decoder_image_bytes, decoder_image_size);
    std::vector<std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(MACHINE_DECODER_SEEDS)) {
        files.push_back(read_bytes(entry.path()));
        files.push_back(std::vector<uint8_t>(files.back().begin(), files.back().begin() + files.back().size() / 2));
    }
    for (const std::vector<uint8_t>& file : files) {
        EXPECT_TRUE(same_decoding(decoder.run(file, 200'000'000), decode_on_emulated_68000(file)));
    }
}

// The fuzz target's seeds (converted files in every storage format and
// field mode, and a short one), each also cut by a byte, lengthened by one
// and with bytes changed: the machine and the host decide alike, and decode
// alike.
TEST(EmulatedDecoder, AgreesWithTheHostOnTheSeedsAndDamagedCopies) {
    uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 8; };
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MACHINE_DECODER_SEEDS)) {
        const std::vector<uint8_t> file = read_bytes(entry.path());
        std::vector<std::vector<uint8_t>> cases = {file, file};
        cases[1].push_back(0);
        if (file.size() > 1) cases.emplace_back(file.begin(), file.end() - 1);
        if (!file.empty()) {
            cases.push_back(file);
            for (int j = 0; j < 3; ++j) cases.back()[next() % file.size()] ^= static_cast<uint8_t>(1 + next() % 255);
        }
        for (size_t c = 0; c < cases.size(); ++c, ++replayed) {
            const EmulatedDecoding machine = decode_on_emulated_68000(cases[c]);
            EXPECT_EQ(decoding_disagreement(cases[c], machine), "") << entry.path().filename() << ", case " << c;
        }
    }
    EXPECT_GE(replayed, 20u);
}

}  // namespace
}  // namespace tsl::test
