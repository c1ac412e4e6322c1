// Bad inputs in a batch: each gets its answer, and the batch goes on with the
// next input (a built-in test card), which is converted all the same.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FreeImage.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/test_support.h"

namespace tsl {
namespace {

// The new bitmap's pixels are all zero, so a 24-bit picture is black and an 8-bit one uses palette
// entry 0 throughout. With the transparency table entry i has alpha i, which makes such a picture
// wholly transparent.
void write_png(const std::filesystem::path& path, int width, int height, int bpp, bool transparent = false) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp, 0, 0, 0);
    if (bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{static_cast<BYTE>(i), 0, static_cast<BYTE>(255 - i), 0};
        if (transparent) {
            BYTE table[256];
            for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
            FreeImage_SetTransparencyTable(bitmap, table, 256);
        }
    }
    FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
    FreeImage_Unload(bitmap);
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps every byte as given. The stream is a temporary that closes at the end of
    // the statement, so the file is complete before the program under test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

struct BadSource {
    // Serves both as the file that make creates and as the argument on the command line; the
    // output's name is derived from it too.
    const char* name;
    std::function<void(const std::filesystem::path& folder)> make;
    const char* expected_output;  // what the bad input's task prints
    bool converted;               // whether it still converts
};

class BadSourceInBatch : public testing::TestWithParam<BadSource> {};

TEST_P(BadSourceInBatch, IsAnsweredAndTheBatchGoesOn) {
    test::TempDir folder;
    GetParam().make(folder.path());
    const auto run = test::run_tsl5({"-q", GetParam().name, "_test0"}, folder.path());
    // One failed input is enough for status 1, even though the test card after it is converted.
    EXPECT_EQ(run.status, GetParam().converted ? 0 : 1);
    const std::string ending = GetParam().converted ? "selected built-in test source (0)...\n"
                                                    : "selected built-in test source (0)...\nerror - press any key...\n";
    // The bad input comes first on the command line, so its messages must come before the test
    // card's line. The closing error prompt appears once, at the end of the batch.
    EXPECT_EQ(run.out, GetParam().expected_output + ending);
    EXPECT_TRUE(std::filesystem::exists(folder / "_test0.TSL"));
    const std::string name = GetParam().name;
    // Only the last extension is replaced, so cut.png is expected to give cut.TSL.
    const auto output = folder / (name.substr(0, name.rfind('.')) + ".TSL");
    EXPECT_EQ(std::filesystem::exists(output), GetParam().converted);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // A name that goes on after .TSL would be an unfinished output that was not removed.
        EXPECT_EQ(entry.path().filename().string().find(".TSL."), std::string::npos) << "left behind: " << entry.path();
    }
}

// The lambdas below have no captures and read these two paths when a test runs, not when the cases
// are listed.
const std::string coffee = test::data_file("coffee.jpg");
const std::string astronaut = test::data_file("astronaut.png");

// The cases fall into three groups: sources that cannot be read at all, a cut JPEG that still
// converts with a warning, and valid pictures with extreme shapes or full transparency. Messages
// between asterisks come from the image library and depend on the format it recognised; the text
// file and the folder get none.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadSourceInBatch,
    testing::Values(
        BadSource{"missing.jpg", [](auto&) {},
                  "\n*** JPEG Format\nFreeImage_Load: failed to open file missing.jpg ***\nerror reading source image!\n",
                  false},
        BadSource{"folder.png", [](auto& f) { std::filesystem::create_directory(f / "folder.png"); },
                  "error reading source image!\n", false},
        BadSource{"empty.jpg", [](auto& f) { write_bytes(f / "empty.jpg", ""); },
                  "\n*** JPEG Format\nEmpty input file ***\nerror reading source image!\n", false},
        BadSource{"cut.png",
                  [](auto& f) { write_bytes(f / "cut.png", test::read_file_text(astronaut).substr(0, 3000)); },
                  "\n*** PNG Format\nRead error: invalid or corrupted PNG file ***\nerror reading source image!\n", false},
        BadSource{"words.png", [](auto& f) { write_bytes(f / "words.png", "this is text, not a picture\n"); },
                  "error reading source image!\n", false},
        // a cut JPEG decodes as far as it goes, with the decoder's warning
        BadSource{"cut.jpg", [](auto& f) { write_bytes(f / "cut.jpg", test::read_file_text(coffee).substr(0, 2000)); },
                  "\n*** JPEG Format\nPremature end of JPEG file ***\n", true},
        BadSource{"dot.png", [](auto& f) { write_png(f / "dot.png", 1, 1, 24); }, "", true},
        BadSource{"thread.png", [](auto& f) { write_png(f / "thread.png", 1, 5000, 24); }, "", true},
        BadSource{"clear.png", [](auto& f) { write_png(f / "clear.png", 40, 30, 8, true); }, "", true}),
                         [](const testing::TestParamInfo<BadSourceInBatch::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, std::string(p.name));
                         });

