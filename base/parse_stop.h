#pragma once
// How a failed parse ends the process. The parsing steps print their messages
// and return a stop; only parse_command_line acts on it, so the steps can be
// tested without ending the test process.

#include <optional>

namespace tsl {

struct ParseStop {
    int status = 1;
    bool wait_for_key = false;
    bool prompt = false;  // print "press any key..." before waiting
};

// Empty when parsing goes on.
using ParseOutcome = std::optional<ParseStop>;

// A fatal input error: the formatted message goes to the error stream; the
// stop prints "press any key...", reads one key and exits with 1.
ParseStop fatal_input_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An option error: the message is already printed; exit with 1 at once.
inline ParseStop option_error() { return ParseStop{1, false}; }

}  // namespace tsl
