/*
 * Each call to next() first sets aside plain arguments as inputs, then resolves one option name
 * against the table and takes its value from after the "=" or from the following argument. The
 * outcome stays in members until the next call resets it. An error also makes next() return true,
 * so a caller checks error() before relying on option(), which is null when no name matched.
 */
#include "base/arg_iterator.h"

namespace tsl {

namespace {

bool is_negative_number_start(const std::string& text) {
    return text.size() > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9';
}

size_t leading_hyphens(const std::string& text) {
    size_t count = 0;
    while (count < text.size() && text[count] == '-') ++count;
    return count;
}

bool is_proper_prefix_match(const std::string& name, const std::string& option_text) {
    // Equal hyphen counts are required, so "-out" cannot abbreviate "--output", and a name of
    // hyphens alone is no prefix of anything.
    const size_t hyphens = leading_hyphens(name);
    if (hyphens != leading_hyphens(option_text)) return false;
    const size_t rest = name.size() - hyphens;
    const size_t option_rest = option_text.size() - hyphens;
    return rest >= 1 && rest < option_rest && option_text.compare(0, name.size(), name) == 0;
}

}  // namespace

// The arguments are copied but the table is held by reference, so it must outlive the iterator.
ArgIterator::ArgIterator(int argc, const char* const* argv, const std::vector<OptionSpec>& table)
    : args_(argv, argv + argc), table_(table) {}

const OptionSpec* ArgIterator::look_up(const std::string& name, ArgError& error) const {
    const OptionSpec* partial = nullptr;
    int partial_matches = 0;
    for (const OptionSpec& candidate : table_) {
        // An exact name wins even after partial matches: with "-cd" and "-c" in the table, "-c" is
        // not ambiguous.
        if (name == candidate.text) return &candidate;
        if (!candidate.whole_name_only && is_proper_prefix_match(name, candidate.text)) {
            partial = &candidate;
            ++partial_matches;
        }
    }
    if (partial_matches == 1) return partial;
    error = partial_matches == 0 ? ArgError::unrecognised : ArgError::ambiguous;
    return nullptr;
}

bool ArgIterator::next() {
    found_ = nullptr;
    reported_.clear();
    value_.clear();
    error_ = ArgError::none;

    // Runs before the end check, so inputs after the last option are collected too; an empty
    // argument counts as an input.
    while (next_index_ < args_.size() && (args_[next_index_].empty() || args_[next_index_][0] != '-')) {
        inputs_.push_back(args_[next_index_++]);
    }
    if (next_index_ >= args_.size()) return false;

    const std::string& argument = args_[next_index_++];
    // Only the first "=" splits, so "-o=a=b" gives the name "-o" and the value "a=b".
    const size_t equals = argument.find('=');
    const bool has_inline_value = equals != std::string::npos;
    const std::string name = has_inline_value ? argument.substr(0, equals) : argument;

    found_ = look_up(name, error_);
    if (found_ == nullptr) {
        reported_ = name;
        return true;
    }
    reported_ = found_->text;
    if (!found_->takes_value) {
        if (has_inline_value) error_ = ArgError::unexpected_value;
        return true;
    }
    if (has_inline_value) {
        value_ = argument.substr(equals + 1);
    } else if (next_index_ >= args_.size()) {
        error_ = ArgError::missing_value;
    } else if (!args_[next_index_].empty() && args_[next_index_][0] == '-' &&
               !(found_->takes_negative_number && is_negative_number_start(args_[next_index_]))) {
        // The argument is not consumed, so the next call reads it as an option of its own.
        error_ = ArgError::dash_value;
    } else {
        value_ = args_[next_index_++];
    }
    return true;
}

}  // namespace tsl
