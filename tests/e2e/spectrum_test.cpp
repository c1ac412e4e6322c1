// Spectrum 512 files as a user makes and reads them: tsl5 writes them
// (--format, or the -o name), netpbm's decoders show exactly what tslview
// shows, tslview reads netpbm's own files as netpbm does, and the settings
// such a file cannot hold are refused by name.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_command;
using test::run_tsl5;
using test::run_tslview;

// A binary PPM's pixels at 8 bits a channel (netpbm writes Spectrum files'
// levels with a maximum of 7); empty when it is not one.
std::vector<uint8_t> ppm_pixels(const std::string& ppm, int& width, int& height) {
    int maxval = 0;
    int consumed = 0;
    // %n stores how many characters were read but does not add to sscanf's result, so success is
    // 3. For "P6 320 200 7" consumed is 12; one whitespace character follows, and the pixels start
    // at offset 13. Refusing a maximum below 1 keeps the scaling below from dividing by zero.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval < 1) return {};
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // A body shorter than the header promises counts as no picture, which also keeps the loop
    // below inside the string.
    if (ppm.size() < static_cast<size_t>(consumed) + 1 + count) return {};
    std::vector<uint8_t> pixels(count);
    for (size_t i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(ppm[static_cast<size_t>(consumed) + 1 + i]);
        // Scales to the nearest 8-bit value: with a maximum of 7, level 3 becomes 109 (3 * 255 / 7
        // = 109.3) and level 7 becomes 255. With a maximum of 255 the levels stay as they are.
        pixels[i] = static_cast<uint8_t>(std::lround(level * 255.0 / maxval));
    }
    return pixels;
}

