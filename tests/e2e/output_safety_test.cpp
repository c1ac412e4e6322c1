// Every program's output is written whole or not at all, and never over the
// program's own input: a failed write keeps the old file and says why.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/test_support.h"

namespace tsl {
namespace {

using test::Program;

// Aims each program's output where it must not or cannot be written, then checks the exit status,
// the exact console text and that the old bytes survive. Tables of cases drive the parameterized
// suites: one names the input as the output through plain names, links and dotted paths, while two
// others share a table and make the write itself fail, by a file size limit or a full filesystem.
// Their setup has to finish before the listing of the folder is taken, because that listing is
// compared after the run.
void write_text(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so the text is on disk before the next step runs.
    std::ofstream(path, std::ios::binary) << text;
}

// Base names of the folder's direct entries. A set makes two listings comparable, since
// directory_iterator returns entries in no particular order.
std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A picture file made by tsl5 in `folder`, one that every program takes.
void make_picture(const std::filesystem::path& folder, const std::string& name) {
    // A fatal failure here returns from this helper alone: the calling test goes on, though it is
    // already marked as failed.
    ASSERT_EQ(test::run_tsl5({"-q", "_test1", "-o", name}, folder).status, 0);
}

// A case's name: the program and its arguments.
std::string case_text(Program program, const std::vector<std::string>& args) {
    std::string text = test::program_name(program);
    text.append(" ").append(test::joined(args));
    return text;
}

// ---- writing over the input ----

struct OverwriteCase {
    Program program;
    std::vector<std::string> args;
    const char* victim;  // the input the output names
    int status;
    const char* console;  // what the program prints, on either stream
};

// The cases instantiated below run under the suite name Programs/OutputIsInput, so the plain TEST
// that reuses the name OutputIsInput is a separate suite without parameters.
class OutputIsInput : public testing::TestWithParam<OverwriteCase> {};

TEST_P(OutputIsInput, IsRefusedAndTheInputKept) {
    const OverwriteCase& c = GetParam();
    test::TempDir folder;
    make_picture(folder.path(), "pic.TSL");
    std::filesystem::copy_file(test::data_file("coffee.jpg"), folder / "photo.jpg");
    // Relative link targets are resolved from the folder that holds the link, so both links point
    // at files in this temporary folder, and writing through one would change the real file.
    std::filesystem::create_symlink("photo.jpg", folder / "link.jpg");
    std::filesystem::create_symlink("pic.TSL", folder / "link.TSL");
    // The case sub/../photo.jpg needs this folder: the system resolves sub before it steps back,
    // and fails when sub is missing.
    std::filesystem::create_directory(folder / "sub");
    // The victim is the real file even where -o names a link, so the comparison after the run also
    // catches a write that went through the link.
    const auto before = test::read_bytes(folder / c.victim);

    const auto run = test::run(c.program, c.args, folder.path());
    EXPECT_EQ(run.status, c.status);
    // Joining the streams lets one field describe programs that report on standard output, such as
    // tsl5, and on standard error, such as tslview. Unexpected text on either stream fails the
    // case as well.
    EXPECT_EQ(run.out + run.err, c.console);
    EXPECT_EQ(test::read_bytes(folder / c.victim), before);
}

// The input is reached by the same name, through a link and through a path with dots. The link
// stands on the output side for tsl5 and tslview and on the input side for tslrom, so comparing
// the two names as text would miss these cases.
INSTANTIATE_TEST_SUITE_P(
    Programs, OutputIsInput,
    testing::Values(
        // tsl5 fails the task, goes on with the batch and ends with status 1
        OverwriteCase{Program::tsl5, {"-q", "-o", "photo.jpg", "photo.jpg"}, "photo.jpg", 1,
                      "error - the output file is the input file: photo.jpg\nerror - press any key...\n"},
        OverwriteCase{Program::tsl5, {"-q", "-o", "link.jpg", "photo.jpg"}, "photo.jpg", 1,
                      "error - the output file is the input file: link.jpg\nerror - press any key...\n"},
        OverwriteCase{Program::tsl5, {"-q", "-o", "sub/../photo.jpg", "./photo.jpg"}, "photo.jpg", 1,
                      "error - the output file is the input file: sub/../photo.jpg\nerror - press any key...\n"},
        OverwriteCase{Program::tslrom, {"-q", "pic.TSL", "-o", "pic.TSL"}, "pic.TSL", 1,
                      "error - the output file is the input file: pic.TSL\n"},
        OverwriteCase{Program::tslrom, {"-q", "link.TSL", "-o", "./pic.TSL"}, "pic.TSL", 1,
                      "error - the output file is the input file: ./pic.TSL\n"},
        OverwriteCase{Program::tslview, {"-q", "-o", "pic.TSL", "pic.TSL"}, "pic.TSL", 1,
                      "error - the output file is the input file: pic.TSL\n"},
        OverwriteCase{Program::tslview, {"-q", "-o", "link.TSL", "pic.TSL"}, "pic.TSL", 1,
                      "error - the output file is the input file: link.TSL\n"},
        OverwriteCase{Program::tsldisk, {"-q", "-o", "pic.TSL", "pic.TSL"}, "pic.TSL", 1,
                      "error - the output file is the input file: pic.TSL\n"}),
    [](const testing::TestParamInfo<OutputIsInput::ParamType>& info) {
        // googletest accepts letters, digits and underscores in a case name and needs the names to
        // be unique, so the raw command line cannot serve as it stands.
        return test::readable_case_name(info.index, case_text(info.param.program, info.param.args));
    });

TEST(OutputIsInput, TheBatchGoesOnAfterTheRefusedTask) {
    // A photo named as a picture file: its batch output name is its own.
    test::TempDir folder;
    std::filesystem::copy_file(test::data_file("coffee.jpg"), folder / "photo.TSL");
    const auto before = test::read_bytes(folder / "photo.TSL");
    const auto run = test::run_tsl5({"-q", "photo.TSL", "_test0"}, folder.path());
    EXPECT_EQ(run.status, 1);
    // The order matters: the refusal comes first, then the second task's own line, and the closing
    // error line appears once, after the whole batch.
    EXPECT_EQ(run.out,
              "error - the output file is the input file: photo.TSL\nselected built-in test source (0)...\n"
              "error - press any key...\n");
    EXPECT_EQ(test::read_bytes(folder / "photo.TSL"), before);
    EXPECT_TRUE(std::filesystem::exists(folder / "_test0.TSL"));
}

// ---- writes that fail part way ----

struct ShortWriteCase {
    Program program;
    std::vector<std::string> args;
    const char* kept;  // the old file that the output would replace
    int status;
    const char* console;  // with REASON for the system's words
};

// Puts the system's words in place of the first REASON, whose length is the 6 below; text without
// the marker comes back unchanged. This lets one table serve two kinds of failure: "cannot write
// old.st: REASON" ends in "file too large" under the size limit and in "no space left on device"
// on the full disk.
std::string with_reason(std::string text, const std::string& reason) {
    const size_t at = text.find("REASON");
    if (at != std::string::npos) text.replace(at, 6, reason);
    return text;
}

// In each case `kept` is the name the run would write. For --write-tables that name is not among
// the arguments: the program picks st48-pct.csv itself, and the folder "." appears in the message
// as ./st48-pct.csv.
const std::vector<ShortWriteCase> short_write_cases = {
    {Program::tsl5, {"-q", "_test1", "-o", "old.TSL"}, "old.TSL", 1,
     "selected built-in test source (1)...\nerror writing output file! check disk space... [old.TSL]\n"
     "reason: REASON\n> error generating file format!\nerror - press any key...\n"},
    {Program::tslview, {"-q", "pic.TSL", "-o", "old.png"}, "old.png", 1,
     "tslview: pic.TSL: cannot write old.png: REASON\n"},
    {Program::tslview, {"-q", "--fields", "pic.TSL", "-o", "old.png"}, "old.png", 1,
     "tslview: pic.TSL: cannot write old.png: REASON\n"},
    {Program::tslrom, {"-q", "pic.TSL", "-o", "old.img"}, "old.img", 1,
     "tslrom: pic.TSL: cannot write old.img: REASON\n"},
    {Program::tsldisk, {"-q", "-o", "old.st", "pic.TSL"}, "old.st", 1, "tsldisk: cannot write old.st: REASON\n"},
    {Program::tsl5, {"--write-tables", "."}, "st48-pct.csv", 1, "error - could not write ./st48-pct.csv: REASON\n"},
};

std::string short_write_name(const testing::TestParamInfo<ShortWriteCase>& info) {
    return test::readable_case_name(info.index, case_text(info.param.program, info.param.args));
}

class ShortWrite : public testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWrite, KeepsTheOldFileAndSaysWhy) {
    const ShortWriteCase& c = GetParam();
    test::TempDir folder;
    make_picture(folder.path(), "pic.TSL");
    write_text(folder / c.kept, "the old file");
    // Taken after the setup and before the run, so a partial or temporary file that the failed
    // program leaves behind shows up as an extra name.
    const auto names = names_in(folder.path());

