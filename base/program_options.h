#pragma once
// A small program's options as one table: each row's names, whether it
// takes a value, and its lines of the usage text. From it come the names
// the walker matches and the option lines of the usage text; the program
// reads each value in its own code.

#include <cstdio>
#include <vector>

#include "base/arg_iterator.h"

namespace tsl {

struct ProgramOption {
    template <typename Id>
    ProgramOption(std::vector<const char*> names, Id id, bool takes_value, const char* usage,
                  bool whole_name_only = false, bool takes_negative_number = false)
        : names(std::move(names)),
          id(static_cast<int>(id)),
          takes_value(takes_value),
          usage(usage),
          whole_name_only(whole_name_only),
          takes_negative_number(takes_negative_number) {}

    std::vector<const char*> names;
    int id;
    bool takes_value;
    const char* usage;  // its lines of the usage text, with their line breaks
    bool whole_name_only;
    bool takes_negative_number;
};

// Every name of every row, for the walker.
std::vector<OptionSpec> option_names(const std::vector<ProgramOption>& rows);

// The rows' usage lines, in order.
void write_option_usage(const std::vector<ProgramOption>& rows, std::FILE* out);

}  // namespace tsl
