// Conversions with different settings side by side in one process, each
// handed its settings and log: the same bytes and messages as the same
// conversions one after another, and as tsl5 writes; a failure is the
// result of its own conversion alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "base/allocation.h"
#include "base/log.h"
#include "base/settings.h"
#include "conversion/picture_file_conversion.h"
#include "source/image_io.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl {
namespace {

class CollectingSink : public Log {
public:
    explicit CollectingSink(const ConversionSettings& s) : Log(Verbosity{s.quiet, s.verbose}) {}
    void progress(double fraction) override {
        last_progress = fraction;
        progressed.push_back(fraction);
    }
    // a user who cancels after the conversion has looked `stop_after` times
    bool stop_requested() override {
        return (stop_after >= 0 && ++asked > stop_after) || (stop_in_search && last_progress > 0.25);
    }

    std::string messages;
    double last_progress = 0;
    std::vector<double> progressed;
    bool stop_in_search = false;  // a user who cancels once the search has begun
    int stop_after = -1;
    int asked = 0;

protected:
    void write(const char* piece, size_t length) override { messages.append(piece, length); }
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
    CollectingLog parse_log;
    ASSERT_FALSE(parse_arguments(static_cast<int>(argv.size()), argv.data(), s, parse_log));
}

// Parsed before any thread starts: the parse's console is captured.
std::unique_ptr<ConversionSettings> settings_of(const Case& c) {
    auto s = std::make_unique<ConversionSettings>();
    parse_case(c, *s);
    return s;
}

struct Converted {
    ConversionResult result;
    std::string messages;
};

Converted convert(const Case& c, const ConversionSettings& s) {
    CollectingSink sink(s);
    Converted converted;
    converted.result = convert_picture(s, sink, source_of(c), "picture.TSL", FileDestination::in_memory);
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
        EXPECT_TRUE(in_turn[i].result.ok()) << i << ": " << in_turn[i].result.message;
        EXPECT_GT(in_turn[i].result.file.size(), 1000u) << i << ": " << in_turn[i].messages;
        EXPECT_EQ(side_by_side[i].result.file, in_turn[i].result.file) << i;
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
    EXPECT_EQ(converted.result.file, test::read_bytes(dir / "picture.TSL"));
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
    CollectingSink sink(s);
    sink.stop_after = 10;
    const ConversionResult result =
        convert_picture(s, sink, test::data_file("coffee.jpg"), "picture.TSL", FileDestination::in_memory);
    EXPECT_EQ(result.error, ConversionError::stopped);
    EXPECT_TRUE(result.file.empty());
    EXPECT_EQ(result.message, "> error converting image!");
    EXPECT_NE(sink.messages.find("> error converting image!"), std::string::npos) << sink.messages;
    EXPECT_LT(sink.last_progress, 0.01);  // stopped a few iterations into the first field
}

// Method 7's progress follows its phases: the fields' reduction takes the
// first quarter, the search for the eye the rest, pass by pass; and a stop
// asked for during the search ends the conversion there.
TEST(ConversionTask, Method7sProgressFollowsItsSearch) {
    const Case c = {{"-m", "7", "-f", "1"}, "_test2"};
    const auto s = settings_of(c);
    CollectingSink sink(*s);
    ASSERT_TRUE(convert_picture(*s, sink, source_of(c), "picture.TSL", FileDestination::in_memory).ok());
    ASSERT_FALSE(sink.progressed.empty());
    EXPECT_TRUE(std::is_sorted(sink.progressed.begin(), sink.progressed.end()));
    EXPECT_EQ(sink.progressed.back(), 1.0);
    const auto in_search = std::count_if(sink.progressed.begin(), sink.progressed.end(),
                                         [](double fraction) { return fraction > 0.25 && fraction < 1.0; });
    EXPECT_GE(in_search, 4) << "the search reports its passes";

    CollectingSink stopping(*s);
    stopping.stop_in_search = true;
    const ConversionResult stopped =
        convert_picture(*s, stopping, source_of(c), "picture.TSL", FileDestination::in_memory);
    EXPECT_EQ(stopped.error, ConversionError::stopped);
    EXPECT_LT(stopping.last_progress, 1.0);
    EXPECT_GT(stopping.last_progress, 0.25);
}

// A picture decoded once converts as its file does, again and again: the
// same bytes and the same messages (the image library's warning on a file
// cut short too).
TEST(ConversionTask, ADecodedSourceConvertsAsItsFileDoes) {
    test::TempDir dir;
    std::vector<uint8_t> cut = test::read_bytes(test::data_file("coffee.jpg"));
    cut.resize(cut.size() / 2);
    test::write_bytes(dir / "cut.jpg", cut);
    const std::string source = (dir / "cut.jpg").string();
    const std::shared_ptr<const DecodedSource> decoded = decode_source(source);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decode_source("_test1"), nullptr) << "a test card is made, not decoded";
    // the same framing again (its picture at the screen's size made once), another, the first again
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-m", "0"}, {"-m", "2", "-f", "1"},
                                                    {"-m", "0", "--gamma", "1.4"}, {"-m", "0", "--fit", "fill"},
                                                    {"-m", "6", "-f", "1"}}) {
        std::vector<std::string> args = {"tsl5"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        ConversionSettings s;
        CollectingLog parse_log;
        ASSERT_FALSE(parse_arguments(static_cast<int>(argv.size()), argv.data(), s, parse_log));
        CollectingSink from_file(s), from_decoded(s);
        const ConversionResult file = convert_picture(s, from_file, source, "cut.TSL", FileDestination::in_memory);
        const ConversionResult again =
            convert_picture(s, from_decoded, source, "cut.TSL", FileDestination::in_memory, decoded.get());
        ASSERT_TRUE(file.ok() && again.ok());
        EXPECT_EQ(file.file, again.file);
        EXPECT_EQ(file.source_rgb, again.source_rgb);
        EXPECT_EQ(from_file.messages, from_decoded.messages);
        EXPECT_NE(from_decoded.messages.find("Premature end of JPEG file"), std::string::npos);
    }
}

