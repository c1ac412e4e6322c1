/*
 * Checks the run-length code of the picture sections, for bytes and for 16-bit words. A section is
 * a two-byte count of codes followed by the codes. Exact examples pin down the format, and random
 * data is then coded and checked twice, by the verify functions and by the tests' own decoder. Two
 * inputs must fail verification: an empty bitmap and one with more codes than the count can hold.
 */
#include <gtest/gtest.h>

#include "base/log.h"

#include <random>
#include <vector>

#include "output/run_length.h"
#include "support/picture_decoder.h"
#include "support/test_support.h"

namespace tsl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes coded_bytes(const Bytes& input) {
    // The encoder gets a bare pointer, so the buffer must be large enough beforehand and is cut to
    // the returned length afterwards. A single byte codes to four, hence the spare 16.
    Bytes out(input.size() * 2 + 16);
    out.resize(encode_bytes(input.data(), input.size(), out.data()));
    return out;
}

Bytes coded_words(const std::vector<uint16_t>& input) {
    Bytes out(input.size() * 4 + 16);
    out.resize(encode_words(input.data(), input.size(), out.data()));
    return out;
}

struct CodeCase {
    Bytes input;
    Bytes section;
};

class ByteCode : public testing::TestWithParam<CodeCase> {};

TEST_P(ByteCode, GivesTheExactSection) { EXPECT_EQ(coded_bytes(GetParam().input), GetParam().section); }

// Control bytes up to 0x7F repeat the next value that many times, and those from 0x80 up announce
// 256 - n literals. Thus 0xFE 1 1 is two literals and 0x04 2 is four twos, while three equal bytes
// stay literal in the second example. 0x00 starts a long run with a 16-bit length, used from 128
// up and ending at 32000, so byte 32001 becomes a literal of its own.
INSTANTIATE_TEST_SUITE_P(
    Examples, ByteCode,
    testing::Values(CodeCase{{1, 1, 2, 2, 2, 2, 3}, {0x00, 0x03, 0xFE, 1, 1, 0x04, 2, 0xFF, 3}},
                    CodeCase{{1, 1, 1, 2}, {0x00, 0x01, 0xFC, 1, 1, 1, 2}},
                    CodeCase{{5, 7, 7, 7, 7}, {0x00, 0x02, 0xFF, 5, 0x04, 7}},
                    CodeCase{{9, 9, 9, 9}, {0x00, 0x01, 0x04, 9}},
                    CodeCase{{4}, {0x00, 0x01, 0xFF, 4}},
                    CodeCase{Bytes(32000, 0), {0x00, 0x01, 0x00, 0x7D, 0x00, 0x00}},
                    CodeCase{Bytes(32001, 0xAB), {0x00, 0x02, 0x00, 0x7D, 0x00, 0xAB, 0xFF, 0xAB}},
                    CodeCase{Bytes(128, 3), {0x00, 0x01, 0x00, 0x00, 0x80, 3}},
                    CodeCase{Bytes(127, 3), {0x00, 0x01, 0x7F, 3}}),
                         [](const testing::TestParamInfo<ByteCode::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, std::to_string(p.input.size()) + " bytes");
                         });

TEST(RunLength, LongLiteralUsesTheLongForm) {
    Bytes input(200);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i);
    const Bytes section = coded_bytes(input);
    // Two bytes of count, three for the 0x01 code with its 16-bit length 0x00C8, then the 200
    // literals.
    ASSERT_EQ(section.size(), 2u + 3 + 200);
    EXPECT_EQ(Bytes(section.begin(), section.begin() + 5), (Bytes{0x00, 0x01, 0x01, 0x00, 0xC8}));
}

