#pragma once
// What a run must not write over: one task's output over another's, a
// table or mask the run reads, or a source under a diagnostic picture's name.

#include <string>
#include <vector>

#include "base/settings.h"

namespace tsl {

// For each task, in order, the one-line reason it is refused ("" for none):
// its output is a table or mask the run reads, or an earlier task's output;
// or, with diagnostics, its source has the name of a diagnostic picture.
std::vector<std::string> task_refusals(const ConversionSettings& s);

}  // namespace tsl
