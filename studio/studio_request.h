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

// The command line a user runs for the same file: tsl5, the arguments and
// the picture's name (a test card's name as it is).
std::string command_line(const std::vector<std::string>& arguments, const std::string& picture_name);

// A picture name fit to show: the last part of `name`, with characters
// other than letters, digits, '.', '-' and '_' as '_'; "picture" when empty.
std::string shown_picture_name(const std::string& name);

}  // namespace tsl::studio
