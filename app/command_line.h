#pragma once
// The whole of command-line parsing: options in order, the task list, the PCT
// and DPT tables and the combination rules.

#include "base/parse_stop.h"
#include "base/settings.h"

namespace tsl {

class Log;

// Parses into `s`, saying every message to `log`; returns the stop for an
// error or the help option, or nothing when the settings are complete.
ParseOutcome parse_arguments(int argc, const char* const* argv, ConversionSettings& s, Log& log);

// The rules that reconcile fields, field mode, interlace and iterations.
ParseOutcome apply_combination_rules(ConversionSettings& s, Log& log);

}  // namespace tsl
