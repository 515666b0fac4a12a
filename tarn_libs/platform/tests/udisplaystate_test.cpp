// Full-screen display state on the off-screen driver: defaults, the mode
// entered and left, the depth recorded but never applied, and no video.
#include "tarn_libs/platform/code/linux/udisplaystate.h"

#include "host/events.h"
#include "host/video.h"

#include <gtest/gtest.h>

// Without video both ChangeMode and RestoreMode report DISPLAY_STATE_NO_VIDEO, while the size and
// depth still get their defaults. With video, leaving a mode that was never entered returns 0
// instead.
TEST(DisplayState, WithoutVideoTheModeCannotChange)
{
    host::stop_desktop();
    UDisplayState state(0);
    EXPECT_EQ(state.mWidth, 640);
    EXPECT_EQ(state.mHeight, 480);
    EXPECT_EQ(state.mDepth, 8);
    EXPECT_EQ(state.mDevice, 0) << "the main screen";
    EXPECT_EQ(state.ChangeMode(), DISPLAY_STATE_NO_VIDEO);
    EXPECT_EQ(state.RestoreMode(), DISPLAY_STATE_NO_VIDEO);
    EXPECT_FALSE(state.is_full_screen());
    EXPECT_FALSE(UDisplayState::StaticInitialise());
    UDisplayState full(NO_GRAPHICS_DEVICE, -1, -1, -1, 0);
    EXPECT_FALSE(full.is_full_screen()) << "the full constructor enters nothing without video";
}

TEST(DisplayState, ModeOfAWindowEnteredTwiceAndLeft)
{
    ASSERT_TRUE(host::start_video());
    void* window = host::create_window("display", {10, 10, 320, 200}, false, true);
    ASSERT_NE(window, nullptr);
    {
        UDisplayState state(0);
        EXPECT_EQ(state.RestoreMode(), 0) << "windowed: nothing to leave";
        // The window has to be set before ChangeMode, which takes it to full screen and keeps it
        // in mFullScreenWindow until the mode is left.
        state.SetDevice(window);
        state.SetSize(800, 600);
        state.SetDepth(16);
        ASSERT_EQ(state.ChangeMode(), 0);
        EXPECT_TRUE(state.is_full_screen());
        EXPECT_EQ(state.mFullScreenWindow, window);
        EXPECT_EQ(state.mDepth, 16) << "recorded";
        EXPECT_EQ(state.mOriginalDepth, host::desktop_depth()) << "and the desktop's left as it was";
        const host::VIDEO_RECT screen = host::display_bounds(0);
        // The 800 asked for is overwritten with the width of the mode really used.
        EXPECT_EQ(state.mWidth, screen.w) << "the nearest mode the desktop has";
        EXPECT_EQ(state.GetDeviceWidth(nullptr), screen.w);
        EXPECT_EQ(state.GetDeviceHeight(window), screen.h);
        EXPECT_EQ(UDisplayState::GetDeviceIndex(state.GetDeviceToUse(nullptr)), 0);
        EXPECT_EQ(UDisplayState::GetDeviceIndex(99), -1);

        ASSERT_EQ(state.ChangeMode(), 0) << "a second time leaves the first mode and enters again";
        EXPECT_TRUE(state.is_full_screen());
        // One RestoreMode is enough after two ChangeMode calls, because entering does not nest. A
        // further call finds nothing to leave and returns 0.
        EXPECT_EQ(state.RestoreMode(), 0);
        EXPECT_FALSE(state.is_full_screen());
        EXPECT_EQ(state.mFullScreenWindow, nullptr);
        EXPECT_EQ(host::window_bounds(window).w, 320) << "back to its window";
        EXPECT_EQ(state.RestoreMode(), 0);

        // Entered once more so that the end of the scope has a mode to leave.
        ASSERT_EQ(state.ChangeMode(), 0);
    }
    // The destructor left the mode.
    EXPECT_EQ(host::window_bounds(window).w, 320);
    // The window goes only after the state's destructor has put it back to its 320 width.
    host::destroy_window(window);
}

// Each -1 is replaced by its own default, so 800, -1, 32 gives 800 by 480 at depth 32. With no
// window set, the 800 stays as asked and is not fitted to the desktop.
TEST(DisplayState, FullConstructorDefaultsAndEntersTheMode)
{
    ASSERT_TRUE(host::start_video());
    UDisplayState state(NO_GRAPHICS_DEVICE, -1, -1, -1, 0);
    EXPECT_EQ(state.mWidth, 640);
    EXPECT_EQ(state.mHeight, 480);
    EXPECT_EQ(state.mDepth, 8);
    EXPECT_TRUE(state.is_full_screen()) << "without a window the mode is only recorded";
    UDisplayState sized(0, 800, -1, 32, 0);
    EXPECT_EQ(sized.mWidth, 800);
    EXPECT_EQ(sized.mHeight, 480);
    EXPECT_EQ(sized.mDepth, 32);
}