TEST(RunLength, PaletteWordsRunInWordUnits) {
    EXPECT_EQ(coded_words(std::vector<uint16_t>(5, 0x0123)), (Bytes{0x00, 0x01, 0x05, 0x01, 0x23}));
    EXPECT_EQ(coded_words({0x0102, 0x0304}), (Bytes{0x00, 0x01, 0xFE, 0x01, 0x02, 0x03, 0x04}));
    // A run of words ends at 16000 (0x3E80), the same 32000 bytes as the byte limit, and the word
    // left over follows as a literal.
    const Bytes long_run = coded_words(std::vector<uint16_t>(16001, 7));
    EXPECT_EQ(long_run, (Bytes{0x00, 0x02, 0x00, 0x3E, 0x80, 0x00, 0x07, 0xFF, 0x00, 0x07}));
}

TEST(RunLength, EmptyFramebufferFailsVerificationWithBothMessages) {
    ConsoleLog log;
    Bytes section(16);
    test::ConsoleCapture console;
    EXPECT_EQ(compress_bitmap(nullptr, 0, section.data(), true, log), 0u);
    EXPECT_EQ(console.out(),
              "overrun failure @ [block] code=0, offset=0, runsize=1, overrun=1\n"
              "error - decompression verify failed bounds: sizein=0, sizeout=1\n");
}

TEST(RunLength, WrappedCodeCountFailsVerificationOnBounds) {
    ConsoleLog log;
    // 70000 alternating literal-and-run groups give more than 65535 codes.
    Bytes input;
    for (int i = 0; i < 70000; ++i) {
        // This byte equals the four before it from the previous group and joins their run. The
        // input therefore codes as one literal and 70000 runs, and 70001 wraps to 4465 in the
        // 16-bit count.
        input.push_back(static_cast<uint8_t>(i));
        input.insert(input.end(), 4, static_cast<uint8_t>(i + 1));
    }
    Bytes section(input.size() * 2);
    section.resize(encode_bytes(input.data(), input.size(), section.data()));
    test::ConsoleCapture console;
    EXPECT_FALSE(verify_bytes(section.data(), input.data(), input.size(), log));
    EXPECT_NE(console.out().find("error - decompression verify failed bounds: sizein=350000"), std::string::npos);
}

TEST(RunLength, RandomAndStructuredDataRoundTrip) {
    ConsoleLog log;
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        // The first 100 trials stay at or below 300 bytes; the later ones reach 70000, beyond the
        // longest single run.
        const size_t size = random() % (trial < 100 ? 300 : 70000) + 1;
        Bytes input(size);
        const unsigned alphabet = 1 + random() % 4;  // few symbols give many runs
        for (auto& b : input) b = static_cast<uint8_t>(random() % alphabet);
        if (trial % 10 == 0) std::fill(input.begin(), input.begin() + static_cast<long>(size / 2), 0);
        const Bytes section = coded_bytes(input);
        EXPECT_TRUE(verify_bytes(section.data(), input.data(), input.size(), log));
        size_t pos = 0;
        const auto decoded = test::decode_section(section, pos, 1);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, input);
        // Ending exactly at the section's end shows that the returned length holds no stray bytes.
        EXPECT_EQ(pos, section.size());

        // Up to 20000 words, so a constant input can pass the 16000-word limit as well.
        std::vector<uint16_t> words(size % 20000 + 1);
        for (auto& w : words) w = static_cast<uint16_t>(random() % alphabet * 0x0111);
        const Bytes word_section = coded_words(words);
        EXPECT_TRUE(verify_words(word_section.data(), words.data(), words.size(), log));
    }
}

// The input holds two groups of four words, one word per plane. The output has plane 0 of both
// groups (0x1111, 0x5555), then plane 1 of both, and so on, which brings similar data together for
// the runs.
TEST(RunLength, BitmapSectionsHoldThePlanesOneAfterAnother) {
    const std::vector<uint16_t> framebuffer = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888};
    Bytes reordered(16);
    reorder_planes(framebuffer.data(), framebuffer.size(), reordered.data());
    EXPECT_EQ(reordered, (Bytes{0x11, 0x11, 0x55, 0x55, 0x22, 0x22, 0x66, 0x66, 0x33, 0x33, 0x77, 0x77, 0x44, 0x44,
                                0x88, 0x88}));
}

}  // namespace
}  // namespace tsl
