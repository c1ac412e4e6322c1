#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace tsl::test {

ConsoleCapture::ConsoleCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
}

ConsoleCapture::~ConsoleCapture() { finish(); }

void ConsoleCapture::finish() {
    if (finished_) return;
    finished_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
}

const std::string& ConsoleCapture::out() {
    finish();
    return out_;
}

const std::string& ConsoleCapture::err() {
    finish();
    return err_;
}

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    do {
        path_ = base / ("tsl5-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string data_file(const std::string& name) { return std::string(TSL5_TEST_DATA) + "/" + name; }

std::string readable_case_name(size_t index, const std::string& text) {
    std::string name = index < 10 ? "0" : "";
    name += std::to_string(index);
    name.push_back('_');
    for (char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            name.push_back(c);
        } else if (name.back() != '_') {
            name.push_back('_');
        }
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text.append(text.empty() ? "" : " ").append(word);
    return text;
}

namespace {

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder, const std::string& prefix = "") {
    TempDir streams;
    std::string command = "cd ";
    command.append(shell_quote(folder.string())).append(" && ").append(prefix).append(shell_quote(program));
    for (const std::string& arg : args) command.append(" ").append(shell_quote(arg));
    command.append(" </dev/null >").append(shell_quote((streams / "out").string()));
    command.append(" 2>").append(shell_quote((streams / "err").string()));
    const int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file_text(streams / "out");
    result.err = read_file_text(streams / "err");
    return result;
}

}  // namespace

RunResult run_tsl5(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    return run_program(TSL5_BINARY, args, folder);
}

RunResult run_tslview(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    return run_program(TSLVIEW_BINARY, args, folder);
}

RunResult run_tslrom(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    return run_program(TSLROM_BINARY, args, folder);
}

RunResult run_command(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder) {
    return run_program(program, args, folder);
}

RunResult run_tsldisk(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    return run_program(TSLDISK_BINARY, args, folder);
}

RunResult run_tsl5_limited(const std::vector<std::string>& args, const std::filesystem::path& folder,
                           long kilobytes) {
    return run_program(TSL5_BINARY, args, folder, "ulimit -v " + std::to_string(kilobytes) + " && ");
}

namespace {

const char* program_binary(Program program) {
    switch (program) {
        case Program::tsl5: return TSL5_BINARY;
        case Program::tslview: return TSLVIEW_BINARY;
        case Program::tslrom: return TSLROM_BINARY;
        case Program::tsldisk: return TSLDISK_BINARY;
    }
    return TSL5_BINARY;
}

}  // namespace

const char* program_name(Program program) {
    switch (program) {
        case Program::tsl5: return "tsl5";
        case Program::tslview: return "tslview";
        case Program::tslrom: return "tslrom";
        case Program::tsldisk: return "tsldisk";
    }
    return "?";
}

RunResult run(Program program, const std::vector<std::string>& args, const std::filesystem::path& folder) {
    return run_program(program_binary(program), args, folder);
}

RunResult run_with_file_size_limit(Program program, const std::vector<std::string>& args,
                                   const std::filesystem::path& folder, long kilobytes) {
    // The programs ignore the signal a write past the limit raises, so that
    // the write fails with EFBIG instead of ending them; the shell counts the
    // limit in blocks of 512 bytes.
    return run_program(program_binary(program), args, folder, "ulimit -f " + std::to_string(2 * kilobytes) + " && ");
}

}  // namespace tsl::test