// A BMP file that is its header alone: it names a size, with no pixels after it.
void write_bmp_header(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    // The 54 bytes are a file header of 14 and an info header of 40.
    std::string bytes = "BM";
    const auto put32 = [&bytes](uint32_t value) {
        // BMP numbers are little-endian, so the lowest byte goes first: 20000 is 0x4E20 and is
        // written as 20 4E 00 00.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
    };
    const auto put16 = [&bytes](uint16_t value) {
        bytes.push_back(static_cast<char>(value));
        bytes.push_back(static_cast<char>(value >> 8));
    };
    put32(54);  // file size
    put32(0);
    put32(54);  // where the pixels would start
    put32(40);  // the info header's size
    put32(width);
    put32(height);
    put16(1);   // planes
    put16(24);  // bits a pixel
    // Compression, image size, both resolutions and both palette counts fill the info header up to
    // its 40 bytes; zero compression means plain pixels.
    for (int i = 0; i < 6; ++i) put32(0);
    write_bytes(path, bytes);
}

// Bytes given as numbers, as the text write_bytes takes.
std::string text_of(std::initializer_list<int> bytes) {
    std::string text;
    for (const int byte : bytes) text.push_back(static_cast<char>(byte));
    return text;
}

// Unlike the hand-written headers, this is a complete GIF, so the same picture can be refused
// under one limit and converted under another.
void write_gif(const std::filesystem::path& path, int width, int height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 8, 0, 0, 0);
    FreeImage_Save(FIF_GIF, bitmap, path.c_str(), 0);
    FreeImage_Unload(bitmap);
}

struct SizeCase {
    std::vector<std::string> args;
    std::function<void(const std::filesystem::path& folder)> make;
    const char* expected_output;
    bool converted;
};

class SizeGuard : public testing::TestWithParam<SizeCase> {};

