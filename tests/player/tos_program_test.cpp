// TSLSHOW.TOS must be a program file that TOS loads: the 0x601A header whose
// section lengths add up to the file, and an empty relocation table (the
// code is position-independent).

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace tsl::test {
namespace {

uint32_t long_at(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(TosProgram, HeaderSectionsAndRelocationTableAreWellFormed) {
    const std::vector<uint8_t> program = read_bytes(TSLSHOW_PROGRAM);
    constexpr size_t header = 28;
    ASSERT_GT(program.size(), header + 4);
    EXPECT_EQ(program[0] << 8 | program[1], 0x601A);
    const uint32_t text = long_at(program, 2), data = long_at(program, 6), bss = long_at(program, 10);
    const uint32_t symbols = long_at(program, 14);
    EXPECT_EQ(text % 2, 0u);
    EXPECT_EQ(data % 2, 0u);
    EXPECT_EQ(bss % 2, 0u);
    EXPECT_EQ(symbols, 0u);
    EXPECT_EQ(program[26] << 8 | program[27], 0);  // relocation table present...
    ASSERT_EQ(program.size(), header + text + data + symbols + 4);
    EXPECT_EQ(long_at(program, program.size() - 4), 0u);  // ...and empty
    // Text, data and the uninitialised section fit in a 512 KB machine's
    // memory with room for the pictures.
    EXPECT_LT(text + data + bss, 64u * 1024);
}

}  // namespace
}  // namespace tsl::test
