#pragma once
// Applying one parsed option to the settings: value conversion, range checks
// and their messages.

#include <string>

#include "app/arg_iterator.h"
#include "app/settings.h"

namespace tsl {

// The colour depth that a -cd value names (words such as "ste" or "9bit", or
// 3 to 6), or 0 when it names none.
int colour_depth_from_text(const std::string& lowered_text);

// Applies `value` to the setting that `option` addresses. Prints the option's
// message and returns false when the value is not accepted. The "-o" text
// goes to `outfile`, which is not part of the settings record.
bool apply_option(ConversionSettings& s, OptionId option, const std::string& value, std::string& outfile);

}  // namespace tsl