TEST(ConversionTask, FailuresComeBackAsTheirKindAndLine) {
    image_io();
    const struct {
        Case conversion;
        ConversionError error;
        const char* message;
    } failures[] = {
        {{{}, "missing.png"}, ConversionError::bad_input, "error reading source image!"},
        {{{"--crop", "900x10+0+0"}, "coffee.jpg"}, ConversionError::bad_input, "error reading source image!"},
        {{{}, "no-such-kind"}, ConversionError::bad_input, "error - unknown source image file extension!"},
    };
    for (const auto& failure : failures) {
        ConversionSettings s;
        parse_case(failure.conversion, s);
        const Converted converted = convert(failure.conversion, s);
        EXPECT_EQ(converted.result.error, failure.error) << failure.conversion.source;
        EXPECT_EQ(converted.result.message, failure.message) << failure.conversion.source;
        EXPECT_TRUE(converted.result.file.empty());
        // the log has the line too, as tsl5 prints it
        EXPECT_NE(converted.messages.find(failure.message), std::string::npos) << converted.messages;
    }
}

// A conversion kept in memory gives each field as the viewer shows it.
TEST(ConversionTask, TheShownFieldsAreTheViewersFields) {
    test::TempDir dir;
    const Case& c = cases[0];
    const test::RunResult made = test::run_tsl5({source_of(c), "-o", "picture.TSL"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.out;
    const test::RunResult viewed = test::run_tslview({"--fields", "picture.TSL"}, dir.path());
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    image_io();
    const Converted converted = convert(c, *settings_of(c));
    ASSERT_EQ(converted.result.shown_fields.size(), 2u);
    for (int field = 0; field < 2; ++field) {
        int width = 0, height = 0;
        const std::vector<uint8_t> shown =
            test::read_rgb_png(dir / ("picture.field" + std::to_string(field) + ".png"), width, height);
        EXPECT_EQ(converted.result.shown_fields[static_cast<size_t>(field)], shown) << "field " << field;
    }
}

// The conversion that refuses its buffers is the one on a thread marked so.
thread_local bool refuse_chunky_buffers_here = false;
bool refuse_marked_chunky_buffers(const char* buffer) {
    return refuse_chunky_buffers_here && std::string(buffer) == "chunky buffer";
}

TEST(ConversionTask, AFailedAllocationEndsOnlyItsOwnConversion) {
    image_io();
    const std::unique_ptr<ConversionSettings> failing = settings_of(cases[0]);
    const std::unique_ptr<ConversionSettings> beside = settings_of(cases[1]);
    const Converted expected = convert(cases[1], *beside);
    set_allocation_refusal(refuse_marked_chunky_buffers);
    Converted refused, converted;
    std::thread other([&] { converted = convert(cases[1], *beside); });
    std::thread marked([&] {
        refuse_chunky_buffers_here = true;
        refused = convert(cases[0], *failing);
    });
    marked.join();
    other.join();
    set_allocation_refusal(nullptr);
    EXPECT_EQ(refused.result.error, ConversionError::out_of_memory);
    EXPECT_EQ(refused.result.message, "error - could not allocate memory for chunky buffer!");
    EXPECT_TRUE(refused.result.file.empty());
    // the program says the line; the log was not given it
    EXPECT_EQ(refused.messages.find("could not allocate"), std::string::npos);
    EXPECT_TRUE(converted.result.ok()) << converted.result.message;
    EXPECT_EQ(converted.result.file, expected.result.file);
}

}  // namespace
}  // namespace tsl
