#pragma once
// Walks a command line against a fixed option table: exact and unique-prefix
// matching of option texts, inline "=" values, and the input names that are
// mixed with the options.

#include <string>
#include <vector>

namespace tsl {

// One name of an option, as a program's table lists it; `id` is the
// program's own number for the option (its enum's value).
struct OptionSpec {
    template <typename Id>
    OptionSpec(const char* text, Id id, bool takes_value, bool whole_name_only = false,
               bool takes_negative_number = false)
        : text(text),
          id(static_cast<int>(id)),
          takes_value(takes_value),
          whole_name_only(whole_name_only),
          takes_negative_number(takes_negative_number) {}

    const char* text;  // with its leading hyphens
    int id;
    bool takes_value;
    // Matched only when written in full: an option added later must not
    // make an abbreviation that worked before ambiguous.
    bool whole_name_only = false;
    // The value may be a negative number ("-3"), not taken for an option.
    bool takes_negative_number = false;
};

enum class ArgError { none, unrecognised, ambiguous, unexpected_value, missing_value, dash_value };

class ArgIterator {
public:
    ArgIterator(int argc, const char* const* argv, const std::vector<OptionSpec>& table);

    // Takes the next option (or error); false when no option remains.
    bool next();

    const OptionSpec* option() const { return found_; }
    // The found option's id, as the program's enum.
    template <typename Id>
    Id option_id() const {
        return static_cast<Id>(found_->id);
    }
    const std::string& reported_text() const { return reported_; }
    const std::string& value() const { return value_; }
    ArgError error() const { return error_; }

    // The input names met so far, in command-line order; complete once next() returned false.
    const std::vector<std::string>& inputs() const { return inputs_; }

private:
    const OptionSpec* look_up(const std::string& name, ArgError& error) const;

    std::vector<std::string> args_;
    const std::vector<OptionSpec>& table_;
    size_t next_index_ = 1;  // the command name is skipped
    const OptionSpec* found_ = nullptr;
    std::string reported_;
    std::string value_;
    ArgError error_ = ArgError::none;
    std::vector<std::string> inputs_;
};

}  // namespace tsl
