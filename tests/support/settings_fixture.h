#pragma once
// A test that runs with quiet default settings and leaves the process-wide
// settings and image library as it found them.

#include <gtest/gtest.h>

#include "base/settings.h"
#include "source/image_io.h"

namespace tsl::test {

class QuietSettings : public testing::Test {
protected:
    void SetUp() override {
        reset_settings();
        settings().quiet = true;
    }
    void TearDown() override {
        close_image_io();
        reset_settings();
    }
};

}  // namespace tsl::test
