#pragma once
// The entry point's main sequence and the per-task sequence of the batch.

#include <cstdint>
#include <string>

namespace tsl {

// The source type of an input name: 0 JPEG, 1 TARGA, 2 PNG, -(n+1) for test
// card n; `known` is false for a name of no known kind. Prints the test-card line.
int32_t source_type_of(const std::string& source_path, bool& known);

// Runs one task; true when its output file was written.
bool convert_task(const std::string& source_path, const std::string& output_path);

// The whole run: parse, report, convert every task. Returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace tsl