// How many pixels of netpbm's picture of `file` differ from tslview's.
size_t pixels_unlike_netpbm(const std::filesystem::path& folder, const std::string& file) {
    // The comparison is in capitals, so a compressed file has to be passed here with the extension
    // SPC; other names, such as theirs.spu, go to the decoder for uncompressed files.
    const bool compressed = file.substr(file.size() - 3) == "SPC";
    const auto decoded = run_command(compressed ? "spctoppm" : "sputoppm", {file}, folder);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    int width = 0, height = 0;
    const std::vector<uint8_t> theirs = ppm_pixels(decoded.out, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    const auto viewed = run_tslview({"-q", file, "-o", "viewed.png"}, folder);
    EXPECT_EQ(viewed.status, 0) << viewed.err;
    int our_width = 0, our_height = 0;
    const std::vector<uint8_t> ours = test::read_rgb_png(folder / "viewed.png", our_width, our_height);
    // A count of 0 means success to the callers, so pictures that are missing or differ in size
    // must give a value that cannot be taken for it. Without the check for empty, two failed
    // decodings would count as equal.
    if (theirs.size() != ours.size() || theirs.empty()) return SIZE_MAX;
    size_t differing = 0;
    // Steps through whole RGB triples, so a pixel counts once however many of its channels differ.
    for (size_t i = 0; i < ours.size(); i += 3) {
        differing += !std::equal(ours.begin() + static_cast<std::ptrdiff_t>(i),
                                 ours.begin() + static_cast<std::ptrdiff_t>(i + 3),
                                 theirs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return differing;
}

// One conversion by tsl5. The format doubles as the output file's extension, and that extension
// alone tells tsl5 which kind of file to write.
struct DecoderCase {
    std::vector<std::string> options;
    std::string picture;
    std::string format;
};

class NetpbmShowsWhatTheViewerShows : public testing::TestWithParam<DecoderCase> {};

TEST_P(NetpbmShowsWhatTheViewerShows, PixelForPixel) {
    test::TempDir folder;
    const DecoderCase& c = GetParam();
    const std::string file = "picture." + c.format;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-q", test::data_file(c.picture), "-o", file});
    const auto converted = run_tsl5(args, folder.path());
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_EQ(pixels_unlike_netpbm(folder.path(), file), 0u);
}

// Builds seven cases for each format: five method settings on one picture, the empty list being
// the default method, and two more pictures with options of their own. Two formats make 14 cases.
std::vector<DecoderCase> decoder_cases() {
    std::vector<DecoderCase> cases;
    const std::vector<std::vector<std::string>> methods = {{}, {"-m", "0"}, {"-m", "3"}, {"-m", "6", "-dt", "5"},
                                                           {"-m", "7"}};
    for (const std::string format : {"SPU", "SPC"}) {
        for (const auto& method : methods) cases.push_back({method, "coffee-320x200.png", format});
        cases.push_back({{"--fit", "fill"}, "astronaut.png", format});
        cases.push_back({{"-m", "7"}, "darksky.png", format});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MethodsAndFormats, NetpbmShowsWhatTheViewerShows, testing::ValuesIn(decoder_cases()),
                         [](const testing::TestParamInfo<DecoderCase>& info) {
                             const DecoderCase& c = info.param;
                             return test::readable_case_name(
                                 info.index, c.format + " " + c.picture + " " + test::joined(c.options));
                         });

TEST(SpectrumFiles, TheViewerReadsNetpbmsOwnFilesAsNetpbmDoes) {
    test::TempDir folder;
    // pngtopnm writes the picture to standard output, which is saved to a file because ppmtospu is
    // given its source by name.
    const auto ppm = run_command("pngtopnm", {test::data_file("coffee-320x200.png")}, folder.path());
    ASSERT_EQ(ppm.status, 0) << ppm.err;
    test::write_bytes(folder / "source.ppm", std::vector<uint8_t>(ppm.out.begin(), ppm.out.end()));
    // Covers ppmtospu without dithering and with it. The second pass replaces theirs.spu and
    // viewed.png, which works because the viewer is given its output name explicitly.
    for (const std::string dither : {"-d0", "-d2"}) {
        const auto spu = run_command("ppmtospu", {dither, "source.ppm"}, folder.path());
        ASSERT_EQ(spu.status, 0) << spu.err;
        test::write_bytes(folder / "theirs.spu", std::vector<uint8_t>(spu.out.begin(), spu.out.end()));
        EXPECT_EQ(pixels_unlike_netpbm(folder.path(), "theirs.spu"), 0u) << dither;
    }
}

TEST(SpectrumFiles, TheOutputNameChoosesTheFormatAndABatchIsNamedWithItsExtension) {
    test::TempDir folder;
    const std::string coffee = test::data_file("coffee-320x200.png");
    // Runs without -q because the line that names the output file is checked below. The lower-case
    // extension must select the compressed format just as capitals do.
    const auto named = run_tsl5({"-m", "1", coffee, "-o", "named.spc"}, folder.path());
    ASSERT_EQ(named.status, 0) << named.out;
    EXPECT_NE(named.out.find("creating output file [named.spc]"), std::string::npos) << named.out;
    const std::vector<uint8_t> compressed = test::read_bytes(folder / "named.spc");
    // Asserted before the bytes are indexed, so a short file ends the test instead of being read
    // past its end.
    ASSERT_GE(compressed.size(), 12u);
    EXPECT_EQ(compressed[0], 'S');
    EXPECT_EQ(compressed[1], 'P');

    std::filesystem::copy_file(coffee, folder / "a.png");
    std::filesystem::copy_file(test::data_file("dusk.png"), folder / "b.png");
    const auto batch = run_tsl5({"-q", "-m", "1", "--format", "spu", "a.png", "b.png"}, folder.path());
    ASSERT_EQ(batch.status, 0) << batch.out;
    // The uncompressed format has a fixed size: 32000 bytes of screen plus 48 colours of 2 bytes
    // on 199 lines, 32000 + 199 * 48 * 2 = 51104. The picture's content does not change it.
    // Without -o, the batch names its files after the inputs with the extension in capitals.
    EXPECT_EQ(std::filesystem::file_size(folder / "a.SPU"), 51104u);
    EXPECT_EQ(std::filesystem::file_size(folder / "b.SPU"), 51104u);

    // What the format implies, given as well, changes nothing.
    const auto implied = run_tsl5({"-q", "-m", "1", "--format", "spu", "a.png", "-o", "implied.SPU"}, folder.path());
    const auto spelled = run_tsl5({"-q", "-m", "1", "--format", "spu", "-f", "1", "-cd", "st", "--timing", "spectrum",
                                   "-x", "320", "a.png", "-o", "spelled.SPU"},
                                  folder.path());
    ASSERT_EQ(implied.status + spelled.status, 0) << implied.out << spelled.out;
    EXPECT_EQ(test::read_bytes(folder / "implied.SPU"), test::read_bytes(folder / "spelled.SPU"));

    // The uncompressed file holds the screen that --timing spectrum gives in
    // our own file: the viewer shows both alike.
    const auto ours = run_tsl5({"-q", "-m", "1", "-f", "1", "-cd", "st", "--timing", "spectrum", "a.png", "-o",
                                "ours.TSL"},
                               folder.path());
    ASSERT_EQ(ours.status, 0) << ours.out;
    // The viewer is told to take the colours as ST ones, matching the -cd st given to tsl5 above;
    // the .SPU file on the next line needs no such option.
    ASSERT_EQ(run_tslview({"-q", "-cd", "st", "ours.TSL", "-o", "ours.png"}, folder.path()).status, 0);
    ASSERT_EQ(run_tslview({"-q", "implied.SPU", "-o", "spu.png"}, folder.path()).status, 0);
    int width = 0, height = 0;
    EXPECT_EQ(test::read_rgb_png(folder / "ours.png", width, height),
              test::read_rgb_png(folder / "spu.png", width, height));
    const auto info = run_tslview({"--info", "implied.SPU", "ours.TSL"}, folder.path());
    EXPECT_EQ(info.status, 0);
    // rfind with position 0 can match at the very start alone, so this tests that the output
    // begins with the line about implied.SPU.
    EXPECT_EQ(info.out.rfind("implied.SPU: 320 x 200, 1 field, Spectrum 512 (.SPU, uncompressed)\n", 0), 0u)
        << info.out;
    EXPECT_NE(info.out.find("\n  timing: spectrum ("), std::string::npos) << info.out;
}

// Options for tsl5 and the whole standard output they must give. The message is complete, so a run
// that began converting and printed anything more would fail the case.
struct RefusalCase {
    std::vector<std::string> options;
    std::string message;
};

TEST(SpectrumFiles, SettingsTheFileCannotHoldAreRefusedByName) {
    test::TempDir folder;
    // A file that really exists, so the refusal is about giving -pct at all and not about a table
    // that cannot be found.
    const std::string pct = folder.write("own-pct.csv", "0,0\n");
    // The messages name the clashing option with its numeric value, so "-cd ste" comes back as -cd
    // 4. The format may come from --format or from the -o name: x.spu alone is enough to have -fm
    // 1 refused, and a name that contradicts --format is itself an error.
    const RefusalCase cases[] = {
        {{"--format", "spu", "-f", "2"}, "error - -f 2: a Spectrum 512 .SPU file holds one field\n"},
        {{"-fm", "1", "-f", "1", "-o", "x.spu"},
         "error - -fm 1: a Spectrum 512 .SPU file holds one field with one palette a line\n"},
        {{"--format", "spc", "-cd", "ste"},
         "error - -cd 4: a Spectrum 512 .SPC file holds ST colours (3 bits a channel)\n"},
        {{"--format", "spu", "-x", "640"}, "error - -x 640: a Spectrum 512 .SPU file is 320 x 200 pixels\n"},
        {{"--format", "spu", "-y", "100"}, "error - -y 100: a Spectrum 512 .SPU file is 320 x 200 pixels\n"},
        {{"--format", "spc", "-s", "2"}, "error - -s: a Spectrum 512 .SPC file has a storage of its own\n"},
        {{"--format", "spu", "-pct", pct}, "error - -pct: a Spectrum 512 .SPU file has a line timing of its own\n"},
        {{"--format", "spu", "--timing", "overscan"},
         "error - --timing overscan: a Spectrum 512 .SPU file has a line timing of its own (--timing spectrum)\n"},
        {{"--format", "spc", "-o", "x.SPU"}, "error - -o x.SPU names a .SPU file, but --format is spc\n"},
        {{"--format", "gif"}, "error - invalid format: gif (tsl, spu or spc)\n"},
    };
    for (const RefusalCase& c : cases) {
        std::vector<std::string> args = c.options;
        // The built-in source needs no file, so the folder holds no input that could be mistaken
        // for an output below.
        args.push_back("_test0");
        const auto refused = run_tsl5(args, folder.path());
        EXPECT_EQ(refused.status, 1) << test::joined(c.options);
        EXPECT_EQ(refused.out, c.message) << test::joined(c.options);
    }
    // The table written above is the one entry allowed. An output from any of the refused runs
    // would make a second entry and fail this.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()) ||
                std::distance(std::filesystem::directory_iterator(folder.path()), {}) == 1)
        << "only the PCT file: nothing was written";
}

TEST(SpectrumFiles, TheViewerRefusesADamagedFileWithItsReason) {
    test::TempDir folder;
    // 104 bytes short of the 51104 the format needs, so the length alone gives it away.
    test::write_bytes(folder / "cut.SPU", std::vector<uint8_t>(51000, 0));
    // These 13 bytes carry a GIF signature, so the expected reason is the missing "SP" at the
    // start rather than the length.
    test::write_bytes(folder / "other.spc", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0});
    const auto viewed = run_tslview({"cut.SPU", "other.spc"}, folder.path());
    EXPECT_EQ(viewed.status, 1);
    // Both files are reported, in the order given: the first failure does not keep the viewer from
    // looking at the second.
    EXPECT_EQ(viewed.err,
              "tslview: cut.SPU: not a Spectrum 512 .SPU file: it has 51000 bytes, not 51104\n"
              "tslview: other.spc: not a Spectrum 512 .SPC file: it does not begin with \"SP\"\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "cut.png"));
}

// The machine's programs take both kinds of file, under their own names on
// a disk, and refuse a damaged one with its reason.
TEST(SpectrumFiles, TheMachinesProgramsTakeThemAndRefuseADamagedOne) {
    test::TempDir folder;
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "_test0", "-o", "card.SPU"}, folder.path()).status, 0);
    ASSERT_EQ(run_tsl5({"-q", "-m", "1", "_test1", "-o", "ramp.spc"}, folder.path()).status, 0);
    EXPECT_EQ(test::run_tslrom({"-q", "card.SPU", "-o", "card.img"}, folder.path()).status, 0);
    EXPECT_EQ(test::run_tslrom({"-q", "ramp.spc", "-o", "ramp.img"}, folder.path()).status, 0);
    const auto disk = test::run_tsldisk({"-o", "show.st", "card.SPU", "ramp.spc"}, folder.path());
    EXPECT_EQ(disk.status, 0) << disk.err;
    // mdir lists the root of the disk image, "::", as bare paths. Names on the disk are in
    // capitals, so card.SPU is looked for as CARD.SPU and ramp.spc as RAMP.SPC.
    const auto listed = run_command("mdir", {"-b", "-i", "show.st", "::"}, folder.path());
    EXPECT_NE(listed.out.find("::/CARD.SPU"), std::string::npos) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("::/RAMP.SPC"), std::string::npos) << listed.out << listed.err;

    std::vector<uint8_t> cut = test::read_bytes(folder / "ramp.spc");
    // The palettes stand at the end of a compressed file, so losing the last 3 bytes leaves the
    // header and picture data whole and damages the palettes, which is the reason both programs
    // must give.
    cut.resize(cut.size() - 3);
    test::write_bytes(folder / "cut.spc", cut);
    const auto rom = test::run_tslrom({"cut.spc"}, folder.path());
    EXPECT_EQ(rom.status, 1);
    EXPECT_EQ(rom.err, "tslrom: cut.spc: damaged .SPC file: the palettes end early\n");
    // tsldisk puts its own words before the same reason that tslrom gives, and it must refuse
    // before any disk image appears, as the last check confirms.
    const auto refused = test::run_tsldisk({"-o", "other.st", "cut.spc"}, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tsldisk: cut.spc: TSLSHOW cannot show it: damaged .SPC file: the palettes end early\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.st"));
}

}  // namespace
}  // namespace tsl
