// The studio's server in this process on a free port, called as the page
// calls it: conversions give the bytes of the command line they show, the
// views are what tslview shows, and every request it cannot take gets a
// JSON error while it stays up.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <httplib.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tsl5_options.h"
#include "base/allocation.h"
#include "source/image_io.h"
#include "studio/client_connection.h"
#include "studio/studio_conversion.h"
#include "studio/studio_request.h"
#include "studio/studio_server.h"
#include "support/emulator.h"
#include "support/test_support.h"

namespace tsl::test {
namespace {

// Runs the studio's server inside the test process and talks to it over real HTTP. Set-up starts
// one server on its own thread for a whole suite, the tests send it forms through short-lived
// clients, and tear-down stops it; suites derived from this fixture get a server of their own the
// same way. A successful conversion answers with JSON and binary parts in one body, which
// parts_of() takes apart, while errors are plain JSON for json_of(). Server and thread are static,
// so what one test leaves in the server is there for the next test of its suite.
class StudioServerTest : public testing::Test {
public:
    // Public, unlike the clients below, because free functions outside the fixture open
    // connections of their own. The pointer behind it is valid only between set-up and tear-down
    // of a suite.
    static int port() { return server_->port(); }
    static const std::string& secret() { return server_->secret(); }

protected:
    // Runs once for each suite, so StudioCommandLine, StudioBadRequest and StudioCalls each start
    // a server again and overwrite the two static pointers.
    static void SetUpTestSuite() {
        image_io();
        server_ = new studio::StudioServer();
        // Port 0 lets the system choose a free port, so test runs side by side do not collide; the
        // clients ask port() for the one chosen. Binding comes before the thread starts, so the
        // port is known by the time a client needs it.
        ASSERT_TRUE(server_->bind("127.0.0.1", 0));
        thread_ = new std::thread([] { server_->serve(); });
        while (!client().Get("/")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The order matters: stop() makes serve() return, without which join() would wait for ever; a
    // thread must be joined before it is deleted, or its destructor ends the process; and the
    // server goes last because the thread runs inside it.
    static void TearDownTestSuite() {
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
    }
    // A client as the studio's own page is: it carries the server's secret.
    static httplib::Client client() {
        httplib::Client client = stranger();
        // Default headers go with every request of this client, so a test that uses it passes the
        // secret check and can look at something else.
        client.set_default_headers({{"X-Studio-Secret", server_->secret()}});
        return client;
    }
    // A client without the secret, for tests of what a caller gets when it does not come from the
    // studio's page.
    static httplib::Client stranger() {
        httplib::Client client("127.0.0.1", server_->port());
        // In seconds. Conversions are answered when they are done, so the wait has to cover a slow
        // one.
        client.set_read_timeout(120);
        return client;
    }
    // Never throws: no answer gives null, and a body that is not JSON gives the parser's discarded
    // value, since its exceptions are turned off. Neither is an object, which is what callers can
    // test for.
    static nlohmann::json json_of(const httplib::Result& result) {
        if (!result) return {};
        return nlohmann::json::parse(result->body, nullptr, false);
    }
    // A reply with parts: its JSON and each part's bytes by name.
    struct PartsReply {
        nlohmann::json json;
        std::map<std::string, std::vector<uint8_t>> parts;
    };
    // The body is a four-byte length, that many bytes of JSON, then the parts end to end in the
    // order of the JSON's "parts" list, which gives each one's name and size. A body that does not
    // fit this layout comes back as an empty reply. So does a plain JSON error: its first
    // characters {"er read as a length of about two thousand million, far more than the body
    // holds.
    static PartsReply parts_of(const httplib::Result& result) {
        PartsReply reply;
        // The conditional yields a temporary copy in both cases; binding it to a const reference
        // keeps it alive to the end of the function.
        const std::string& body = result ? result->body : std::string();
        if (body.size() < 4) return reply;
        size_t length = 0;
        // Big-endian, the highest byte first: 00 00 01 2C gives 0, 0, 1, then 1 * 256 + 44 = 300.
        // The cast to unsigned keeps bytes from 80 hex up from being sign-extended into the
        // length.
        for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<uint8_t>(body[static_cast<size_t>(i)]);
        if (4 + length > body.size()) return reply;
        reply.json = nlohmann::json::parse(body.substr(4, length), nullptr, false);
        // With a JSON of 300 bytes the first part begins at 304, and each part moves this on by
        // its size.
        size_t at = 4 + length;
        for (const nlohmann::json& part : reply.json["parts"]) {
            const size_t bytes = part["bytes"];
            // Checked before the copy, as iterators past the end of the body would be undefined
            // behaviour. The whole reply is given up, not just this part.
            if (at + bytes > body.size()) return {};
            reply.parts[part["name"]] = std::vector<uint8_t>(body.begin() + static_cast<std::ptrdiff_t>(at),
                                                             body.begin() + static_cast<std::ptrdiff_t>(at + bytes));
            at += bytes;
        }
        // Bytes left over mean that the list and the body disagree, so such a reply counts as
        // unreadable too.
        if (at != body.size()) return {};
        return reply;
    }
    // Posts a form with the secret. The callers choose the fields, so a form without a page or a
    // sequence can be sent as well.
    static httplib::Result convert(const httplib::MultipartFormDataItems& items) {
        return client().Post("/api/convert", items);
    }

    static studio::StudioServer* server_;
    static std::thread* thread_;
};

studio::StudioServer* StudioServerTest::server_ = nullptr;
std::thread* StudioServerTest::thread_ = nullptr;

// The words of a command line.
std::vector<std::string> words_of(const std::string& line) {
    // Splits at white space and knows nothing of quotes, so it suits commands whose file names
    // need none. The test with a blank in the picture's name gives its command to a real shell
    // instead.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<uint8_t> png_rgb(const std::vector<uint8_t>& png, int& width, int& height, const TempDir& dir) {
    const auto path = dir / "view.png";
    // The reader takes a path, so the bytes go through a file in the caller's folder. The stream
    // is a temporary that is flushed and closed at the end of this statement, before the next one
    // reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return read_rgb_png(path, width, height);
}

TEST_F(StudioServerTest, ServesThePageAndTheMachinesProgram) {
    const auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>tslstudio</title>"), std::string::npos);
    const auto script = client().Get("/studio.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    const auto program = client().Get("/TSLSHOW.TOS");
    ASSERT_TRUE(program);
    const std::vector<uint8_t> bytes(program->body.begin(), program->body.end());
    // The program is served byte for byte as the file on disk, not through any text conversion.
    EXPECT_EQ(bytes, read_bytes(TSLSHOW_PROGRAM));
    size_t page_bytes = 0;
    for (const char* name : {"/", "/studio.js", "/studio.css"}) page_bytes += client().Get(name)->body.size();
    // The page, its script and its style sheet together must stay below 307200 bytes.
    EXPECT_LT(page_bytes, 300u * 1024);
    // the option table the page builds its controls from
    const auto options = client().Get("/api/options");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->get_header_value("Content-Type"), "application/json");
    // Compared as text with what the program's own table gives, so the page cannot be served a
    // list that differs from the options the command line knows.
    EXPECT_EQ(options->body, options_json());
}

// One conversion to compare with the command line tools. The settings are JSON text, sent as the
// form's field unchanged.
struct CommandCase {
    const char* name;
    std::string settings;
    bool upload;  // coffee.jpg, else the test card
};

class StudioCommandLine : public StudioServerTest, public testing::WithParamInterface<CommandCase> {};

// Converts through the server, then runs the command line from the reply in an empty folder and
// compares the results: first the file byte for byte, then the picture of it, then the figures
// measured afterwards.
TEST_P(StudioCommandLine, TheFileIsTheOneTsl5WritesWithTheCommandShown) {
    // Page and sequence together name this conversion; the requests for figures further down refer
    // to it by the same pair.
    httplib::MultipartFormDataItems items = {
        {"settings", GetParam().settings, "", ""}, {"page", "command-page", "", ""}, {"sequence", "7", "", ""}};
    if (GetParam().upload) {
        const std::vector<uint8_t> picture = read_bytes(data_file("coffee.jpg"));
        items.push_back({"picture", std::string(picture.begin(), picture.end()), "coffee.jpg", "image/jpeg"});
    } else {
        items.push_back({"card", "_test2", "", ""});
    }
    const auto result = convert(items);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body.substr(0, 300);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
    const PartsReply converted = parts_of(result);
    const nlohmann::json& reply = converted.json;

    TempDir dir;
    // The command names the picture without a folder, so it has to lie where the command runs. A
    // test card needs no file.
    if (GetParam().upload) std::filesystem::copy_file(data_file("coffee.jpg"), dir / "coffee.jpg");
    std::vector<std::string> words = words_of(reply["command"].get<std::string>());
    ASSERT_EQ(words.front(), "tsl5");
    // run_tsl5() is given the arguments alone, so the program's name is checked and taken off
    // before -q is put in front.
    words.erase(words.begin());
    words.insert(words.begin(), "-q");
    const RunResult run = run_tsl5(words, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string file_name = reply["file_name"];
    EXPECT_EQ(converted.parts.at("file"), read_bytes(dir / file_name));

    // the eye's view is tslview's picture of that file
    std::vector<std::string> view = {"-q", file_name};
    // The viewer has to be told of the ST, as the conversion was. The quotes belong to the search,
    // so just the value "st" matches; of the cases here that is the depth card, whose arguments
    // become -cd st -q and the file.
    if (GetParam().settings.find("\"st\"") != std::string::npos) view.insert(view.begin(), {"-cd", "st"});
    ASSERT_EQ(run_tslview(view, dir.path()).status, 0);
    int width = 0, height = 0, view_width = 0, view_height = 0;
    // Takes off the four characters of the extension: coffee.TSL becomes coffee.png, the name
    // under which the viewer leaves its picture beside the file.
    const std::string png_name = file_name.substr(0, file_name.size() - 4) + ".png";
    const std::vector<uint8_t> expected = read_rgb_png(dir / png_name, width, height);
    // Compares decoded pixels and not PNG bytes, so the two may be compressed differently and
    // still agree.
    EXPECT_EQ(png_rgb(converted.parts.at("eye"), view_width, view_height, dir), expected);

    // the figures follow, for this conversion of this page; a photograph
    // converted as it is scores as tslview --compare scores it
    const auto figures = client().Post("/api/figures", httplib::MultipartFormDataItems{
                                                           {"page", "command-page", "", ""}, {"sequence", "7", "", ""}});
    ASSERT_TRUE(figures);
    ASSERT_EQ(figures->status, 200) << figures->body;
    const PartsReply figures_reply = parts_of(figures);
    const nlohmann::json measured = figures_reply.json["figures"];
    EXPECT_NE(figures_reply.parts.count("scielab_map"), 0u);
    EXPECT_GT(measured["scielab"].get<double>(), 0.0);
    // Flicker comes from two fields alternating, so the figure is there exactly when the
    // conversion made two and is left out for one.
    EXPECT_EQ(measured.contains("flicker"), reply["fields"] == 2);
    // Holds for the first case alone. The flicker figure is read without a check below, which
    // needs the default conversion to have two fields.
    if (GetParam().settings == "{}") {
        const RunResult compare = run_tslview({"--compare", "coffee.jpg", file_name}, dir.path());
        char expected_figures[200];
        // Rounds the server's figures as the viewer prints them, so 3.14159 would be looked for as
        // "scielab 3.1416". The three lines must stand together and in this order in its output.
        std::snprintf(expected_figures, sizeof expected_figures, "scielab %.4f\nspeckle %.2f\nflicker %.4f\n",
                      measured["scielab"].get<double>(), measured["speckle"].get<double>(),
                      measured["flicker"].get<double>());
        EXPECT_NE(compare.out.find(expected_figures), std::string::npos) << compare.out;
    }
    // Sequence 6 is not the conversion that was kept for this page, which is 7. Figures of another
    // conversion must not be passed off as the ones asked for.
    const auto stale = client().Post("/api/figures", httplib::MultipartFormDataItems{
                                                         {"page", "command-page", "", ""}, {"sequence", "6", "", ""}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 404);
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
const CommandCase command_cases[] = {
    {"defaults_of_a_photograph", "{}", true},
    {"method_7_one_field_filled", R"({"-m": "7", "-f": "1", "--fit": "fill", "--brightness": "-0.1"})", true},
    {"st_depth_card", R"({"-cd": "st", "-dl": "-0.5", "-dt": "2"})", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StudioCommandLine, testing::ValuesIn(command_cases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// One request the server must refuse. The function gets a client that carries the secret, so the
// refusal is about the request itself.
struct BadRequest {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
    // Just the start is compared, as some messages go on with details. An empty string matches any
    // message, so that row checks the status and that there is an error.
    const char* error;  // the start of the message
};

// The shortest valid conversion, with a test card and no upload. It gives no page and no sequence,
// so such requests do not supersede one another.
httplib::Result card_with(httplib::Client& client, const std::string& settings) {
    return client.Post("/api/convert", httplib::MultipartFormDataItems{{"card", "_test1", "", ""},
                                                                       {"settings", settings, "", ""}});
}

// In this table 400 is for a request or setting that is wrong in itself, 422 for contents that
// cannot be used, 404 for an unknown path and 413 for size. The huge number appears twice because
// the two take different ways: bare, it exceeds 64 bits and the JSON parser makes it a
// floating-point value, which is refused as a value; as text it passes that check and is refused
// as a method.
const BadRequest bad_requests[] = {
    {"json_instead_of_a_form", [](httplib::Client& c) { return c.Post("/api/convert", "{}", "application/json"); }, 400,
     "a conversion request is a multipart form"},
    {"cut_multipart",
     [](httplib::Client& c) {
         // The header promises parts divided by xyz, but the body breaks off inside the first one
         // and the closing --xyz-- never comes.
         return c.Post("/api/convert", "--xyz\r\nContent-Disposition: form-data; name=\"card\"\r\n\r\n_te",
                       "multipart/form-data; boundary=xyz");
     },
     400, "the request cannot be taken"},
    {"text_file_as_picture",
     [](httplib::Client& c) {
         // Neither the name nor the contents are those of an image; the message is the converter's
         // own, passed on to the page.
         return c.Post("/api/convert", httplib::MultipartFormDataItems{{"picture", "hello, world\n", "notes.txt", "text/plain"},
                                                                       {"settings", "{}", "", ""}});
     },
     422, "error - unknown source image file extension!"},
    {"disk_without_pictures",
     [](httplib::Client& c) { return c.Post("/api/disk", httplib::MultipartFormDataItems{{"seconds", "5", "", ""}}); },
     400, "no pictures for the disk"},
    {"disk_of_a_file_tslshow_cannot_show",
     [](httplib::Client& c) {
         return c.Post("/api/disk", httplib::MultipartFormDataItems{{"picture", "not a picture", "notes.TSL", ""}});
     },
     422, "notes.TSL: TSLSHOW cannot show it: "},
    {"disk_seconds_out_of_range",
     [](httplib::Client& c) {
         // One above the highest value allowed. The picture is no picture either, so the row also
         // fixes the order: the seconds are judged before the contents, which would give 422.
         return c.Post("/api/disk", httplib::MultipartFormDataItems{{"picture", "x", "a.TSL", ""},
                                                                    {"seconds", "3601", "", ""}});
     },
     400, "the seconds are a number from 0 to 3600"},
    {"settings_that_cannot_go_together", [](httplib::Client& c) { return card_with(c, R"({"-fm": "1"})"); }, 400,
     "error - 'shared bitmap' field mode requires fields==1 for colour reduction"},
    {"unknown_option", [](httplib::Client& c) { return card_with(c, R"({"-o": "x.TSL"})"); }, 400,
     "the page may not give the option -o"},
    {"file_naming_option", [](httplib::Client& c) { return card_with(c, R"({"-pct": "/etc/passwd"})"); }, 400,
     "the page may not give the option -pct"},
    {"out_of_range", [](httplib::Client& c) { return card_with(c, R"({"-m": "8"})"); }, 400, "error - invalid method: 8"},
    {"storage_without_a_picture_to_show", [](httplib::Client& c) { return card_with(c, R"({"-s": "4"})"); }, 400,
     "the studio cannot show -s 4; tsl5 writes it"},
    {"verbose_is_for_the_console", [](httplib::Client& c) { return card_with(c, R"({"-v": true})"); }, 400,
     "the page may not give the option -v"},
    {"huge_number", [](httplib::Client& c) { return card_with(c, R"({"-m": 99999999999999999999})"); }, 400,
     "the value of -m is not a plain number or word"},
    {"huge_number_as_text", [](httplib::Client& c) { return card_with(c, R"({"-m": "99999999999999999999"})"); }, 400,
     "error - invalid method: 99999999999999999999"},
    {"value_with_a_path", [](httplib::Client& c) { return card_with(c, R"({"--crop": "../../x"})"); }, 400,
     "the value of --crop is not a plain number or word"},
    {"settings_not_json", [](httplib::Client& c) { return card_with(c, "{-m: 7"); }, 400, "the settings are not JSON"},
    {"settings_not_an_object", [](httplib::Client& c) { return card_with(c, "[1, 2]"); }, 400,
     "the settings must be a JSON object"},
    {"unknown_card",
     [](httplib::Client& c) {
         // The card's name has to be one the studio knows; a path in its place is refused and not
         // opened.
         return c.Post("/api/convert", httplib::MultipartFormDataItems{{"card", "/etc/passwd", "", ""}});
     },
     400, "no test card"},
    {"nothing_to_convert",
     [](httplib::Client& c) {
         return c.Post("/api/convert", httplib::MultipartFormDataItems{{"settings", "{}", "", ""}});
     },
     400, "no picture and no test card"},
    {"sequence_not_a_number",
     [](httplib::Client& c) {
         // A minus sign has to be refused outright, since a parser for unsigned numbers could turn
         // -1 into a huge sequence that supersedes all later ones.
         return c.Post("/api/convert",
                       httplib::MultipartFormDataItems{{"card", "_test1", "", ""}, {"sequence", "-1", "", ""}});
     },
     400, "the sequence is not a number"},
    {"unknown_page", [](httplib::Client& c) { return c.Get("/secret.txt"); }, 404, "no such page or call"},
    {"unknown_call", [](httplib::Client& c) { return c.Post("/api/delete", "", "text/plain"); }, 404,
     "no such page or call"},
    {"rom_of_no_picture", [](httplib::Client& c) { return c.Post("/api/rom", "not a picture", "application/octet-stream"); },
     422, ""},
    {"larger_than_64_mb",
     [](httplib::Client& c) {
         // One byte over the limit. The type is not a multipart form, which would give 400, so the
         // answer 413 shows that the size is judged first.
         return c.Post("/api/convert", std::string(studio::max_request_bytes + 1, 'x'), "application/octet-stream");
     },
     413, "the request is larger than 64 MB"},
};

// All rows share this suite's server, so each one also runs after whatever the rows before it did
// to the server.
class StudioBadRequest : public StudioServerTest, public testing::WithParamInterface<BadRequest> {};

TEST_P(StudioBadRequest, GetsAJsonErrorAndTheServerStaysUp) {
    httplib::Client c = client();
    const auto result = GetParam().send(c);
    ASSERT_TRUE(result) << "no answer";
    EXPECT_EQ(result->status, GetParam().status) << result->body.substr(0, 300);
    const nlohmann::json reply = json_of(result);
    // Stops here for a missing or unreadable answer, before the next line looks up a member that
    // would not exist.
    ASSERT_TRUE(reply.is_object() && reply.contains("error")) << result->body.substr(0, 300);
    // rfind with position 0 can match at the very start and nowhere else, so this reads "begins
    // with": it returns 0 for a match and npos otherwise.
    EXPECT_EQ(reply["error"].get<std::string>().rfind(GetParam().error, 0), 0u) << reply["error"];
    // The same client asks again, so a server that had died or hung over the bad request shows up
    // in the row that caused it.
    const auto still_up = card_with(c, "{}");
    ASSERT_TRUE(still_up);
    EXPECT_EQ(still_up->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Cases, StudioBadRequest, testing::ValuesIn(bad_requests),
                         [](const testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

// Only the bin balancer (methods 3 and 6) asks for these.
bool refuse_bins(const char* buffer) { return std::strcmp(buffer, "colour reduction bins") == 0; }

// Method 3 needs the refused buffer and method 7 does not, so the two run at the same time and
// just the first may fail. The refusal applies to the whole process, which reaches the server
// because it runs in this one.
TEST_F(StudioServerTest, AFailedAllocationFailsThatConversionAloneAndTheServerGoesOn) {
    set_allocation_refusal(refuse_bins);
    int beside_status = 0;
    std::thread other([&] {
        httplib::Client c = client();
        const auto beside = card_with(c, R"({"-m": "7"})");
        // -1 stands for no answer at all, apart from any HTTP status. It is read after the join,
        // so the threads do not race for it.
        beside_status = beside ? beside->status : -1;
    });
    httplib::Client c = client();
    const auto refused = card_with(c, R"({"-m": "3"})");
    other.join();
    // Taken back only once both requests are done, and before the first ASSERT, which returns from
    // the test when it fails and would otherwise leave the refusal on for later tests.
    set_allocation_refusal(nullptr);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(json_of(refused)["error"], "error - could not allocate memory for colour reduction bins!");
    EXPECT_EQ(beside_status, 200);
    // The very request that failed now succeeds, so the failure left nothing behind that spoils a
    // later conversion.
    const auto afterwards = card_with(c, R"({"-m": "3"})");
    ASSERT_TRUE(afterwards);
    EXPECT_EQ(afterwards->status, 200);
}

// Every request here goes to the loopback address with the right secret; just the Host header
// differs, so the 403 can come from nothing else.
TEST_F(StudioServerTest, AnswersOnlyRequestsNamingItsAddress) {
    const std::string port = std::to_string(server_->port());
    // A foreign name with the right port, the right address with a wrong port and with none, and a
    // name that merely begins with localhost. The last would pass if the check compared just the
    // start.
    for (const std::string& host : std::vector<std::string>{"evil.example:" + port, "127.0.0.1:1", "127.0.0.1",
                                                             "localhost.evil.example:" + port}) {
        const auto result = client().Get("/", httplib::Headers{{"Host", host}});
        ASSERT_TRUE(result) << host;
        EXPECT_EQ(result->status, 403) << host;
        EXPECT_EQ(json_of(result)["error"], "this server answers requests for 127.0.0.1:" + port + " only") << host;
    }
    const auto local = client().Get("/", httplib::Headers{{"Host", "localhost:" + port}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, 200);
}

// A slow conversion (method 5, deep) of `page` on a thread of its own; its
// answer lands in `status` and `body`.
std::thread slow_conversion(const std::string& page, const std::string& sequence, int& status, std::string& body) {
    // The strings are copied because the caller's temporaries are gone before the thread is done.
    // Status and body are references, so the caller must keep them alive, and must not read them,
    // until it has joined the thread.
    return std::thread([page, sequence, &status, &body] {
        // Builds its own client from the fixture's public port and secret, since client() is
        // protected and this is a free function.
        httplib::Client client("127.0.0.1", StudioServerTest::port());
        client.set_read_timeout(120);
        client.set_default_headers({{"X-Studio-Secret", StudioServerTest::secret()}});
        const auto result = client.Post("/api/convert", httplib::MultipartFormDataItems{
                                                            {"card", "_test2", "", ""},
                                                            {"settings", R"({"-m": "5", "-nnd": "16"})", "", ""},
                                                            {"page", page, "", ""},
                                                            {"sequence", sequence, "", ""}});
        // The comma puts both assignments under the if. Without an answer the status keeps the
        // caller's 0, which no test takes for a reply.
        if (result) status = result->status, body = result->body;
    });
}

TEST_F(StudioServerTest, ANewerRequestOfThePageSupersedesAnOlderOne) {
    // a slow conversion, then a quick one of the same page
    int slow_status = 0;
    std::string slow_body;
    std::thread first = slow_conversion("page-1", "1", slow_status, slow_body);
    // Gives the slow request time to reach the server and begin, so that the quick one finds it
    // running. The slow one must still be at work after this pause for the test to mean anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The same page with a higher sequence, 2 after 1, is what makes this request the newer one.
    const auto quick = convert({{"card", "_test1", "", ""}, {"settings", "{}", "", ""}, {"page", "page-1", "", ""},
                                {"sequence", "2", "", ""}});
    // Joined before the checks: the slow answer may be read from here on, and a failing ASSERT
    // would otherwise destroy a running thread and end the process.
    first.join();
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->status, 200);
    EXPECT_EQ(slow_status, 409);
    EXPECT_EQ(nlohmann::json::parse(slow_body, nullptr, false)["error"], "superseded by a newer request");
}

TEST_F(StudioServerTest, ASlowConversionSaysHowFarItIsAndStopsWhenCancelled) {
    int status = 0;
    std::string body;
    std::thread slow = slow_conversion("page-2", "3", status, body);
    // Progress and cancelling both find the conversion by this pair, which has to equal what the
    // slow request sent.
    const httplib::MultipartFormDataItems which = {{"page", "page-2", "", ""}, {"sequence", "3", "", ""}};
    double progress = 0;
    // Asks every 50 ms for up to 30 seconds and stops at the first progress above zero. Until then
    // 0 is a normal answer, as the conversion may not have got anywhere yet.
    for (int tries = 0; tries < 600 && progress == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto reply = client().Post("/api/progress", which);
        ASSERT_TRUE(reply);
        progress = json_of(reply)["progress"].get<double>();
    }
    EXPECT_GT(progress, 0.0);
    EXPECT_LT(progress, 0.5);  // the first of two fields, a few iterations in
    // The cancel call itself succeeds with 200. The conversion it stops answers on its own
    // connection with the same 409 and message as one that was superseded.
    const auto cancelled = client().Post("/api/cancel", which);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 200);
    slow.join();
    EXPECT_EQ(status, 409);
    EXPECT_EQ(nlohmann::json::parse(body, nullptr, false)["error"], "superseded by a newer request");
}

// A picture sent once converts again and again by its id, and once the
// studio has dropped it the page is told to send it again.
TEST_F(StudioServerTest, APictureSentOnceConvertsByItsId) {
    const std::vector<uint8_t> picture = read_bytes(data_file("coffee.jpg"));
    // Only stores the picture. The reply's id replaces the upload in the conversions that follow.
    const auto sent = client().Post(
        "/api/picture", httplib::MultipartFormDataItems{
                            {"picture", std::string(picture.begin(), picture.end()), "My holiday.jpg", "image/jpeg"}});
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200) << sent->body;
    const std::string id = json_of(sent)["picture"];
    TempDir dir;
    // The shell command below names the original with its blank, so a copy has to lie under
    // exactly that name.
    std::filesystem::copy_file(data_file("coffee.jpg"), dir / "My holiday.jpg");
    // Two conversions with different settings from one upload; the reply names the same id each
    // time, so using it does not spend it.
    for (const char* settings : {R"({"-m": "0"})", R"({"-m": "1"})"}) {
        const auto converted = convert({{"picture_id", id, "", ""}, {"settings", settings, "", ""}});
        ASSERT_TRUE(converted);
        ASSERT_EQ(converted->status, 200) << converted->body.substr(0, 200);
        const PartsReply reply = parts_of(converted);
        EXPECT_EQ(reply.json["picture"], id);
        // an 8.3 name for the disk, and the command line the shell takes as it is
        EXPECT_EQ(reply.json["file_name"], "My_holid.TSL");
        const std::string command = reply.json["command"];
        ASSERT_TRUE(command.ends_with(" -o My_holid.TSL 'My holiday.jpg'")) << command;
        // substr(4) cuts off "tsl5" and keeps the blank after it, so the path of the built program
        // can go in front. Going through sh tests the quoting for real: unquoted, the name would
        // arrive as two arguments.
        const RunResult run = run_command("sh", {"-c", TSL5_BINARY + command.substr(4) + " -q"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(read_bytes(dir / "My_holid.TSL"), reply.parts.at("file"));
    }
    // An id the studio does not hold gets 410 and not a general error, so the page can tell that
    // sending the picture again will help.
    const auto gone = convert({{"picture_id", "0123456789abcdef", "", ""}, {"settings", "{}", "", ""}});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 410);
    EXPECT_EQ(json_of(gone)["error"], "the studio no longer keeps the picture: send it again");
}

// A JPEG cut short reads in part: it converts, and the reply says what the
// image library said of it.
TEST_F(StudioServerTest, APictureReadInPartConvertsWithAWarning) {
    std::vector<uint8_t> picture = read_bytes(data_file("coffee.jpg"));
    // Half the file keeps the header and the first rows, enough for the decoder to give a picture
    // and complain about the end.
    picture.resize(picture.size() / 2);
    const auto converted = convert({{"picture", std::string(picture.begin(), picture.end()), "cut.jpg", "image/jpeg"},
                                    {"settings", R"({"-m": "0"})", "", ""}});
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->status, 200) << converted->body.substr(0, 200);
    const PartsReply first = parts_of(converted);
    EXPECT_EQ(first.json["warning"], "JPEG: Premature end of JPEG file");
    // again with other settings, from the picture decoded the first time: the same word
    const auto again = convert({{"picture_id", first.json["picture"], "", ""}, {"settings", R"({"-m": "2"})", "", ""}});
    EXPECT_EQ(parts_of(again).json["warning"], "JPEG: Premature end of JPEG file");
    // A picture without trouble has an empty warning and not the one from the conversions before
    // it: the word belongs to the picture and not to the server.
    const auto whole = convert({{"card", "_test1", "", ""}, {"settings", R"({"-m": "0"})", "", ""}});
    EXPECT_EQ(parts_of(whole).json["warning"], "");
}

TEST(StudioNames, AreQuotedForTheShellAndShortenedForTheDisk) {
    // A quote inside a quoted name closes the quotes, adds an escaped quote and opens them again.
    // A leading dash gets ./ so that no program takes the name for an option. For the disk, "it's
    // $HOME" turns its odd characters into underscores, giving it_s__HOME, and is cut to eight:
    // it_s__HO. An empty name becomes PICTURE, as a file needs one.
    const std::vector<std::array<std::string, 3>> cases = {
        // the picture's name, as the shell takes it, the picture file's name
        {"coffee.jpg", "coffee.jpg", "coffee.TSL"},
        {"My holiday.jpg", "'My holiday.jpg'", "My_holid.TSL"},
        {"it's $HOME.png", "'it'\\''s $HOME.png'", "it_s__HO.TSL"},
        {"-rf.png", "./-rf.png", "-rf.TSL"},
        {"line\nbreak.png", "line_break.png", "line_bre.TSL"},
        {"astronaut-pal8.png", "astronaut-pal8.png", "astronau.TSL"},
        {"été.png", "'été.png'", "__t__.TSL"},  // each byte of a UTF-8 letter a _
        {"", "''", "PICTURE.TSL"},
    };
    for (const auto& [name, quoted, file] : cases) {
        EXPECT_EQ(studio::shell_quoted(name), quoted) << name;
        EXPECT_EQ(studio::short_file_name(name), file) << name;
    }
}

TEST(StudioKeptPictures, AreBoundedAndTheLeastLatelyUsedGoFirst) {
    TempDir dir;
    studio::KeptPictures kept(dir.path());
    std::string error;
    // keep() returns the picture's id, or an empty string with the reason in error.
    const std::string first = kept.keep({1, 2, 3}, "first.png", error);
    const std::string second = kept.keep({4, 5, 6}, "second.png", error);
    ASSERT_FALSE(first.empty() || second.empty()) << error;
    EXPECT_NE(kept.find(first), nullptr);  // used now: the second is the least lately used
    // Adds one picture less than the bound to the two already there, which makes one too many, so
    // exactly one has to go. By age alone that would be the first; its use just above makes it the
    // second.
    for (size_t more = 2; more < studio::max_kept_pictures + 1; ++more) kept.keep({7}, "more.png", error);
    EXPECT_NE(kept.find(first), nullptr);
    EXPECT_EQ(kept.find(second), nullptr);
    size_t files = 0;
    // Counts the files on disk, since forgetting a picture without removing its file would let the
    // folder grow without bound.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, studio::max_kept_pictures) << "a dropped picture's file is removed";
    // A conversion still holding a dropped picture keeps its file until it lets go.
    const auto held = kept.find(first);
    // As many new pictures as the bound push out all the old ones, the held one included. find()
    // no longer gives it, yet its file stays for the holder.
    for (size_t more = 0; more < studio::max_kept_pictures; ++more) kept.keep({8}, "later.png", error);
    EXPECT_EQ(kept.find(first), nullptr);
    EXPECT_TRUE(std::filesystem::exists(held->path));
    const std::string refused = kept.keep({9}, "refused.png", error);
    // Copies just the path and lets go of the picture at the end of the statement. Keeping the
    // picture itself in a variable would keep its file too, and the last check would fail.
    const auto refused_path = kept.find(refused)->path;
    kept.drop(refused);
    EXPECT_EQ(kept.find(refused), nullptr);
    EXPECT_FALSE(std::filesystem::exists(refused_path));
}

// Sends a converted file back to the server as a raw body and compares the image with what tslrom
// makes of the same bytes.
TEST_F(StudioServerTest, MakesTheRomImageTslromMakes) {
    const auto converted = convert({{"card", "_test1", "", ""}, {"settings", R"({"-f": "1"})", "", ""}});
    ASSERT_TRUE(converted);
    const std::vector<uint8_t> file = parts_of(converted).parts["file"];
    const auto rom = client().Post("/api/rom", std::string(file.begin(), file.end()), "application/octet-stream");
    ASSERT_TRUE(rom);
    ASSERT_EQ(rom->status, 200);
    TempDir dir;
    // The stream is closed at the end of the statement, so the whole file is on disk before tslrom
    // opens it.
    std::ofstream(dir / "card.TSL", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                            static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(run_tslrom({"-q", "card.TSL"}, dir.path()).status, 0);
    const std::vector<uint8_t> image(rom->body.begin(), rom->body.end());
    EXPECT_EQ(image, read_bytes(dir / "card.img"));
}

TEST_F(StudioServerTest, RefusesAPictureOfTooManyPixels) {
    // 10000 x 7000 one-bit pixels: a small file, 70 megapixels
    TempDir dir;
    // At one bit a pixel the 70 million pixels take under 9 MB even before compression. The upload
    // is therefore far below the 64 MB limit for requests, and the 413 comes from the pixel count,
    // as the message shows.
    Bitmap huge(FreeImage_Allocate(10000, 7000, 1));
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, huge.get(), (dir / "huge.png").c_str(), 0));
    const std::vector<uint8_t> png = read_bytes(dir / "huge.png");
    const auto result = convert({{"picture", std::string(png.begin(), png.end()), "huge.png", "image/png"},
                                 {"settings", "{}", "", ""}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(json_of(result)["error"], "the picture is 10000 x 7000 (70 megapixels); the studio takes at most 64");
}

TEST_F(StudioServerTest, ThePageCarriesTheSecretAndNoOtherSiteMayFrameIt) {
    // Asked without the secret on purpose: the page is what brings the secret to the browser, so
    // it has to be served to a caller that does not have it yet.
    const auto page = stranger().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(server_->secret().size(), 32u);
    EXPECT_NE(page->body.find("<meta name=\"studio-secret\" content=\"" + server_->secret() + "\">"), std::string::npos);
    // Two headers for one rule, the second for browsers that do not know frame-ancestors. The
    // API's replies carry X-Frame-Options too, as checked below.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
    const auto call = client().Get("/api/options");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->get_header_value("X-Frame-Options"), "DENY");
}

struct CallCase {
    const char* name;
    // The values SECRET and OWN are exchanged in the test for the running server's secret and
    // origin, which do not exist yet when the table is built.
    httplib::Headers headers;  // besides the Host
    int status;
    const char* error;  // empty: answered
};

class StudioCalls : public StudioServerTest, public testing::WithParamInterface<CallCase> {};

// A call is answered only with the secret, and never when the browser says
// it comes from a page of another origin.
TEST_P(StudioCalls, AreAnsweredOnlyForTheStudiosOwnPage) {
    httplib::Headers headers = GetParam().headers;
    const std::string own = "http://127.0.0.1:" + std::to_string(port());
    // The value is a reference into the test's own copy of the headers, so the exchange reaches
    // the request and leaves the parameter as it was.
    for (auto& [name, value] : headers) {
        if (value == "SECRET") value = server_->secret();
        if (value == "OWN") value = own;
    }
    // Sent by a stranger, so the secret is there only if the case lists it.
    const auto converted = stranger().Post("/api/convert", headers, httplib::MultipartFormDataItems{
        {"card", "_test0", "", ""}, {"settings", R"({"-m": "0"})", "", ""}});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->status, GetParam().status);
    if (*GetParam().error != '\0') {
        EXPECT_EQ(json_of(converted)["error"], GetParam().error);
    }
}

// The wrong secret has the right length, so its contents must be compared. Same-site is refused
// like cross-site, because a page on another port of the same host counts as the same site. A
// caller that sends neither Origin nor Sec-Fetch-Site is judged by the secret alone, as command
// line tools send neither.
INSTANTIATE_TEST_SUITE_P(
    Callers, StudioCalls,
    testing::Values(
        CallCase{"no_secret", {}, 403, "the request does not carry the studio page's secret"},
        CallCase{"a_wrong_secret", {{"X-Studio-Secret", "0123456789abcdef0123456789abcdef"}}, 403,
                 "the request does not carry the studio page's secret"},
        CallCase{"another_origin", {{"X-Studio-Secret", "SECRET"}, {"Origin", "http://example.com"}}, 403,
                 "another web page may not use the studio"},
        CallCase{"another_port", {{"X-Studio-Secret", "SECRET"}, {"Origin", "http://127.0.0.1:1"}}, 403,
                 "another web page may not use the studio"},
        CallCase{"a_cross_site_fetch", {{"X-Studio-Secret", "SECRET"}, {"Sec-Fetch-Site", "cross-site"}}, 403,
                 "another web page may not use the studio"},
        CallCase{"a_same_site_fetch", {{"X-Studio-Secret", "SECRET"}, {"Sec-Fetch-Site", "same-site"}}, 403,
                 "another web page may not use the studio"},
        CallCase{"the_page_itself", {{"X-Studio-Secret", "SECRET"}, {"Origin", "OWN"}, {"Sec-Fetch-Site", "same-origin"}},
                 200, ""},
        CallCase{"a_tool_without_fetch_metadata", {{"X-Studio-Secret", "SECRET"}}, 200, ""}),
    [](const testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

// A connection to the server on the loopback, or -1.
int connect_to_studio() {
    // A bare socket, because the tests below send requests that an HTTP client would not:
    // unfinished ones, and headers in single bytes. The caller closes the descriptor it gets.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    address.sin_port = htons(static_cast<uint16_t>(StudioServerTest::port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// A body in chunks says no length, so the 64 MB limit could not hold: it is
// refused before any of it is read, and the connection closed.
TEST_F(StudioServerTest, RefusesABodyInChunks) {
    const int fd = connect_to_studio();
    ASSERT_GE(fd, 0);
    // The chunk announces 100000 hex, which is 1048576 bytes, but just 4096 follow. A server that
    // waited for the rest would not answer, so a reply shows that it decided from the headers.
    const std::string request = "POST /api/rom HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                "\r\nX-Studio-Secret: " + secret() +
                                "\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + std::string(4096, 'x');
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; the default signal
    // would end the whole test process.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[4096];
    // Reads until the server closes the connection, so this loop ending is part of the test: with
    // the connection left open it would wait on.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 411 ", 0), 0u) << reply;
    // The raw string needs its own delimiter, since the text holds a closing bracket followed by a
    // quote, which would end a plain one early.
    EXPECT_NE(reply.find(R"json({"error":"a request must give its length (Content-Length)"})json"), std::string::npos);
}

// Eight connections that send their headers a byte at a time leave the page
// its answers.
TEST_F(StudioServerTest, AnswersThePageWhileSlowConnectionsTrickle) {
    std::vector<int> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(connect_to_studio());
        ASSERT_GE(slow.back(), 0);
    }
    // Set by the test when it has its answer and read by the trickling thread, so it has to be
    // atomic.
    std::atomic<bool> answered{false};
    // A byte on each connection every tenth of a second, well within the
    // server's read timeout, for at most a minute.
    std::thread trickle([&slow, &answered] {
        // There is no empty line at the end, so the headers never become complete. The 624 bytes
        // at ten a second last about 62 seconds.
        const std::string request = "GET / HTTP/1.1\r\nX-Slow: " + std::string(600, 'x');
        for (size_t i = 0; i < request.size() && !answered; ++i) {
            // The result is dropped on purpose: the server may close a slow connection, and the
            // others go on. The exclamation mark quiets compilers that warn of an unused result in
            // spite of the cast.
            for (const int fd : slow) (void)!::send(fd, &request[i], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    httplib::Client page = client();
    // Half the time the trickle lasts, so an answer that comes only after the slow connections
    // have finished is too late and fails the test.
    page.set_read_timeout(30);
    const auto result = page.Get("/api/options");
    // Set before the join, which would otherwise wait out the rest of the minute. The sockets are
    // closed after it, when the thread no longer writes to them.
    answered = true;
    trickle.join();
    for (const int fd : slow) ::close(fd);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

// The figures of the pages that converted least lately go first, whatever
// their tokens.
TEST(StudioResults, AreKeptByAge) {
    TempDir dir;
    studio::Studio studio(dir.path(), 1);
    // Calls the studio directly, without a server or HTTP. Each page gets one quick conversion,
    // which leaves one kept result.
    const auto convert_for = [&studio](const std::string& page) {
        studio::ConversionRequest request;
        request.card = "_test0";
        request.settings = nlohmann::json{{"-m", "0"}, {"-f", "1"}};
        request.page = page;
        request.sequence = 1;
        return studio.convert(request).status;
    };
    // The names are chosen against their age: zzz is the oldest but sorts last, so a store that
    // dropped its first key in order would lose aaa instead.
    ASSERT_EQ(convert_for("zzz"), 200);
    ASSERT_EQ(convert_for("aaa"), 200);
    // With the two before it this makes one page more than may be kept, so exactly the oldest goes
    // and the second oldest is still there.
    for (size_t i = 0; i < studio::max_kept_results - 1; ++i) ASSERT_EQ(convert_for("page-" + std::to_string(i)), 200);
    EXPECT_EQ(studio.figures("zzz", 1).status, 404);
    EXPECT_EQ(studio.figures("aaa", 1).status, 200);
}

// A page that goes while its conversion runs stops it at the conversion's
// next look: a slow method 5 ends with "the page has gone".
TEST(StudioClients, AConversionStopsWhenItsPageHasGone) {
    TempDir dir;
    studio::Studio studio(dir.path(), 1);
    studio::ConversionRequest request;
    request.card = "_test2";
    request.settings = nlohmann::json{{"-m", "5"}, {"-nnd", "16"}};
    request.page = "leaving";
    request.sequence = 1;
    std::atomic<int> looks{0};
    // Says "still there" to the first three looks and "gone" from the fourth on. The counter is
    // atomic as the looks may come from another thread, and it outlives the call that uses it.
    request.client_gone = [&looks] { return ++looks > 3; };  // gone a moment after it began
    const studio::Reply reply = studio.convert(request);
    EXPECT_EQ(reply.status, 499);
    EXPECT_EQ(reply.body["error"], "the page has gone");
    // The number of looks measures how far the conversion got, without depending on the speed of
    // the machine.
    EXPECT_LT(looks, 100) << "it stopped at once, not at the end";
}

// The connection of a request, found by its addresses among the process's
// sockets: open while the client is there, gone once it closes.
TEST(StudioClients, AConnectionIsFoundByItsAddressesAndSeenToClose) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system chooses one at bind(); getsockname() then writes the
    // real port into the same structure for the client to use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once it listens, the system completes connections by itself, so connect() can return before
    // accept() is called and both ends fit in one thread.
    ASSERT_EQ(::listen(listening, 1), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in peer{};
    // accept() reads this as the room available and writes back the length used, so it is set anew
    // after its use for the other address.
    length = sizeof peer;
    const int served = ::accept(listening, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_GE(served, 0);

    // Takes the client's address and port, then the server's port. Both ports are turned from
    // network to host order.
    studio::ClientConnection connection("127.0.0.1", ntohs(peer.sin_port), ntohs(address.sin_port));
    EXPECT_TRUE(connection.found());
    EXPECT_FALSE(connection.gone());
    // No connection comes from port 1, so nothing is found. Not found must not count as gone, or a
    // conversion would be stopped just because its connection could not be looked up.
    studio::ClientConnection nobody("127.0.0.1", 1, ntohs(address.sin_port));
    EXPECT_FALSE(nobody.found());
    EXPECT_FALSE(nobody.gone());

    ::close(client);
    bool gone = false;
    // Waits up to ten seconds in steps of 5 ms, since a call between two looks may still give the
    // earlier answer.
    for (int tries = 0; tries < 2000 && !gone; ++tries) {  // it looks at most every 20 ms
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gone = connection.gone();
    }
    EXPECT_TRUE(gone);
    ::close(served);
    ::close(listening);
}

// An upload that cannot be kept (here: its folder is gone) is refused with
// the system's reason, and no conversion runs on part of it.
TEST(StudioUploads, AnUploadThatCannotBeKeptIsRefusedWithTheReason) {
    TempDir dir;
    // The folder inside the temporary one is never made, so writing the upload fails with a real
    // system error.
    studio::Studio studio(dir / "gone", 1);
    studio::ConversionRequest request;
    request.picture = read_bytes(data_file("coffee.jpg"));
    request.picture_name = "coffee.jpg";
    const studio::Reply reply = studio.convert(request);
    // The status tells a lack of storage apart from a picture that cannot be read, which gets 422.
    EXPECT_EQ(reply.status, 507);
    EXPECT_EQ(reply.body["error"], "the studio cannot keep the picture: no such file or directory");
}

// A stop that comes before the server's loop runs (an interrupt right after
// the studio starts) is not lost: serve() returns, whether it had begun or
// not.
TEST(StudioStop, ComingBeforeOrWhileTheServerStartsEndsIt) {
    {
        studio::StudioServer server;
        ASSERT_TRUE(server.bind("127.0.0.1", 0));
        server.stop();
        // serve() has to see the earlier stop and return true. If it were lost, this call would
        // not come back.
        EXPECT_TRUE(server.serve());
    }
    // Here the stop races with the start of the thread, and fifty rounds give both orders a
    // chance. A lost stop shows as a join that never returns.
    for (int round = 0; round < 50; ++round) {
        studio::StudioServer server;
        ASSERT_TRUE(server.bind("127.0.0.1", 0));
        std::thread serving([&server] { server.serve(); });
        server.stop();
        serving.join();
    }
}

}  // namespace
}  // namespace tsl::test
