// The desktop's alert box of the launcher program itself (not the scripted
// one, which reports its alerts on standard output): a damaged skin that
// cannot be made again from its sources, on a virtual X display, brings up
// a dialog window titled as the launcher, seen from outside with xwininfo
// and xprop.
#include "launcher/tests/e2e/display_fixture.h"

#include "testing/xwd_file.h"

#include <filesystem>
#include <sstream>

using namespace launcher_e2e;

namespace
{
    constexpr const char* TITLE = "Quendale Launcher";

    // The ids of the windows named title, from the whole window tree.
    std::vector<std::string> windows_named(const std::string& work, const std::string& title)
    {
        const std::string out = work + "/tree.txt";
        std::vector<std::string> ids;
        if (std::system(("xwininfo -root -tree >'" + out + "' 2>&1").c_str()) != 0)
            return ids;
        std::istringstream lines(read_or_empty(out));
        const std::string quoted = " \"" + title + "\"";
        for (std::string line; std::getline(lines, line);)
        {
            const size_t at = line.find(quoted);
            if (at == std::string::npos)
                continue;
            const size_t start = line.find("0x");
            if (start != std::string::npos && start < at)
                ids.push_back(line.substr(start, line.find(' ', start) - start));
        }
        return ids;
    }

    // A window's type as the desktop reads it.
    std::string window_type(const std::string& work, const std::string& id)
    {
        const std::string out = work + "/type.txt";
        if (std::system(("xprop -id " + id + " _NET_WM_WINDOW_TYPE >'" + out + "' 2>&1").c_str()) != 0)
            return std::string();
        return read_or_empty(out);
    }

    class LauncherAlertBox : public LAUNCHER_ON_DISPLAY
    {
    protected:
        void SetUp() override
        {
            LAUNCHER_ON_DISPLAY::SetUp();
            if (IsSkipped())
                return;
            HX_REQUIRE_TOOLS("xprop");
        }
    };
}

// The box stands on the screen, a dialog window with the launcher's title,
// and waits there for the player: the launcher goes no further meanwhile.
TEST_F(LauncherAlertBox, ADamagedSkinBringsUpTheDesktopsBox)
{
    // No server named: the error page, the first page to need the skin,
    // comes at once instead of after the ten connection attempts.
    const std::string program = install(HX_LAUNCHER_PROGRAM, "");
    std::string noise(4000, '\0');
    uint32_t state = 2463534242u;
    for (char& c : noise)
    {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        c = static_cast<char>(state);
    }
    hx_testing::write_file(work + "/install/data/skins/viredudi/skin.bin", noise);
    // Without its sources the skin cannot be made again: only then is the
    // player told, in the box.
    std::filesystem::remove(work + "/install/data/skins/viredudi/skin.cfg");

    CHILD& child = start({program});
    std::string dialog;
    std::vector<std::string> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S);
    while (dialog.empty() && std::chrono::steady_clock::now() < end)
    {
        seen = windows_named(work, TITLE);
        for (const std::string& id : seen)
            if (contains(window_type(work, id), "_NET_WM_WINDOW_TYPE_DIALOG"))
                dialog = id;
        if (dialog.empty())
        {
            siginfo_t info{};
            if (waitid(P_PID, child.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid)
                break;  // ended without a box
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const std::string err = read_or_empty(work + "/run" + std::to_string(runs) + ".err");
    ASSERT_FALSE(dialog.empty()) << seen.size() << " windows named \"" << TITLE << "\", none a dialog; stderr: " << err;
    EXPECT_TRUE(contains(err, std::string(TITLE) + ": This program installation appears to be corrupt")) << err;

    if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
    {
        const std::string file = work + "/screen.xwd";
        if (std::system(("xwd -root -silent -out '" + file + "'").c_str()) == 0)
        {
            const xwd_file::SCREEN_SHOT shot = xwd_file::read_xwd(read_or_empty(file));
            if (shot.error.empty())
                xwd_file::write_png(shot, 0, 0, shot.width, shot.height,
                                    std::string(pictures) + "/launcher_alert_box.png");
        }
    }
    // Still waiting for the player: the box holds the launcher.
    siginfo_t info{};
    EXPECT_FALSE(waitid(P_PID, child.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid);
}
