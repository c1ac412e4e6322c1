#pragma once
// The entry point's main sequence and the per-task sequence of the batch.

#include <cstdint>
#include <string>

namespace tsl {

// Runs one task; true when its output file was written.
bool convert_task(const std::string& source_path, const std::string& output_path);

// The whole run: parse, report, convert every task. Returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace tsl
