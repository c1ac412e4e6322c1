#pragma once
// Helpers shared by the tests: captured console output, temporary folders,
// file contents, and running the built program as a user does.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl::test {

// Captures what the code under test prints on both standard streams.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    // Stops capturing (once) and returns standard output / error.
    const std::string& out();
    const std::string& err();

private:
    void finish();
    bool finished_ = false;
    std::string out_;
    std::string err_;
};

// A fresh empty folder, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes a text file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string data_file(const std::string& name);

// A parameterised test's name, readable in a list of tests: the case number
// (which keeps names unique), then the text with every run of characters
// other than letters and digits as one underscore.
std::string readable_case_name(size_t index, const std::string& text);

// The words with blanks between them.
std::string joined(const std::vector<std::string>& words);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built tsl5 (or tslview) in `folder` with the arguments, standard input empty.
RunResult run_tsl5(const std::vector<std::string>& args, const std::filesystem::path& folder);
RunResult run_tslview(const std::vector<std::string>& args, const std::filesystem::path& folder);
RunResult run_tslrom(const std::vector<std::string>& args, const std::filesystem::path& folder);
RunResult run_tsldisk(const std::vector<std::string>& args, const std::filesystem::path& folder);
// Any program found on the PATH (the system's own tools), run the same way.
RunResult run_command(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder);
// Runs tsl5 with its address space limited to `kilobytes`.
RunResult run_tsl5_limited(const std::vector<std::string>& args, const std::filesystem::path& folder,
                           long kilobytes);

// The programs a user runs, for tests that run each of them the same way.
enum class Program { tsl5, tslview, tslrom, tsldisk };
const char* program_name(Program program);
RunResult run(Program program, const std::vector<std::string>& args, const std::filesystem::path& folder);
// Runs a program whose files may grow to `kilobytes` at most: a write past
// that fails with "file too large", as a full disk fails a write.
RunResult run_with_file_size_limit(Program program, const std::vector<std::string>& args,
                                   const std::filesystem::path& folder, long kilobytes);

}  // namespace tsl::test