    // The setup above runs without the limit, because pic.TSL has to be complete for the programs
    // that read it.
    const auto run = test::run_with_file_size_limit(c.program, c.args, folder.path(), 1);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out + run.err, with_reason(c.console, "file too large"));
    EXPECT_EQ(test::read_file_text(folder / c.kept), "the old file");
    EXPECT_EQ(names_in(folder.path()), names) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Programs, ShortWrite, testing::ValuesIn(short_write_cases), short_write_name);

// A small filesystem of its own, filled to the last byte, where this process
// may mount one (as root, or where the system allows it); skipped elsewhere,
// as the short writes above fail the same code.
class FullDisk : public testing::TestWithParam<ShortWriteCase> {
protected:
    // Mounts a tmpfs of 1 MiB on a folder inside the temporary one. Skipping here keeps the test
    // body from running, but TearDown still runs, which is why mounted_ is set after the mount has
    // succeeded.
    void SetUp() override {
        disk_ = folder_ / "disk";
        std::filesystem::create_directory(disk_);
        if (::mount("tsl5-test", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a small filesystem here: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH takes the filesystem out of the tree at once, even if something still uses
        // it. TearDown runs before folder_ is destroyed, so the mount point is an ordinary folder
        // again by then.
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    }
    // Writes filler until the filesystem takes no more.
    void fill() const {
        std::ofstream filler(disk_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after each block sends it to the filesystem, so a full disk ends the loop here
        // instead of going unnoticed until the file closes. At 4096 bytes a block, 1 MiB allows at
        // most 256 passes, fewer with the picture already there.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }

    test::TempDir folder_;
    std::filesystem::path disk_;
    bool mounted_ = false;
};

TEST_P(FullDisk, KeepsTheOldFileAndSaysWhy) {
    const ShortWriteCase& c = GetParam();
    make_picture(disk_, "pic.TSL");
    write_text(disk_ / c.kept, "the old file");
    // The picture and the old file have to be written before this, as nothing more fits
    // afterwards. The listing follows it, so the filler counts among the expected names.
    fill();
    const auto names = names_in(disk_);

    const auto run = test::run(c.program, c.args, disk_);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out + run.err, with_reason(c.console, "no space left on device"));
    EXPECT_EQ(test::read_file_text(disk_ / c.kept), "the old file");
    EXPECT_EQ(names_in(disk_), names) << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Programs, FullDisk, testing::ValuesIn(short_write_cases), short_write_name);

// ---- the reason for a file that cannot be created ----

TEST(WriteFailure, SaysTheSystemsReasonAfterTheUsualLine) {
    test::TempDir folder;
    std::filesystem::create_directory(folder / "taken");
    make_picture(folder.path(), "pic.TSL");
    // An existing folder cannot be opened as a file for writing, so the name "taken" fails at
    // creation rather than part way through.
    const auto converted = test::run_tsl5({"-q", "_test0", "-o", "taken"}, folder.path());
    EXPECT_EQ(converted.out,
              "selected built-in test source (0)...\nerror creating output file! [taken]\nreason: is a directory\n"
              "> error generating file format!\nerror - press any key...\n");
    // The folder nowhere does not exist and tsl5 is expected not to create it, so the system's
    // reason concerns the missing path.
    const auto missing = test::run_tsl5({"-q", "_test0", "-o", "nowhere/x.TSL"}, folder.path());
    EXPECT_EQ(missing.out,
              "selected built-in test source (0)...\nerror creating output file! [nowhere/x.TSL]\n"
              "reason: no such file or directory\n> error generating file format!\nerror - press any key...\n");
    const auto viewed = test::run_tslview({"-q", "pic.TSL", "-o", "taken"}, folder.path());
    EXPECT_EQ(viewed.status, 1);
    EXPECT_EQ(viewed.err, "tslview: pic.TSL: cannot write taken: is a directory\n");
    const auto rom = test::run_tslrom({"-q", "pic.TSL", "-o", "taken"}, folder.path());
    EXPECT_EQ(rom.err, "tslrom: pic.TSL: cannot write taken: is a directory\n");
}

}  // namespace
}  // namespace tsl