// A picture above the limit is refused as a bad source is, and the batch goes on.
TEST_P(SizeGuard, RefusesOnlyPicturesAboveTheLimit) {
    test::TempDir folder;
    GetParam().make(folder.path());
    // The output name is fixed, so the check for a converted file does not depend on the source's
    // name. The case's own arguments follow, with any limit ahead of the picture.
    std::vector<std::string> args = {"-q", "-o", "big.TSL"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto run = test::run_tsl5(args, folder.path());
    // The expected status is derived from the expected text: a case whose text contains the word
    // error must also end with status 1.
    const bool refused = std::string(GetParam().expected_output).find("error") != std::string::npos;
    EXPECT_EQ(run.status, refused ? 1 : 0);
    EXPECT_EQ(run.out, GetParam().expected_output);
    EXPECT_EQ(std::filesystem::exists(folder / "big.TSL"), GetParam().converted);
}

// A megapixel is a million pixels: 20000 x 20000 is 400, and 16384 x 16384 is 268.435456, just
// above the default limit of 256. The limit itself is allowed: with a limit of 1, 1001 x 1000 is
// refused while 1000 x 1000 converts.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SizeGuard,
    testing::Values(
        // refused from the header: the missing pixels are never read
        SizeCase{{"big.bmp"}, [](auto& f) { write_bmp_header(f / "big.bmp", 20000, 20000); },
                 "error - the picture is 20000 x 20000 (400 megapixels), above the limit of 256 (--max-megapixels)\n"
                 "error - press any key...\n",
                 false},
        SizeCase{{"--max-megapixels", "1", "big.bmp"}, [](auto& f) { write_bmp_header(f / "big.bmp", 1001, 1000); },
                 "error - the picture is 1001 x 1000 (1.001 megapixels), above the limit of 1 (--max-megapixels)\n"
                 "error - press any key...\n",
                 false},
        // formats whose header the image library does not read alone: read by our own header readers
        SizeCase{{"--max-megapixels", "1", "big.gif"}, [](auto& f) { write_gif(f / "big.gif", 1200, 1000); },
                 "error - the picture is 1200 x 1000 (1.2 megapixels), above the limit of 1 (--max-megapixels)\n"
                 "error - press any key...\n",
                 false},
        // headers of huge pictures with next to nothing after them: refused before any decoding
        SizeCase{{"huge.gif"},
                 [](auto& f) {
                     // GIF sizes are little-endian, so 0x00, 0x40 is 0x4000 = 16384. The size
                     // stands in the screen descriptor and again in the image descriptor after
                     // 0x2C. A code size of 8, an empty data block and the trailer 0x3B follow, so
                     // there are no pixels to decode.
                     write_bytes(f / "huge.gif", text_of({'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x00, 0, 0,
                                                          0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0x00, 0x08, 0x00,
                                                          0x3B}));
                 },
                 "error - the picture is 16384 x 16384 (268.435456 megapixels), above the limit of 256 "
                 "(--max-megapixels)\nerror - press any key...\n",
                 false},
        SizeCase{{"huge.sgi"},
                 [](auto& f) {
                     // SGI numbers are big-endian, so here 0x40, 0x00 is 16384. The bytes stop
                     // after the channel count, well short of the format's full 512-byte header,
                     // so the size has to be judged from these twelve bytes.
                     write_bytes(f / "huge.sgi", text_of({0x01, 0xDA, 0, 1, 0, 3, 0x40, 0x00, 0x40, 0x00, 0, 3}));
                 },
                 "error - the picture is 16384 x 16384 (268.435456 megapixels), above the limit of 256 "
                 "(--max-megapixels)\nerror - press any key...\n",
                 false},
        SizeCase{{"huge.xbm"},
                 [](auto& f) {
                     // XBM is C source text: the size has to be read from the two defines, and the
                     // array opens without any data.
                     const std::string text = "#define huge_width 16384\n#define huge_height 16384\nstatic char huge_bits[] = {\n";
                     write_bytes(f / "huge.xbm", text);
                 },
                 "error - the picture is 16384 x 16384 (268.435456 megapixels), above the limit of 256 "
                 "(--max-megapixels)\nerror - press any key...\n",
                 false},
        SizeCase{{"--max-megapixels", "1", "big.png"}, [](auto& f) { write_png(f / "big.png", 1000, 1000, 24); }, "",
                 true},
        SizeCase{{"--max-megapixels", "2", "big.gif"}, [](auto& f) { write_gif(f / "big.gif", 1200, 1000); }, "",
                 true}),
    [](const testing::TestParamInfo<SizeGuard::ParamType>& info) {
        return test::readable_case_name(info.index, test::joined(info.param.args));
    });

struct BadTable {
    std::vector<std::string> args;
    std::function<void(const std::filesystem::path& folder)> make;
    const char* message;
};

class BadTableFile : public testing::TestWithParam<BadTable> {};

