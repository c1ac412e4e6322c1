#pragma once
// How a failed parse ends the process. The parsing steps print their messages
// and return a stop; only parse_command_line acts on it, so the steps can be
// tested without ending the test process.

#include <optional>
#include <string>

namespace tsl {

struct ParseStop {
    int status = 1;
    bool wait_for_key = false;
    bool prompt = false;  // print "press any key..." before waiting
    std::string message{};  // a fatal input error's message (with its line end), for the error stream
};

// Empty when parsing goes on.
using ParseOutcome = std::optional<ParseStop>;

// A fatal input error: the stop carries the formatted message, which the
// program prints on its error stream before "press any key...", one key and
// exit status 1 (a server shows it to its user instead).
ParseStop fatal_input_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An option error: the message is already printed; exit with 1 at once.
inline ParseStop option_error() { return ParseStop{.status = 1}; }

}  // namespace tsl
