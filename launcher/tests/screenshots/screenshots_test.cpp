// The README's pictures as scripts/screenshots takes them: the launcher
// built here, a real window on a virtual X display, against the loopback
// patch server: splash, error page, download page mid-download, the
// question that a click on "Cancel" brings up, and the error page after a
// download that failed its CRC. Each picture is the window alone, cut by
// the window's own geometry, and must be its page's size with the skin's
// colours where the skin puts them, so that a blank, cut, partly painted
// or mis-placed window fails. Skipped where Xvfb, xwd or xwininfo is
// missing, but failed in CI (CI=true), where scripts/install-deps installs
// them.
#include "testing/image_goldens.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    struct PROBE
    {
        int x, y;
        uint32_t rgb;
        const char* what;
        // Another colour the place may show: a button with the keyboard
        // focus looks hovered, and which window the virtual display gives
        // the keys to depends on where its pointer is.
        uint32_t or_rgb = 0;
    };

    struct PICTURE
    {
        const char* name;
        int width, height;
        std::vector<PROBE> probes;
    };

    bool near(uint32_t a, uint32_t b)
    {
        for (int shift : {16, 8, 0})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 10)
                return false;
        return true;
    }
}

TEST(LauncherScreenshots, EachPageIsTheWindowAloneInTheSkinsColours)
{
    HX_REQUIRE_TOOLS("Xvfb", "xwd", "xwininfo", "python3");
    const std::string out = hx_testing::make_temp_dir("shots");
    const std::string log = hx_testing::temp_home() + "/screenshots.log";
    // The desktop's own libraries leave allocations behind that are not
    // ours to find: a sanitised launcher does not look for leaks there.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + hx_testing::source_root() +
                                "/scripts/screenshots' --out '" + out + "' --launcher '" HX_LAUNCHER_PROGRAM
                                "' --data '" LAUNCHER_DATA_PATH "' >'" +
                                log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << hx_testing::read_file(log);

    // Skin colours at fixed points: the splash's dark panel, its azure
    // divider and light status side; the pages' azure top edge, background
    // and corner; the error page's "Ok"; the download page's filled and
    // empty bar and its white frame; the question's amber edge and "Yes";
    // the finished page's "Launch Game" with its focus ring.
    const std::vector<PICTURE> pictures = {
        {"splash",
         446,
         208,
         {{10, 10, 0x1B2F50, "dark panel"},
          {10, 200, 0x0D182A, "dark panel, bottom"},
          {222, 100, 0x3970CB, "azure divider"},
          {300, 190, 0xF8F9FD, "status side"},
          {440, 10, 0xF8F9FD, "status side, corner"}}},
        {"error_page",
         500,
         250,
         {{250, 0, 0x4787F1, "azure top edge"},
          {250, 125, 0xEAF0F6, "background"},
          {490, 240, 0xD4DEF0, "corner"},
          {240, 216, 0x295CC5, "\"Ok\"", 0x3671DE}}},
        {"error_after_download",
         500,
         250,
         {{250, 0, 0x4787F1, "azure top edge"},
          {250, 125, 0xEAF0F6, "background"},
          {490, 240, 0xD4DEF0, "corner"},
          {5, 245, 0xE2E7F0, "bottom left corner"},
          {240, 216, 0x295CC5, "\"Ok\"", 0x3671DE}}},
        {"download_page",
         800,
         500,
         {{400, 0, 0x4787F2, "azure top edge"},
          {20, 250, 0xEAEEF6, "background"},
          {780, 480, 0xD4DEF0, "corner"},
          {60, 18, 0x72A8F7, "filled bar"},
          {700, 18, 0xF3F6FA, "empty bar"},
          {400, 300, 0xFFFFFF, "frame"},
          {400, 170, 0xFFFFFF, "no question"}}},
        {"cancel_download",
         800,
         500,
         {{400, 0, 0x4787F2, "azure top edge"},
          {60, 18, 0x72A8F7, "filled bar"},
          {400, 170, 0xE3A008, "the question's amber edge"},
          {520, 295, 0x2D62CE, "\"Yes\""},
          {400, 260, 0xFFFFFF, "the question's face"}}},
        {"finished_page",
         800,
         500,
         {{400, 0, 0x4787F2, "azure top edge"},
          {300, 64, 0x295CC5, "\"Launch Game\"'s face"},
          {284, 64, 0xFFFFFF, "its focus ring"},
          {60, 476, 0xF1F3F6, "the frozen box"},
          {400, 300, 0xFFFFFF, "frame"}}},
    };
    for (const PICTURE& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels =
            image_goldens::read_png(out + "/" + picture.name + ".png", width, height);
        ASSERT_FALSE(pixels.empty()) << hx_testing::read_file(log);
        EXPECT_EQ(width, picture.width);
        EXPECT_EQ(height, picture.height);
        if (width != picture.width || height != picture.height)
            continue;
        for (const PROBE& probe : picture.probes)
        {
            const uint32_t rgb = pixels[size_t(probe.y) * size_t(width) + size_t(probe.x)] & 0xFFFFFF;
            EXPECT_TRUE(near(rgb, probe.rgb) || (probe.or_rgb != 0 && near(rgb, probe.or_rgb)))
                << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << rgb << " instead of "
                << probe.rgb;
        }
    }

    // Both error pages show their support link, the message's last line,
    // in red inside the window.
    for (const char* name : {"error_page", "error_after_download"})
    {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        const std::vector<uint32_t> page = image_goldens::read_png(out + "/" + name + ".png", w, h);
        ASSERT_EQ(w, 500);
        int red = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint32_t rgb = page[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
                red += (rgb >> 16) > 160 && ((rgb >> 8) & 0xFF) < 90 && (rgb & 0xFF) < 90;
            }
        EXPECT_GT(red, 20) << "no red link";
    }

    // The splash's status box says something: dark text on its light side.
    int width = 0, height = 0;
    const std::vector<uint32_t> splash = image_goldens::read_png(out + "/splash.png", width, height);
    ASSERT_EQ(width, 446);
    int dark = 0;
    for (int y = 20; y < 70; ++y)
        for (int x = 228; x < 440; ++x)
            if ((splash[size_t(y) * size_t(width) + size_t(x)] & 0xFF) < 0x80)
                ++dark;
    EXPECT_GT(dark, 100) << "no status text on the splash";
}
