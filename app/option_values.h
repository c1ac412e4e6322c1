#pragma once
// Applying one parsed option to the settings: value conversion, range checks
// and their messages.

#include <string>

#include "base/arg_iterator.h"
#include "base/colour_depth_text.h"
#include "base/settings.h"

namespace tsl {

class Log;

// Applies `value` to the setting that `option` addresses. Says the option's
// message and returns false when the value is not accepted. The "-o" text
// goes to `outfile`, which is not part of the settings record.
bool apply_option(ConversionSettings& s, OptionId option, const std::string& value, std::string& outfile,
                  Log& log);

}  // namespace tsl
