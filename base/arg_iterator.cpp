#include "base/arg_iterator.h"

namespace tsl {

const std::vector<OptionSpec>& option_table() {
    static const std::vector<OptionSpec> table = {
        {"-?", OptionId::help, false},
        {"-h", OptionId::help, false},
        {"--help", OptionId::help, false},
        {"-v", OptionId::verbose, false},
        {"--verbose", OptionId::verbose, false},
        {"-q", OptionId::quiet, false},
        {"--quiet", OptionId::quiet, false},
        {"-k", OptionId::wait_key, false},
        {"--wait-key", OptionId::wait_key, false},
        {"-dg", OptionId::diagnostics, false},
        {"--diagnostics", OptionId::diagnostics, false},
        {"-s", OptionId::storage, true},
        {"--storage", OptionId::storage, true},
        {"-f", OptionId::fields, true},
        {"--fields", OptionId::fields, true},
        {"-fm", OptionId::fieldmode, true},
        {"--fieldmode", OptionId::fieldmode, true},
        {"-cd", OptionId::colour_depth, true},
        {"--colour-depth", OptionId::colour_depth, true},
        {"-m", OptionId::method, true},
        {"--method", OptionId::method, true},
        {"-lt", OptionId::lace_type, true},
        {"--lace-type", OptionId::lace_type, true},
        {"-dt", OptionId::dither_type, true},
        {"--dither-type", OptionId::dither_type, true},
        {"-dl", OptionId::dither_level, true},
        {"--dither-level", OptionId::dither_level, true},
        {"-et", OptionId::error_type, true},
        {"--error-type", OptionId::error_type, true},
        {"-el", OptionId::error_level, true},
        {"--error-level", OptionId::error_level, true},
        {"-ei", OptionId::error_iters, true},
        {"--error-iters", OptionId::error_iters, true},
        {"-spet", OptionId::spatialerr_type, true},
        {"--spatialerr-type", OptionId::spatialerr_type, true},
        {"-nnd", OptionId::nn_depth, true},
        {"--nn-depth", OptionId::nn_depth, true},
        {"-nnb", OptionId::nn_breadth, true},
        {"--nn-breadth", OptionId::nn_breadth, true},
        {"-nnr", OptionId::nn_rate, true},
        {"--nn-rate", OptionId::nn_rate, true},
        {"-pfmg", OptionId::pfm_gamma, true},
        {"--pfm-gamma", OptionId::pfm_gamma, true},
        {"-pfmi", OptionId::pfm_influence, true},
        {"--pfm-influence", OptionId::pfm_influence, true},
        {"-pfms", OptionId::pfm_source, true},
        {"--pfm-source", OptionId::pfm_source, true},
        {"-pct", OptionId::pct_source, true},
        {"--pct-source", OptionId::pct_source, true},
        {"-dpt", OptionId::dpt_source, true},
        {"--dpt-source", OptionId::dpt_source, true},
        {"-x", OptionId::xsize, true},
        {"--xsize", OptionId::xsize, true},
        {"-y", OptionId::ysize, true},
        {"-j", OptionId::jobs, true},
        {"--jobs", OptionId::jobs, true},
        {"--ysize", OptionId::ysize, true},
        {"-o", OptionId::outfile, true},
        {"--spd", OptionId::samples_per_degree, true, true},
        {"--fit", OptionId::fit, true, true},
        {"--crop", OptionId::crop, true, true},
        {"--brightness", OptionId::brightness, true, true, true},
        {"--contrast", OptionId::contrast, true, true, true},
        {"--saturation", OptionId::saturation, true, true},
        {"--gamma", OptionId::gamma, true, true},
        {"--timing", OptionId::timing, true, true},
        {"--write-tables", OptionId::write_tables, true, true},
    };
    return table;
}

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
    const size_t hyphens = leading_hyphens(name);
    if (hyphens != leading_hyphens(option_text)) return false;
    const size_t rest = name.size() - hyphens;
    const size_t option_rest = option_text.size() - hyphens;
    return rest >= 1 && rest < option_rest && option_text.compare(0, name.size(), name) == 0;
}

}  // namespace

ArgIterator::ArgIterator(int argc, const char* const* argv, const std::vector<OptionSpec>& table)
    : args_(argv, argv + argc), table_(table) {}

const OptionSpec* ArgIterator::look_up(const std::string& name, ArgError& error) const {
    const OptionSpec* partial = nullptr;
    int partial_matches = 0;
    for (const OptionSpec& candidate : table_) {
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

    while (next_index_ < args_.size() && (args_[next_index_].empty() || args_[next_index_][0] != '-')) {
        inputs_.push_back(args_[next_index_++]);
    }
    if (next_index_ >= args_.size()) return false;

    const std::string& argument = args_[next_index_++];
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
        error_ = ArgError::dash_value;
    } else {
        value_ = args_[next_index_++];
    }
    return true;
}

}  // namespace tsl
