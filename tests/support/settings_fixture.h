#pragma once
// A test that converts with settings of its own: quiet defaults, and a log
// that prints on the console (for the console captures) as the settings'
// quiet and verbose flags say. Leaves the image library closed.

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/settings.h"
#include "conversion/conversion.h"
#include "reduce/reduce_unit.h"
#include "source/image_io.h"
#include "source/image_library_files.h"

namespace tsl::test {

class QuietSettings : public testing::Test {
protected:
    QuietSettings() { settings_.quiet = true; follow_settings(); }
    void TearDown() override { close_image_io(); }

    ConversionSettings& settings() { return settings_; }
    Log& log() { return log_; }
    // The conversion of `screen` with these settings and this log.
    Conversion conversion_of(TSLImage& screen) { return Conversion(screen, settings_, log_, image_library_files()); }
    // What a reduction unit made alone reads: these settings and this log, no other units.
    ReductionInputs reduction_inputs() { return ReductionInputs{settings_, log_, nullptr, nullptr, nullptr, 0}; }
    // The flags in the settings and in the log alike.
    void set_verbose(bool verbose) {
        settings_.verbose = verbose;
        follow_settings();
    }
    void set_quiet(bool quiet) {
        settings_.quiet = quiet;
        follow_settings();
    }

private:
    void follow_settings() { log_.set_verbosity(Verbosity{settings_.quiet, settings_.verbose}); }

    ConversionSettings settings_;
    ConsoleLog log_;
};

}  // namespace tsl::test
