#pragma once
// The entry point's main sequence and the per-task sequence of the batch.

#include <cstdint>
#include <string>

namespace tsl {

struct ConversionSettings;
class Log;

// Runs one task with `log` (the run's console), with the library's open and
// close lines; true when its output file was written. A buffer that cannot
// be had ends the process: its message, a key read, exit status 1.
bool convert_task(const ConversionSettings& settings, Log& log, const std::string& source_path,
                  const std::string& output_path);

// The whole run: parse, report, convert every task. Returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace tsl
