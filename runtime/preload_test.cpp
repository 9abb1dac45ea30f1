// The command line's display options in display declarations.
#include <gtest/gtest.h>

#include "runtime/preload.h"

namespace rt {
namespace {

TEST(CommandLineDisplay, FlagsAndScaleUnlessDecidedOrLocked) {
    AppletRecord applet;
    applet.displayFlags = DF_BORDERLESS | DF_SIZEABLE;
    applet.scaleWidth = -50;
    applet.scaleHeight = 300;

    Declaration open = defaultDisplayDeclaration();
    applyCommandLineDisplay(applet, open);
    EXPECT_EQ(open.flags, DF_ACTIVE | DF_BORDERLESS | DF_SIZEABLE);
    EXPECT_EQ(static_cast<int32_t>(open.scaleWidth), -50);
    EXPECT_EQ(open.scaleHeight, 300u);

    // The declaration decided borderless itself (off) and its own scale width.
    Declaration decided = defaultDisplayDeclaration();
    decided.flagMask = DF_BORDERLESS;
    decided.scaleWidth = 800;
    applyCommandLineDisplay(applet, decided);
    EXPECT_EQ(decided.flags, DF_ACTIVE | DF_SIZEABLE);
    EXPECT_EQ(decided.scaleWidth, 800u);

    applet.settingsLocked = true;
    Declaration locked = defaultDisplayDeclaration();
    applyCommandLineDisplay(applet, locked);
    EXPECT_EQ(locked.flags, static_cast<uint32_t>(DF_ACTIVE));
    EXPECT_EQ(locked.scaleWidth, 0u);
}

}  // namespace
}  // namespace rt
