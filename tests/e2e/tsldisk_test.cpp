// tsldisk as a user runs it, its image read back by mtools (an independent
// reader of the same file system): the folder tree, every file byte for
// byte, and the refusals that leave no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"

namespace tsl {
namespace {

using test::run_command;
using test::run_tsl5;
using test::run_tsldisk;

class Tsldisk : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test starts with a picture
    // missing.
    void SetUp() override {
        ASSERT_EQ(run_tsl5({"-q", "-m", "0", "-f", "1", test::data_file("coffee.jpg"), "-o", "coffee.TSL"},
                           folder_.path()).status, 0);
        // This name and the one below differ on the host, but both become MY_CARD.TSL once the
        // space turns into an underscore and the letters into capitals. The pair therefore forces
        // a name clash on the disk.
        ASSERT_EQ(run_tsl5({"-q", "-m", "0", "_test2", "-o", "my card.TSL"}, folder_.path()).status, 0);
        std::filesystem::create_directory(folder_ / "old");
        std::filesystem::copy_file(folder_ / "my card.TSL", folder_ / "old" / "My_Card.tsl");
    }

    // The text mtools prints for a folder of the image (its listing lines).
    std::string listing(const std::string& image, const std::string& folder) const {
        // With -b mdir prints bare paths, one a line, without sizes or dates, so the result can be
        // compared as a fixed string. The "::" prefix stands for the image given with -i.
        const auto run = run_command("mdir", {"-b", "-i", image, "::" + folder}, folder_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    std::vector<uint8_t> copied_out(const std::string& image, const std::string& name) const {
        // The -n option lets mcopy overwrite without asking, so a leftover file can't make the
        // test wait for an answer.
        const auto run = run_command("mcopy", {"-n", "-i", image, "::" + name, "copied"}, folder_.path());
        EXPECT_EQ(run.status, 0) << run.err;
        auto bytes = test::read_bytes(folder_ / "copied");
        // The copy is removed after reading so that a later mcopy that fails can't be mistaken for
        // a success by reading the previous file's bytes.
        std::filesystem::remove(folder_ / "copied");
        return bytes;
    }

    test::TempDir folder_;
};

TEST_F(Tsldisk, WritesTheProgramThePicturesAndTheirOrderAsMtoolsReadsThem) {
    const auto run = run_tsldisk({"-o", "show.st", "my card.TSL", "coffee.TSL", "old/My_Card.tsl", "--seconds", "8"},
                                 folder_.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // Position 0 means that the note about the changed name comes before any other output. The
    // first file keeps the plain name and the later one gets the ~1 form.
    EXPECT_EQ(run.out.find("old/My_Card.tsl is MY_CAR~1.TSL on the disk (its own name was taken)\n"), 0u) << run.out;
    EXPECT_NE(run.out.find("show.st: 3 pictures, "), std::string::npos);
    // The longest file beside TSLSHOW's buffers (237 KB for two overscan
    // screens, scratch and palettes) and the program itself.
    const std::string needs = "show.st: the largest picture needs ";
    const size_t said = run.out.find(needs);
    ASSERT_NE(said, std::string::npos) << run.out;
    // stoul reads the digits after the phrase and stops at the first character that isn't one, so
    // the unit behind the number does no harm.
    const size_t needed_kb = std::stoul(run.out.substr(said + needs.size()));
    const size_t longest = std::max({std::filesystem::file_size(folder_ / "my card.TSL"),
                                     std::filesystem::file_size(folder_ / "coffee.TSL"),
                                     std::filesystem::file_size(folder_ / "old" / "My_Card.tsl")});
    // The two bounds leave 30000 to 50000 bytes for the program itself. If the longest file were
    // 100000 bytes, the total would lie between 367000 and 387000 bytes, and a printed figure from
    // 359 to 377 KB would pass.
    EXPECT_GE(needed_kb * 1024, longest + 237000 + 30000);
    EXPECT_LE(needed_kb * 1024, longest + 237000 + 50000);
    // 1440 sectors are 80 tracks of 9 sectors on 2 sides, so this also fixes the geometry used
    // when no option is given: 737280 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "show.st"), 1440u * 512);

    // The order of the lines matters as well as the names: pictures stand in the order of the
    // command line, between the AUTO folder and SLIDES.INF.
    EXPECT_EQ(listing("show.st", "/"), "::/AUTO/\n::/MY_CARD.TSL\n::/COFFEE.TSL\n::/MY_CAR~1.TSL\n::/SLIDES.INF\n");
    EXPECT_EQ(listing("show.st", "/AUTO"), "::/AUTO/TSLSHOW.PRG\n");
    EXPECT_EQ(copied_out("show.st", "/AUTO/TSLSHOW.PRG"), test::read_bytes(TSLSHOW_PROGRAM));
    EXPECT_EQ(copied_out("show.st", "/MY_CARD.TSL"), test::read_bytes(folder_ / "my card.TSL"));
    EXPECT_EQ(copied_out("show.st", "/COFFEE.TSL"), test::read_bytes(folder_ / "coffee.TSL"));
    EXPECT_EQ(copied_out("show.st", "/MY_CAR~1.TSL"), test::read_bytes(folder_ / "old" / "My_Card.tsl"));
    const std::vector<uint8_t> slides = copied_out("show.st", "/SLIDES.INF");
    // The slide list uses the names on the disk, not those on the host, and lines end in CR LF.
    // The one --seconds value is repeated for each picture.
    EXPECT_EQ(std::string(slides.begin(), slides.end()), "MY_CARD.TSL 8\r\nCOFFEE.TSL 8\r\nMY_CAR~1.TSL 8\r\n");

    // The same inputs give the same image.
    ASSERT_EQ(run_tsldisk({"-q", "-o", "again.st", "my card.TSL", "coffee.TSL", "old/My_Card.tsl", "--seconds", "8"},
                          folder_.path()).status, 0);
    EXPECT_EQ(test::read_bytes(folder_ / "show.st"), test::read_bytes(folder_ / "again.st"));
}

TEST_F(Tsldisk, EveryGeometryReadsBackWhole) {
    for (const auto& [sides, sectors] : std::vector<std::pair<std::string, std::string>>{
             {"1", "9"}, {"2", "9"}, {"1", "10"}, {"2", "10"}}) {
        // A failure inside the loop would otherwise not say which of the four geometries it
        // belongs to.
        SCOPED_TRACE(sides + " sides, " + sectors + " sectors");
        ASSERT_EQ(run_tsldisk({"-q", "--sides", sides, "--sectors", sectors, "-o", "g.st", "coffee.TSL"},
                              folder_.path()).status, 0);
        // The size runs from 80 x 1 x 9 x 512 = 368640 bytes to 80 x 2 x 10 x 512 = 819200.
        EXPECT_EQ(std::filesystem::file_size(folder_ / "g.st"), 80u * std::stoul(sides) * std::stoul(sectors) * 512);
        EXPECT_EQ(listing("g.st", "/"), "::/AUTO/\n::/COFFEE.TSL\n::/SLIDES.INF\n");
        EXPECT_EQ(copied_out("g.st", "/COFFEE.TSL"), test::read_bytes(folder_ / "coffee.TSL"));
        const std::vector<uint8_t> slides = copied_out("g.st", "/SLIDES.INF");
        // Without --seconds a line holds just the name, with no number and no trailing space.
        EXPECT_EQ(std::string(slides.begin(), slides.end()), "COFFEE.TSL\r\n");
    }
}

// Status 1 goes with input files that can't be used or don't fit, status 2 with a wrong command
// line.
struct DiskRefusal {
    std::vector<std::string> args;
    int status;
    std::string message;
};

// Deriving from the fixture as well as the parameter interface runs SetUp for each case, so the
// pictures named in the cases exist and the refusal has the intended cause.
class TsldiskRefuses : public Tsldisk, public testing::WithParamInterface<DiskRefusal> {};

TEST_P(TsldiskRefuses, WithItsMessageAndNoFile) {
    std::filesystem::copy_file(test::data_file("coffee-320x200.png"), folder_ / "photo.png");
    std::vector<std::string> args = {"-o", "refused.st"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const auto run = run_tsldisk(args, folder_.path());
    EXPECT_EQ(run.status, GetParam().status);
    // The message must open the error output, right after the program's name. The cases that give
    // only a beginning leave the rest open, such as the sizes after "the files need".
    EXPECT_EQ(run.err.rfind("tsldisk: " + GetParam().message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "refused.st"));
}

// Reading /dev/zero would never reach an end, so it has to be refused by its kind. In the size
// case the same two files are named twice and each mention counts: about 4 x 100 KB against 349
// KB.
INSTANTIATE_TEST_SUITE_P(
    Cases, TsldiskRefuses,
    testing::Values(
        DiskRefusal{{"photo.png"}, 1, "photo.png: TSLSHOW cannot show it: "},
        DiskRefusal{{"missing.TSL"}, 1, "missing.TSL: cannot read the file: No such file or directory"},
        DiskRefusal{{"/dev/zero"}, 1, "/dev/zero: cannot read the file: it is a device, not a file"},
        // four pictures of about 100 KB on a single-sided disk of 349 KB for files
        DiskRefusal{{"--sides", "1", "my card.TSL", "old/My_Card.tsl", "my card.TSL", "old/My_Card.tsl"}, 1,
                    "the files need "},
        DiskRefusal{{"--sides", "3", "coffee.TSL"}, 2, "--sides takes 1 or 2, not 3"},
        DiskRefusal{{"--sectors", "11", "coffee.TSL"}, 2, "--sectors takes 9 or 10, not 11"},
        DiskRefusal{{"--seconds", "0", "coffee.TSL"}, 2, "--seconds takes a number from 1 to 3600, not 0"},
        DiskRefusal{{}, 2, "no picture files"}),
    [](const testing::TestParamInfo<DiskRefusal>& info) {
        return test::readable_case_name(info.index, test::joined(info.param.args));
    });

}  // namespace
}  // namespace tsl
