// The text tests share the program-wide font cache; it is closed once at
// the end, as the player's shutdown does, so leak checks see a clean exit.
#include <gtest/gtest.h>

#include "text/font_cache.h"
#include "text/text_output.h"

namespace {

class FontCacheEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        text::textSettings().attributes.font = nullptr;
        text::releaseFontCache();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FontCacheEnvironment);

}  // namespace
