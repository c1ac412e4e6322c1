#include <gtest/gtest.h>

#include <sstream>

#include "base/log.h"
#include "tables/csv_row.h"
#include "tables/line_tables.h"
#include "support/test_support.h"

namespace tsl {
namespace {

int selector(int x, int r) { return builtin_pct[x * 16 + r]; }

TEST(BuiltinPct, RegistersSwitchPalettesAtTheTabulatedColumns) {
    EXPECT_EQ(selector(0, 0), 0);
    EXPECT_EQ(selector(75, 0), 0);
    EXPECT_EQ(selector(76, 0), 1);
    EXPECT_EQ(selector(176, 0), 2);
    EXPECT_EQ(selector(3, 1), -1);
    EXPECT_EQ(selector(4, 1), 0);
    EXPECT_EQ(selector(195, 2), 1);
    EXPECT_EQ(selector(196, 2), 2);
    EXPECT_EQ(selector(299, 13), 1);
    EXPECT_EQ(selector(300, 13), 2);
    EXPECT_EQ(selector(55, 14), -1);
    EXPECT_EQ(selector(147, 14), 0);
    EXPECT_EQ(selector(148, 14), 1);
    EXPECT_EQ(selector(319, 14), 1);
    EXPECT_EQ(selector(151, 15), 0);
    EXPECT_EQ(selector(319, 15), 1);
}

TEST(BuiltinDpt, MasksOneRegisterWhereItIsReloaded) {
    EXPECT_EQ(builtin_dpt[0], 0x0001);
    EXPECT_EQ(builtin_dpt[60], 0x8000);
    EXPECT_EQ(builtin_dpt[76], 0x0001);
    EXPECT_EQ(builtin_dpt[148], 0x4000);
    EXPECT_EQ(builtin_dpt[152], 0x8000);
    EXPECT_EQ(builtin_dpt[196], 0x0004);
    EXPECT_EQ(builtin_dpt[300], 0x2000);
    EXPECT_EQ(builtin_dpt[1], 0);
    for (int x = 316; x < 320; ++x) EXPECT_EQ(builtin_dpt[x], 0x0001) << x;
    int masked_columns = 0;
    for (int x = 0; x < 320; ++x) {
        EXPECT_LE(__builtin_popcount(builtin_dpt[x]), 1) << x;
        masked_columns += builtin_dpt[x] != 0;
    }
    EXPECT_EQ(masked_columns, 16 + 16 + 14 + 4);
}

TEST(CsvRow, SplitsAtCommasWithoutTrailingEmptyCell) {
    std::istringstream in("1,2,3\n\n4,,5,\r\nlast\r");
    CsvRow row;
    ASSERT_EQ(read_csv_row(in, row), CsvRead::row);
    EXPECT_EQ(row, (CsvRow{"1", "2", "3"}));
    ASSERT_EQ(read_csv_row(in, row), CsvRead::row);
    EXPECT_TRUE(row.empty());
    ASSERT_EQ(read_csv_row(in, row), CsvRead::row);
    EXPECT_EQ(row, (CsvRow{"4", "", "5"}));
    ASSERT_EQ(read_csv_row(in, row), CsvRead::row);
    EXPECT_EQ(row, (CsvRow{"last"}));  // a last line ended by a lone carriage return reads as if CR LF ended it
    EXPECT_EQ(read_csv_row(in, row), CsvRead::end);
}

TEST(CsvRow, LastLineWithLoneCarriageReturnKeepsItsTrailingCommaHarmless) {
    for (const char* text : {"0,1,2,\r\n", "0,1,2,\r"}) {
        std::istringstream in(text);
        CsvRow row;
        ASSERT_EQ(read_csv_row(in, row), CsvRead::row);
        EXPECT_EQ(row, (CsvRow{"0", "1", "2"})) << text;
    }
}

TEST(CsvRow, EndlessLineIsRefused) {
    std::istringstream in(std::string(max_csv_line + 1, '0'));
    CsvRow row;
    EXPECT_EQ(read_csv_row(in, row), CsvRead::line_too_long);
}

TEST(CsvCells, DecimalAndMaskValuesAfterCleanUp) {
    EXPECT_EQ(decimal_cell_value("12;"), 12);
    EXPECT_EQ(decimal_cell_value(" 3"), 3);
    EXPECT_EQ(decimal_cell_value(""), 0);
    EXPECT_EQ(decimal_cell_value("-2\r"), -2);
    EXPECT_EQ(decimal_cell_value("99999999999"), 2147483647);
    EXPECT_EQ(mask_cell_value("8000"), 0x8000);
    EXPECT_EQ(mask_cell_value("10"), 0x10);
    EXPECT_EQ(mask_cell_value("0x4"), 0x4);
    EXPECT_EQ(mask_cell_value("1F"), 0x1);
    EXPECT_EQ(mask_cell_value(""), 0xFFFF);
    EXPECT_EQ(mask_cell_value("ff"), 0xFFFF);
    EXPECT_EQ(mask_cell_value("123456"), 0x3456);
}

struct TableRun {
    ParseOutcome stop;
    std::string out;
    std::string err;
};

class UserTables : public testing::Test {
protected:
    TableRun read_tables(const std::string& pct, const std::string& dpt) {
        if (!pct.empty()) s_.pct_source = folder_.write("table.pct", pct);
        if (!dpt.empty()) s_.dpt_source = folder_.write("table.dpt", dpt);
        test::ConsoleCapture console;
        TableRun run;
        ConsoleLog log;
        run.stop = read_pct(s_, log);
        if (!run.stop) run.stop = read_dpt(s_, log);
        run.out = console.out();
        run.err = console.err();
        return run;
    }

