// tsl5's option table: the usage text, the walker's names, the checks and
// the schema all come from it, and agree with each other and with the
// settings record's defaults.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "app/tsl5_options.h"
#include "app/usage.h"
#include "base/log.h"
#include "support/test_support.h"

namespace tsl {
namespace {

std::string usage_text() {
    test::ConsoleCapture console;
    write_usage(stdout);
    std::fflush(stdout);
    std::string text = console.out();
    // the build's date is the one line that is not the table's
    const size_t built = text.find("built on ");
    text.erase(built, text.find('\n', built) + 1 - built);
    return text;
}

TEST(OptionTable, GivesTheUsageTextByteForByte) {
    std::ifstream in(test::data_file("tsl5-usage.txt"), std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(usage_text(), expected.str());
}

TEST(OptionTable, EveryNameIsOneOptionsAndTheWalkerKnowsThemAll) {
    std::set<std::string> names;
    size_t count = 0;
    for (const OptionRow& row : tsl5_options()) {
        for (const char* name : row.names) {
            EXPECT_TRUE(names.insert(name).second) << name << " named twice";
            ++count;
        }
    }
    ASSERT_EQ(tsl5_option_names().size(), count);
    for (const OptionSpec& walked : tsl5_option_names()) {
        EXPECT_EQ(names.count(walked.text), 1u) << walked.text;
        const OptionRow& row = option_row(static_cast<Tsl5Option>(walked.id));
        EXPECT_EQ(walked.takes_value, row.kind != ValueKind::none) << walked.text;
    }
}

struct Parsed {
    bool accepted;
    std::string messages;
};

Parsed parse(const std::vector<std::string>& options, ConversionSettings& s) {
    std::vector<std::string> args = {"tsl5"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("_test1");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    CollectingLog log;
    test::ConsoleCapture quiet;  // a refused value of some options also prints on the error stream
    const bool accepted = !parse_arguments(static_cast<int>(argv.size()), argv.data(), s, log);
    return {accepted, log.messages()};
}

// What the schema gives as a default is what the record holds when nothing is given.
TEST(OptionTable, TheDefaultsItGivesAreTheRecordsOwn) {
    for (const OptionRow& row : tsl5_options()) {
        if (!row.studio || default_text(row).empty()) continue;  // (no crop)
        ConversionSettings given, untouched;
        ASSERT_TRUE(parse({std::string(row.names.front()) + "=" + default_text(row)}, given).accepted)
            << row.names.front() << " " << default_text(row);
        ASSERT_TRUE(parse({}, untouched).accepted);
        if (row.integer_setting) {
            EXPECT_EQ(row.integer_setting.get(given), row.integer_setting.get(untouched)) << row.names.front();
        }
        if (row.number_setting) {
            EXPECT_NEAR(row.number_setting(given), row.number_setting(untouched), 1e-6) << row.names.front();
        }
    }
}

// An integer at either end of its range is taken, a number just inside it
// (a bound such as 0.01 may lie between two floats); just past either end
// is refused with the row's own message.
TEST(OptionTable, RangesAreCheckedAtBothEndsWithTheRowsMessage) {
    for (const OptionRow& row : tsl5_options()) {
        if (row.kind != ValueKind::integer && row.kind != ValueKind::number) continue;
        const bool integer = row.kind == ValueKind::integer;
        const double past = integer ? 1.0 : std::max(row.step, 0.001);
        const double inside = integer ? 0.0 : past / 10;
        for (const double value : {row.low + inside, row.high - inside}) {
            ConversionSettings s;
            char text[32];
            std::snprintf(text, sizeof text, "%.10g", value);
            EXPECT_TRUE(parse({std::string(row.names.front()) + "=" + text}, s).accepted) << row.names.front() << text;
        }
        for (const double value : {row.low - past, row.high + past}) {
            ConversionSettings s;
            char text[32];
            std::snprintf(text, sizeof text, "%.10g", value);
            const Parsed refused = parse({std::string(row.names.front()) + "=" + text}, s);
            EXPECT_FALSE(refused.accepted) << row.names.front() << " " << text;
            char message[200];
            std::snprintf(message, sizeof message, row.refusal, text);
            EXPECT_EQ(refused.messages, message);
        }
    }
}

// The newer options take only a text that is wholly a number; the first
// ones read the number that leads it ("-m abc" is method 0).
TEST(OptionTable, OurOwnNumbersRefuseTextThatIsNotWhollyANumber) {
    int whole_rows = 0;
    for (const OptionRow& row : tsl5_options()) {
        if (!row.whole_text) continue;
        ++whole_rows;
        for (const char* text : {"banana", "2abc", "nan", "1e9x", " 1", "1 ", "--1", "0x10"}) {
            ConversionSettings s;
            const Parsed refused = parse({std::string(row.names.front()) + "=" + text}, s);
            EXPECT_FALSE(refused.accepted) << row.names.front() << " " << text;
            char message[200];
            std::snprintf(message, sizeof message, row.refusal, text);
            EXPECT_EQ(refused.messages, message);
        }
    }
    EXPECT_EQ(whole_rows, 7);  // -j, --max-megapixels, --spd and the four tone options
    ConversionSettings s;
    EXPECT_TRUE(parse({"-j", "1e9"}, s).accepted == false);
    EXPECT_TRUE(parse({"--spd", "1.5"}, s).accepted);
    EXPECT_EQ(s.reduction.samples_per_degree, 1.5f);
    EXPECT_TRUE(parse({"--contrast", "-0.25", "--gamma", "+1.5"}, s).accepted);
    EXPECT_EQ(s.framing.contrast, -0.25f);
    EXPECT_TRUE(parse({"-m", "6xyz"}, s).accepted);
    EXPECT_EQ(s.reduction.method, Method::bin_balancer_high);
}

TEST(OptionTable, TheSchemaNamesEveryOptionWithItsRangeChoicesAndDefault) {
    const nlohmann::json schema = nlohmann::json::parse(options_json());
    ASSERT_EQ(schema["options"].size(), tsl5_options().size());
    std::set<std::string> groups(schema["groups"].begin(), schema["groups"].end());
    for (const nlohmann::json& option : schema["options"]) {
        const OptionRow* row = option_row_named(option["name"]);
        ASSERT_NE(row, nullptr) << option["name"];
        EXPECT_FALSE(option["help"].get<std::string>().empty()) << option["name"];
        EXPECT_EQ(option["default"], default_text(*row));
        if (!option["studio"].get<bool>()) continue;
        EXPECT_EQ(groups.count(option["group"]), 1u) << option["name"];
        EXPECT_FALSE(option["label"].get<std::string>().empty()) << option["name"];
    }
    const nlohmann::json& method = schema["options"][static_cast<size_t>(
        std::find_if(tsl5_options().begin(), tsl5_options().end(),
                     [](const OptionRow& row) { return row.id == Tsl5Option::method; }) -
        tsl5_options().begin())];
    EXPECT_EQ(method["min"], 0);
    EXPECT_EQ(method["max"], 7);
    EXPECT_EQ(method["choices"][7]["label"], "for the eye (best)");
}

// What a choice says it implies is what tsl5 does with it: the settings are
// the same with the implied options given as without them.
TEST(OptionTable, AChoicesImpliedOptionsAreWhatItSets) {
    int checked = 0;
    for (const OptionRow& row : tsl5_options()) {
        for (const OptionChoice& choice : row.choices) {
            if (choice.implies.empty()) continue;
            SCOPED_TRACE(std::string(row.names.front()) + " " + choice.value);
            ConversionSettings alone;
            ASSERT_TRUE(parse({row.names.front(), choice.value, "_test0"}, alone).accepted);
            std::vector<std::string> spelled = {row.names.front(), choice.value, "_test0"};
            for (const auto& [name, value] : choice.implies) spelled.insert(spelled.begin(), {name, value});
            ConversionSettings given;
            ASSERT_TRUE(parse(spelled, given).accepted);
            EXPECT_EQ(alone.timing, given.timing);
            EXPECT_EQ(alone.layout.fields, given.layout.fields);
            EXPECT_EQ(alone.layout.colour_depth, given.layout.colour_depth);
            ConversionSettings defaults;
            EXPECT_NE(alone.timing, defaults.timing) << "the choice sets the timing itself";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2) << "the two Spectrum 512 formats";
    const nlohmann::json schema = nlohmann::json::parse(options_json());
    for (const nlohmann::json& option : schema["options"]) {
        if (option["name"] != "--format") continue;
        EXPECT_EQ(option["choices"][1]["implies"], (nlohmann::json{{"--timing", "spectrum"}, {"-f", "1"}, {"-cd", "st"}}));
        EXPECT_FALSE(option["choices"][0].contains("implies"));
    }
}

TEST(OptionTable, TheProgramPrintsTheSchemaAndStops) {
    test::TempDir dir;
    const test::RunResult run = test::run_tsl5({"--options-json"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, options_json() + "\n");
}

}  // namespace
}  // namespace tsl
