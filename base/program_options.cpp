#include "base/program_options.h"

namespace tsl {

std::vector<OptionSpec> option_names(const std::vector<ProgramOption>& rows) {
    std::vector<OptionSpec> names;
    for (const ProgramOption& row : rows) {
        for (const char* name : row.names) {
            names.emplace_back(name, row.id, row.takes_value, row.whole_name_only, row.takes_negative_number);
        }
    }
    return names;
}

void write_option_usage(const std::vector<ProgramOption>& rows, std::FILE* out) {
    for (const ProgramOption& row : rows) std::fputs(row.usage, out);
}

}  // namespace tsl
