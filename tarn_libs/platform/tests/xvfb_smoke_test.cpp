// A real window on a virtual X display: this test starts itself again
// under scripts/with-display, on a display of its own and without the
// off-screen driver; there it opens a window, presents a frame, and reads
// the screen back with xwd. Skipped where Xvfb or xwd is missing, but
// failed in CI (CI=true), where scripts/install-deps has installed them.
#include "tarn_libs/platform/tests/windowed_app_fixture.h"

#include "tarn_libs/platform/code/linux/platform_state.h"

#include "host/events.h"
#include "testing/image_goldens.h"
#include "testing/test_support.h"
#include "testing/xwd_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    constexpr const char* CHILD_FLAG = "HX_XVFB_SMOKE_CHILD";

    std::string self_path()
    {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }

    // Handles the desktop's events for a while, as the loop would.
    void pump_events(int milliseconds)
    {
        const uint64_t end = host::uptime_ms() + static_cast<uint64_t>(milliseconds);
        host::EVENT event;
        while (host::uptime_ms() < end)
            if (host::desktop_events().wait(event, 20))
                dispatch_event(event);
    }
}

class XvfbSmoke : public PLATFORM_TEST
{
};

TEST_F(XvfbSmoke, ARealWindowShowsThePresentedFrame)
{
    if (std::getenv(CHILD_FLAG))
        GTEST_SKIP() << "this is the child";
    HX_REQUIRE_TOOLS("Xvfb", "xwd");
    // The desktop's own libraries (D-Bus) leave allocations behind that are
    // not ours to find: the child does not look for leaks.
    const std::string command = "'" + hx_testing::source_root() +
                                "/scripts/with-display' env -u SDL_VIDEODRIVER -u TARN_HEADLESS "
                                "ASAN_OPTIONS=detect_leaks=0 " +
                                CHILD_FLAG + "=1 '" + self_path() +
                                "' --gtest_filter=XvfbSmokeChild.InsideTheVirtualDisplay >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "run it by hand to see why: " << command;
}

// The child half, run on the virtual display by the test above.
using XvfbSmokeChild = XvfbSmoke;

TEST_F(XvfbSmokeChild, InsideTheVirtualDisplay)
{
    if (!std::getenv(CHILD_FLAG))
        GTEST_SKIP() << "runs only under xvfb-run";
    ASSERT_FALSE(host::headless());
    ASSERT_TRUE(host::start_events());
    FAKE_WINDOWED_APP& app = make_app();
    OPEN_GRAPHICS_SETTINGS settings;
    settings.title = "smoke";
    settings.width = 200;
    settings.height = 150;
    settings.x = 40;
    settings.y = 30;
    void* window = app.open(0, settings);
    ASSERT_NE(window, nullptr);

    IMAGE& frame = app.buffer(0);
    frame.fill_rect(0, 0, 99, 149, COLOUR(0xFFFF0000u), 0);
    frame.fill_rect(100, 0, 199, 149, COLOUR(0xFF0000FFu), 0);
    frame.fill_rect(90, 65, 109, 84, COLOUR(0xFF00FF00u), 0);
    swap_screens(window, -1);
    pump_events(500);  // mapping, exposure and its presentation

    const std::string file = hx_testing::temp_home() + "/screen.xwd";
    ASSERT_EQ(std::system(("xwd -root -silent -out '" + file + "'").c_str()), 0);
    const xwd_file::SCREEN_SHOT shot = xwd_file::read_xwd(hx_testing::read_file(file));
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    const host::VIDEO_RECT screen = host::desktop_bounds();
    ASSERT_EQ(shot.width, screen.w);
    ASSERT_EQ(shot.height, screen.h);
    const host::VIDEO_RECT at = host::window_bounds(window);
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x + 200 <= shot.width && at.y + 150 <= shot.height);
    auto screen_pixel = [&](int x, int y) { return shot.at(at.x + x, at.y + y); };
    EXPECT_EQ(screen_pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(screen_pixel(50, 140), 0xFF0000u);
    EXPECT_EQ(screen_pixel(199, 149), 0x0000FFu);
    EXPECT_EQ(screen_pixel(100, 75), 0x00FF00u);
    EXPECT_EQ(screen_pixel(89, 75), 0xFF0000u);
    EXPECT_EQ(screen_pixel(110, 75), 0x0000FFu);
    if (const char* keep = std::getenv("HX_XVFB_SCREENSHOT"))
    {
        IMAGE picture(static_cast<int16_t>(shot.width), static_cast<int16_t>(shot.height));
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                picture.row(y)[x] = COLOUR(0xFF000000u | shot.at(x, y));
        EXPECT_TRUE(image_goldens::write_png(picture, keep)) << keep;
    }
}
