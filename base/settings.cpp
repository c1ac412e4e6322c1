#include "base/settings.h"

namespace tsl {

namespace {
ConversionSettings the_settings;
}

ConversionSettings& settings() { return the_settings; }

void reset_settings() { the_settings = ConversionSettings{}; }

}  // namespace tsl
