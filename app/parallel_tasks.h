#pragma once
// Converting the tasks of a batch side by side, each in a process of its own,
// so that no process-wide state (settings, the image library, warning flags,
// generators) is shared between tasks that run at the same time.

#include <vector>

#include "base/settings.h"

namespace tsl {

// The job count the settings ask for: 0 becomes the number of processor
// cores; diagnostics (whose files all go to the current folder) run one task
// at a time.
int effective_jobs(const ConversionSettings& s);

// Converts every task of `s`, up to `jobs` at a time, and prints each task's
// console output whole, in task order, exactly as converting them one after
// another prints it. Returns true when every task was converted. A task that
// ends the process (a fatal stop) ends it here too, with its status, once
// the output of the tasks before it and its own are printed.
bool convert_tasks_side_by_side(const ConversionSettings& s, int jobs);

}  // namespace tsl