// Table files are read before the first task starts, so a bad one stops the whole run. The message
// goes to the error stream, and the missing test card output shows that no task was begun.
TEST_P(BadTableFile, StopsBeforeAnyTaskWithItsMessage) {
    test::TempDir folder;
    GetParam().make(folder.path());
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    // The test card is a valid input, so the table alone can be the cause of the failure.
    args.push_back("_test0");
    const auto run = test::run_tsl5(args, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().message);
    EXPECT_EQ(run.out, "press any key...\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "_test0.TSL"));
}

std::string many_rows(size_t rows, const std::string& row) {
    std::string text;
    text.reserve(rows * (row.size() + 1));
    // append returns the string itself, so the newline lands right after the row. A million rows
    // of 0,1,2 come to 6 MB, reserved at once.
    for (size_t i = 0; i < rows; ++i) text.append(row).push_back('\n');
    return text;
}

std::string garbage() {
    std::string bytes;
    // The seed is fixed and unsigned arithmetic wraps at 32 bits, so the bytes are the same on
    // every run. The DPT case relies on that: its message names 31 entries, a count that changes
    // with the seed, the length or the shift.
    uint32_t state = 99;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        // Keeps bits 23 to 30, because the low bits of such a generator repeat after short
        // periods.
        bytes.push_back(static_cast<char>(state >> 23));
    }
    return bytes;
}

// Two cases have far too many rows and two are a single line of 3 << 20 = 3145728 characters
// without a newline. The last two share the same garbage, which each reader rejects by its own
// rule: the PCT reader by columns, the DPT reader by its number of entries.
INSTANTIATE_TEST_SUITE_P(
    Files, BadTableFile,
    testing::Values(
        BadTable{{"-pct", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", many_rows(1000000, "0,1,2")); },
                 "error - invalid number of rows in PCT file!\n"},
        BadTable{{"-dpt", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", many_rows(1000000, "0")); },
                 "error - invalid number of entries in DPT file!\n"},
        BadTable{{"-pct", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", std::string(3 << 20, '0')); },
                 "error - line too long in PCT file!\n"},
        BadTable{{"-dpt", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", std::string(3 << 20, ',')); },
                 "error - line too long in DPT file!\n"},
        BadTable{{"-pct", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", garbage()); },
                 "error - invalid number of columns in PCT file!\n"},
        BadTable{{"-dpt", "t.csv"}, [](auto& f) { write_bytes(f / "t.csv", garbage()); },
                 "error - too few entries (31) in DPT file! should correspond to display width (320).\n"}),
                         [](const testing::TestParamInfo<BadTableFile::ParamType>& info) {
                             const auto& p = info.param;
                             return test::readable_case_name(info.index, test::joined(p.args) + " " + p.message);
                         });

TEST(BadOutput, ReadOnlyFileIsLeftAloneUnlessTheUserMayWriteIt) {
    test::TempDir folder;
    write_bytes(folder / "kept.TSL", "precious");
    ::chmod((folder / "kept.TSL").c_str(), 0444);
    const auto run = test::run_tsl5({"-q", "_test0", "-o", "kept.TSL"}, folder.path());
    EXPECT_EQ(run.status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "kept.TSL").c_str(), &info), 0);
    // The mode must survive in both branches: even when root replaces the contents, the file stays
    // read-only.
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    if (::geteuid() == 0) {  // root may write any file, as with any other program
        // The old text is exactly eight bytes long, so a longer file shows that it was really
        // replaced.
        EXPECT_GT(test::read_bytes(folder / "kept.TSL").size(), 8u);
    } else {
        EXPECT_EQ(run.out,
                  "selected built-in test source (0)...\nerror creating output file! [kept.TSL]\n"
                  "> error generating file format!\nerror - press any key...\n");
        // A refused output must leave the old contents whole, not emptied or partly overwritten.
        EXPECT_EQ(test::read_file_text(folder / "kept.TSL"), "precious");
    }
}

TEST(BadOutput, UnreadableSourceIsAnErrorForOrdinaryUsers) {
    test::TempDir folder;
    // Works on a copy, because the permissions are taken away next and the shared data file has to
    // stay readable for other tests.
    std::filesystem::copy_file(test::data_file("coffee.jpg"), folder / "locked.jpg");
    ::chmod((folder / "locked.jpg").c_str(), 0);
    const auto run = test::run_tsl5({"-q", "locked.jpg"}, folder.path());
    EXPECT_EQ(run.status, 0);
    // File permissions do not stop root from reading, so the outcome depends on who runs the
    // tests.
    if (::geteuid() == 0) {
        EXPECT_EQ(run.out, "");  // root reads it regardless
    } else {
        EXPECT_NE(run.out.find("error reading source image!\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace tsl
