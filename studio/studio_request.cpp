#include "studio/studio_request.h"

#include <algorithm>
#include <string_view>

#include "app/tsl5_options.h"

namespace tsl::studio {

namespace {

// The options that take no value.
bool is_switch(const std::string& option) {
    const OptionRow* row = option_row_named(option);
    return row != nullptr && row->kind == ValueKind::none;
}

// A value among an option's choices that the studio cannot show (a file
// without a picture in it, say).
bool refused_choice(const std::string& option, const std::string& value) {
    const OptionRow* row = option_row_named(option);
    if (row == nullptr) return false;
    for (const OptionChoice& choice : row->choices) {
        if (value == choice.value) return !choice.studio;
    }
    return false;
}

bool plain_value(const std::string& value) {
    if (value.empty() || value.size() > 32) return false;
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '+';
    });
}

// A string as it is, a number as JSON writes it; nothing for a number
// written with an exponent (too large or small to mean anything here) and
// for any other kind of value.
std::string value_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_number()) return {};
    const std::string text = value.dump();
    return text.find_first_of("eE") == std::string::npos ? text : std::string();
}

}  // namespace

bool is_test_card(const std::string& card) { return card == "_test0" || card == "_test1" || card == "_test2"; }

const std::vector<std::string>& page_options() {
    static const std::vector<std::string> options = [] {
        std::vector<std::string> names;
        for (const OptionRow& row : tsl5_options()) {
            if (row.studio) names.emplace_back(row.names.front());
        }
        return names;
    }();
    return options;
}

std::optional<std::vector<std::string>> arguments_for(const nlohmann::json& settings, std::string& error) {
    if (!settings.is_object()) {
        error = "the settings must be a JSON object of options";
        return std::nullopt;
    }
    for (const auto& [option, value] : settings.items()) {
        if (std::find(page_options().begin(), page_options().end(), option) == page_options().end()) {
            error = "the page may not give the option " + option.substr(0, 40);
            return std::nullopt;
        }
        if (is_switch(option) ? !value.is_boolean() : !plain_value(value_text(value))) {
            error = "the value of " + option + " is not a plain number or word";
            return std::nullopt;
        }
        if (!is_switch(option) && refused_choice(option, value_text(value))) {
            error = "the studio cannot show " + option + " " + value_text(value) + "; tsl5 writes it";
            return std::nullopt;
        }
    }
    std::vector<std::string> arguments;
    for (const std::string& option : page_options()) {
        if (!settings.contains(option)) continue;
        const nlohmann::json& value = settings.at(option);
        if (is_switch(option)) {
            if (value.get<bool>()) arguments.push_back(option);
            continue;
        }
        const std::string text = value_text(value);
        if (text[0] == '-') {
            arguments.push_back(option + "=" + text);  // a negative value is not taken for an option
        } else {
            arguments.push_back(option);
            arguments.push_back(text);
        }
    }
    return arguments;
}

std::string command_line(const std::vector<std::string>& arguments, const std::string& picture_name,
                         const std::string& output_name) {
    std::string line = "tsl5";
    for (const std::string& argument : arguments) line += " " + argument;
    if (!output_name.empty()) line += " -o " + shell_quoted(output_name);
    return line + " " + shell_quoted(picture_name);
}

namespace {

std::string last_part(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string stem_of(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string shell_quoted(const std::string& name) {
    std::string plain = name.starts_with("-") ? "./" + name : name;
    bool needs_quotes = plain.empty();
    for (char& c : plain) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
        const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          std::string_view("._-+/").find(c) != std::string_view::npos;
        if (!safe) needs_quotes = true;
    }
    if (!needs_quotes) return plain;
    std::string quoted = "'";
    for (const char c : plain) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string short_file_name(const std::string& picture_name, const char* extension) {
    std::string stem;
    for (const char c : stem_of(last_part(picture_name))) {
        if (stem.size() == 8) break;
        const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                          c == '-';
        stem += kept ? c : '_';
    }
    return (stem.empty() ? std::string("PICTURE") : stem) + extension;
}

std::string default_file_name(const std::string& picture_name, const char* extension) {
    return stem_of(last_part(picture_name)) + extension;
}

}  // namespace tsl::studio
