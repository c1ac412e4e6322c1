// Conversions with different settings side by side in one process, each
// handed its settings and message sink: the same bytes and messages as the
// same conversions one after another, and as tsl5 writes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "base/messages.h"
#include "base/settings.h"
#include "output/conversion_task.h"
#include "source/image_io.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class CollectingSink : public MessageSink {
public:
    void text(const std::string& piece) override { messages += piece; }
    void progress(double fraction) override { last_progress = fraction; }
    // a user who cancels after the conversion has looked `stop_after` times
    bool stop_requested() override { return stop_after >= 0 && ++asked > stop_after; }

    std::string messages;
    double last_progress = 0;
    int stop_after = -1;
    int asked = 0;
};

struct Case {
    std::vector<std::string> options;
    std::string source;  // a file of the test data, or a test card
};

const Case cases[] = {
    {{}, "coffee.jpg"},
    {{"-v", "-m", "7", "-f", "1"}, "astronaut.png"},
    {{"-v", "-m", "2", "-cd", "3", "-f", "1", "--fit", "fill"}, "chelsea.tga"},
    {{"-v", "-m", "0", "-lt", "1"}, "_test2"},
    {{"-m", "6", "-f", "1", "--gamma", "1.4"}, "coffee.jpg"},
};

std::string source_of(const Case& c) { return c.source[0] == '_' ? c.source : test::data_file(c.source); }

// The settings tsl5 would run the case with.
void parse_case(const Case& c, ConversionSettings& s) {
    std::vector<std::string> args = {"tsl5"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source_of(c));
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    test::ConsoleCapture quiet;
    ASSERT_FALSE(parse_arguments(static_cast<int>(argv.size()), argv.data(), s));
}

struct Converted {
    std::vector<uint8_t> file;
    std::string messages;
};

// Parsed before any thread starts: the parse's console is captured.
std::unique_ptr<ConversionSettings> settings_of(const Case& c) {
    auto s = std::make_unique<ConversionSettings>();
    parse_case(c, *s);
    return s;
}

Converted convert(const Case& c, ConversionSettings& s) {
    CollectingSink sink;
    Converted converted;
    converted.file = convert_picture(s, sink, source_of(c), "picture.TSL").file;
    converted.messages = sink.messages;
    return converted;
}

TEST(ConversionTask, SideBySideGivesTheBytesAndMessagesOfOneAfterAnother) {
    image_io();  // open before the threads, as a server keeps it
    constexpr size_t count = std::size(cases);
    std::vector<std::unique_ptr<ConversionSettings>> settings_in_use;
    for (const Case& c : cases) settings_in_use.push_back(settings_of(c));
    std::vector<Converted> in_turn;
    for (size_t i = 0; i < count; ++i) in_turn.push_back(convert(cases[i], *settings_in_use[i]));
    std::vector<Converted> side_by_side(count);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] { side_by_side[i] = convert(cases[i], *settings_in_use[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < count; ++i) {
        EXPECT_GT(in_turn[i].file.size(), 1000u) << i << ": " << in_turn[i].messages;
        EXPECT_EQ(side_by_side[i].file, in_turn[i].file) << i;
        EXPECT_EQ(side_by_side[i].messages, in_turn[i].messages) << i;
    }
    // what each conversion says is its own: the verbose ones say what they do
    EXPECT_NE(in_turn[1].messages.find("searching pixels and palettes for the eye"), std::string::npos);
    EXPECT_EQ(in_turn[2].messages.find("searching pixels"), std::string::npos);
}

TEST(ConversionTask, GivesTheBytesAndConsoleOfTsl5) {
    test::TempDir dir;
    const Case& c = cases[2];
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {source_of(c), "-o", "picture.TSL"});
    const test::RunResult run = test::run_tsl5(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    image_io();
    const Converted converted = convert(c, *settings_of(c));
    EXPECT_EQ(converted.file, test::read_bytes(dir / "picture.TSL"));
    // the program's own lines (banner, library, tasks) around the task's;
    // the file is not written, so it is not said to be
    std::string console = run.out;
    const std::string writing = "writing output file [picture.TSL]\n";
    ASSERT_NE(console.find(writing), std::string::npos);
    console.erase(console.find(writing), writing.size());
    EXPECT_NE(console.find(converted.messages), std::string::npos) << converted.messages;
}

TEST(ConversionTask, AStopRequestEndsItWithoutAFile) {
    image_io();
    ConversionSettings s;
    parse_case({{"-m", "5", "-nnd", "16"}, "coffee.jpg"}, s);  // minutes, were it not stopped
    CollectingSink sink;
    sink.stop_after = 10;
    EXPECT_TRUE(convert_picture(s, sink, test::data_file("coffee.jpg"), "picture.TSL").file.empty());
    EXPECT_NE(sink.messages.find("> error converting image!"), std::string::npos) << sink.messages;
    EXPECT_LT(sink.last_progress, 0.01);  // stopped a few iterations into the first field
}

}  // namespace
}  // namespace tsl
