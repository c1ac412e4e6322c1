#pragma once
// Applying one parsed option to the settings, as its row in the option
// table says: value conversion, range checks and their messages.

#include <string>

#include "app/tsl5_options.h"
#include "base/settings.h"

namespace tsl {

class Log;

// Applies `value` to the setting that `option` addresses. Says the option's
// message and returns false when the value is not accepted. The "-o" text
// goes to `outfile`, which is not part of the settings record.
bool apply_option(ConversionSettings& s, Tsl5Option option, const std::string& value, std::string& outfile,
                  Log& log);

}  // namespace tsl
