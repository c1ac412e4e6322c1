#include "base/settings.h"

namespace tsl {

namespace {
ConversionSettings the_settings;
thread_local ConversionSettings* thread_settings = nullptr;
}  // namespace

ConversionSettings& settings() { return thread_settings != nullptr ? *thread_settings : the_settings; }

void reset_settings() { the_settings = ConversionSettings{}; }

SettingsBinding::SettingsBinding(ConversionSettings* bound) : previous_(thread_settings) { thread_settings = bound; }

SettingsBinding::~SettingsBinding() { thread_settings = previous_; }

ConversionSettings* bound_settings() { return thread_settings; }

}  // namespace tsl
