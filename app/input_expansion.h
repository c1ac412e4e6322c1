#pragma once
// Input names to tasks: literal names, glob patterns with per-pattern sorting,
// the "-o" rule and the output file names.

#include <string>
#include <vector>

#include "base/parse_stop.h"
#include "base/settings.h"

namespace tsl {

class Log;

// Expands the input names in command-line order. Returns false when a pattern
// matches nothing or cannot be expanded.
bool expand_inputs(const std::vector<std::string>& names, std::vector<std::string>& expanded);

// The name cut before its last "." (anywhere in the text), followed by
// `extension` (".TSL" unless the run writes another kind of file).
std::string default_output_path(const std::string& name, const char* extension = ".TSL");

// Fills `tasks` from the input names and the "-o" text, with every message and
// stop of the expansion and its checks.
ParseOutcome build_task_list(const std::vector<std::string>& names, const std::string& outfile, const char* extension,
                             std::vector<ConversionTask>& tasks, Log& log);

}  // namespace tsl