    static std::string rows(int count, const std::string& row) {
        std::string text;
        for (int i = 0; i < count; ++i) text += row + "\n";
        return text;
    }

    ConversionSettings s_;
    test::TempDir folder_;
};

TEST_F(UserTables, ProfileRowResizesTheTableAndIsEchoed) {
    s_.layout.xsize = 100;
    const TableRun run = read_tables("640,16,4,2,0\n0,1,2,3\n-4,-1\n", rows(640, "0"));
    ASSERT_FALSE(run.stop) << run.err;
    EXPECT_EQ(s_.layout.xsize, 640);
    EXPECT_EQ(s_.layout.npalettes, 4);
    EXPECT_EQ(s_.layout.nskips, 2);
    EXPECT_EQ(s_.layout.firstline, 0);
    EXPECT_EQ(run.out,
              "reading user-defined PCT (pixel conversion / timing table)...\n"
              "reading custom profile: width=640, ncolours=16, npalettes=4, nskips=2, firstline=0\n"
              "reading user-defined DPT (dynamic point table / colour masks)...\n");
    EXPECT_EQ(s_.layout.pct_table[3], 3);
    EXPECT_EQ(s_.layout.pct_table[16], -4);
    EXPECT_EQ(s_.layout.pct_table[17], -1);
    EXPECT_EQ(s_.layout.pct_table[18], 0);
    EXPECT_EQ(s_.layout.pct_table[639 * 16], 0);
}

TEST_F(UserTables, ShortTablesKeepPaletteZeroAndVerboseCountsRows) {
    s_.verbose = true;
    s_.quiet = true;
    const TableRun run = read_tables(rows(100, "0,1"), rows(10, std::string(32, ',').insert(0, 1, '1')));
    ASSERT_FALSE(run.stop) << run.err;
    EXPECT_EQ(run.out, "100 rows read from CSV\n320 entries read from CSV\n");
    EXPECT_EQ(s_.layout.pct_table[99 * 16 + 1], 1);
    EXPECT_EQ(s_.layout.pct_table[100 * 16 + 1], 0);
    EXPECT_EQ(s_.layout.dpt_table[0], 1);
    EXPECT_EQ(s_.layout.dpt_table[1], 0xFFFF);
}

TEST_F(UserTables, PctWithoutDptWarnsAndMasksNothing) {
    s_.quiet = true;
    const TableRun run = read_tables("0,1\n", "");
    ASSERT_FALSE(run.stop);
    EXPECT_EQ(s_.layout.dpt_table, nullptr);
    EXPECT_EQ(run.out,
              "warning - no DPT specified - if image displays vertical bands you may need to mask colours under "
              "changing pixels\n");
}

struct BadTable {
    std::string pct;
    std::string dpt;
    std::string message;
};

class BadUserTable : public UserTables, public testing::WithParamInterface<BadTable> {};

TEST_P(BadUserTable, StopsWithItsMessageAndAKeyWait) {
    s_.quiet = true;
    const TableRun run = read_tables(GetParam().pct, GetParam().dpt);
    ASSERT_TRUE(run.stop);
    EXPECT_TRUE(run.stop->wait_for_key);
    EXPECT_EQ(run.stop->status, 1);
    EXPECT_EQ(run.stop->message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadUserTable,
    testing::Values(
        BadTable{"0,0,1,1,2\n", "", "error - invalid <width> field (0) in profile row of PCT CSV file!\n"},
        BadTable{"320,2,3,2,1\n", "", "error - invalid <ncolours> field (2) in profile row of PCT CSV file!\n"},
        BadTable{"320,16,9,2,1\n", "", "error - invalid <npalettes> field (9) in profile row of PCT CSV file!\n"},
        BadTable{"320,16,1,200,1\n", "", "error - invalid <nskips> field (200) in profile row of PCT CSV file!\n"},
        BadTable{"320,16,3,2,512\n", "", "error - invalid <firstline> field (512) in profile row of PCT CSV file!\n"},
        BadTable{"0,1,3\n", "", "error - invalid palette index (3) in PCT table >= palettes per line (3)!\n"},
        BadTable{"0,-4\n", "", "error - invalid palette index (-4) in PCT table >= palettes per line (3)!\n"},
        BadTable{"0\n", "", "error - invalid number of columns in PCT file!\n"},
        BadTable{"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n", "", "error - invalid number of columns in PCT file!\n"},
        BadTable{"0,1\n", "1\n", "error - too few entries (1) in DPT file! should correspond to display width (320).\n"},
        BadTable{"", std::string(769 * 2, ','), "error - invalid number of columns in DPT file!\n"},
        BadTable{std::string(2 << 20, '1'), "", "error - line too long in PCT file!\n"},
        BadTable{"", std::string(2 << 20, ' ').insert(0, "0,"), "error - line too long in DPT file!\n"}),
                         [](const testing::TestParamInfo<BadUserTable::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, p.message);
                         });

TEST_F(UserTables, TooManyRowsOrEntriesAreRefused) {
    s_.quiet = true;
    TableRun run = read_tables(rows(321, "0,0"), "");
    ASSERT_TRUE(run.stop);
    EXPECT_EQ(run.stop->message, "error - invalid number of rows in PCT file!\n");

    ConversionSettings fresh;
    fresh.quiet = true;
    fresh.dpt_source = folder_.write("big.dpt", rows(321, "0"));
    fresh.layout.pct_table = builtin_pct;
    test::ConsoleCapture console;
    ConsoleLog log;
    const ParseOutcome stop = read_dpt(fresh, log);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message, "error - invalid number of entries in DPT file!\n");
}

}  // namespace
}  // namespace tsl
