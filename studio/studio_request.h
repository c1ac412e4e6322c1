#pragma once
// A conversion request from the page, turned into tsl5's own arguments:
// only the options the page may set, with values of plain characters, so
// that the page can name no file and the command line it shows is exactly
// the one that gives the same file.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tsl::studio {

// The tsl5 options the page may give (those its option table marks), in
// the order the command line lists them.
const std::vector<std::string>& page_options();

// The arguments for `settings` (a JSON object of option -> value; a value
// of "" or true gives an option without one). Nothing, with `error` set,
// for an option the page may not give or a value with other characters.
std::optional<std::vector<std::string>> arguments_for(const nlohmann::json& settings, std::string& error);

// One of the test cards the page offers ("_test0" to "_test2").
bool is_test_card(const std::string& card);

// The command line a user runs for the same file: tsl5, the arguments, the
// output's name when it is not the one tsl5 gives by itself, and the
// picture's name as the shell must be given it (a test card's as it is).
std::string command_line(const std::vector<std::string>& arguments, const std::string& picture_name,
                         const std::string& output_name);

// A name as a POSIX shell takes it back: in single quotes when it holds
// more than letters, digits and "._-+/", with "./" before a leading '-' (so
// that it is no option) and control characters as '_'.
std::string shell_quoted(const std::string& name);

// The picture file's name for a picture of this name, fit for a TOS disk
// (8.3, which takes either case): its stem's letters, digits, '_' and '-'
// kept and the rest '_', at most 8 of them, then `extension` (".TSL", or
// a Spectrum 512 file's).
std::string short_file_name(const std::string& picture_name, const char* extension = ".TSL");

// The name tsl5 gives the picture file of this picture by itself: the name's
// last part with `extension` for its extension.
std::string default_file_name(const std::string& picture_name, const char* extension = ".TSL");

}  // namespace tsl::studio
