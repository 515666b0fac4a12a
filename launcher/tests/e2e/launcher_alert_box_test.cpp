// The desktop's alert box of the launcher program itself (not the scripted
// one, which reports its alerts on standard output): a damaged skin that
// cannot be made again from its sources, on a virtual X display, brings up
// a dialog window titled as the launcher, seen from outside with xwininfo
// and xprop. Each box a player can meet (the skin repair's, "already
// running", the link's without a web browser opener) goes with its
// launcher however that ends, holds nothing of it, and fits the screen.
#include "launcher/tests/e2e/display_fixture.h"
#include "launcher/tests/e2e/unusable_fonts.h"

#include "testing/noise.h"
#include "testing/xwd_file.h"

#include "host/events.h"
#include "host/file_lock.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace launcher_e2e;

namespace
{
    constexpr const char* TITLE = "Quendale Launcher";

    // The ids of the windows named title (or whose name begins with it),
    // from the whole window tree.
    std::vector<std::string> windows_named(const std::string& work, const std::string& title, bool begins = false)
    {
        const std::string out = work + "/tree.txt";
        std::vector<std::string> ids;
        if (std::system(("xwininfo -root -tree >'" + out + "' 2>&1").c_str()) != 0)
            return ids;
        std::istringstream lines(read_or_empty(out));
        const std::string quoted = " \"" + title + (begins ? "" : "\"");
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

    // The dialogs among the windows named as the launcher.
    std::vector<std::string> dialogs_on_screen(const std::string& work)
    {
        std::vector<std::string> dialogs;
        for (const std::string& id : windows_named(work, TITLE))
            if (contains(window_type(work, id), "_NET_WM_WINDOW_TYPE_DIALOG"))
                dialogs.push_back(id);
        return dialogs;
    }

    struct GEOMETRY
    {
        int x = 0, y = 0, width = -1, height = -1;
    };

    GEOMETRY geometry_of(const std::string& work, const std::string& id)
    {
        const std::string out = work + "/geometry.txt";
        GEOMETRY seen;
        if (std::system(("xwininfo -id " + id + " >'" + out + "' 2>&1").c_str()) != 0)
            return seen;
        const std::string text = read_or_empty(out);
        const auto number_after = [&text](const std::string& label) {
            const size_t at = text.find(label);
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
        };
        seen.x = number_after("Absolute upper-left X:");
        seen.y = number_after("Absolute upper-left Y:");
        seen.width = number_after("Width:");
        seen.height = number_after("Height:");
        return seen;
    }

    // A process's parent and state letter from /proc; false once it is gone
    // altogether.
    bool process_status(pid_t pid, pid_t& parent, char& state)
    {
        const std::string stat = read_or_empty("/proc/" + std::to_string(pid) + "/stat");
        // The command's name in parentheses may hold anything: the fields
        // follow its last ')'.
        const size_t close = stat.rfind(')');
        int read_parent = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &read_parent) != 2)
            return false;
        parent = read_parent;
        return true;
    }

    // Running, or stopped: not gone, and not a zombie waiting to be reaped.
    bool alive(pid_t pid)
    {
        pid_t parent = 0;
        char state = 0;
        return process_status(pid, parent, state) && state != 'Z' && state != 'X';
    }

    // Every live process below pid: its children, theirs, and so on.
    std::set<pid_t> descendants_of(pid_t pid)
    {
        std::map<pid_t, std::vector<pid_t>> children;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error))
        {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            pid_t parent = 0;
            char state = 0;
            const pid_t process = std::atoi(name.c_str());
            if (process_status(process, parent, state) && state != 'Z' && state != 'X')
                children[parent].push_back(process);
        }
        std::set<pid_t> found;
        std::vector<pid_t> next{pid};
        while (!next.empty())
        {
            const pid_t at = next.back();
            next.pop_back();
            for (const pid_t child : children[at])
                if (found.insert(child).second)
                    next.push_back(child);
        }
        return found;
    }

    // What a process's descriptors from 3 up lead to: a file's path,
    // "socket:[inode]", "pipe:[inode]" and so on. 0, 1 and 2 are the
    // test's own files for the run.
    std::set<std::string> descriptors_of(pid_t pid)
    {
        std::set<std::string> targets;
        std::error_code error;
        const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& entry : fs::directory_iterator(folder, error))
        {
            if (std::atoi(entry.path().filename().c_str()) < 3)
                continue;
            std::error_code unread;
            const fs::path target = fs::read_symlink(entry.path(), unread);
            if (!unread)
                targets.insert(target.string());
        }
        return targets;
    }

    // The files below folder with their sizes.
    std::map<std::string, uintmax_t> sizes_below(const std::string& folder)
    {
        std::map<std::string, uintmax_t> sizes;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file())
                sizes[it->path().string()] = it->file_size();
        return sizes;
    }

    // The boxes a player meets, each as the launcher brings it up.
    enum class BOX
    {
        SKIN_REPAIR,      // "This program installation appears to be corrupt...": the skin cannot be made again
        ALREADY_RUNNING,  // a second start on an installation in use
        NO_OPENER         // the error page's support link clicked with no web browser opener
    };

    size_t count_of(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    const char* name_of(BOX box)
    {
        switch (box)
        {
        case BOX::SKIN_REPAIR: return "the skin repair's box";
        case BOX::ALREADY_RUNNING: return "the \"already running\" box";
        case BOX::NO_OPENER: return "the no-opener box";
        }
        return "?";
    }

    const std::string ALREADY_RUNNING = "The launcher is already running.";
    // "Ok" of the 500 x 250 error page in the default skin, in window
    // coordinates.
    constexpr const char* OK_AT = "250 218";
    constexpr int OK_X = 250, OK_Y = 218;
    constexpr int SCREEN_W = 1024, SCREEN_H = 768;

    // A box stands whole on the 1024 x 768 screen, with room to spare.
    void expect_fits_the_screen(const GEOMETRY& box, const char* which)
    {
        std::printf("[ note ] %s: %d x %d at %d, %d\n", which, box.width, box.height, box.x, box.y);
        EXPECT_GE(box.x, 0) << which;
        EXPECT_GE(box.y, 0) << which;
        EXPECT_LE(box.x + box.width, SCREEN_W) << which;
        EXPECT_LE(box.y + box.height, SCREEN_H) << which;
        EXPECT_GT(box.width, 0) << which;
        EXPECT_LE(box.width, SCREEN_W * 3 / 4) << which << ": no room to spare";
        EXPECT_LE(box.height, SCREEN_H / 2) << which << ": no room to spare";
    }

    // A download of some seconds.
    constexpr const char* SLOW_PARTS =
        R"({"mode": "parts", "part_size": 4096, "chunk_size": 4096, "part_delay_ms": 15})";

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

        // A skin.bin of noise, and no sources to make it again from.
        void damage_skin()
        {
            hx_testing::write_file(work + "/install/data/skins/viredudi/skin.bin",
                                   hx_testing::noise_bytes(4000, 2463534242u));
            fs::remove(work + "/install/data/skins/viredudi/skin.cfg");
        }

        // Waits until the launcher's dialog is on the screen; empty when the
        // launcher ended or the time ran out first.
        std::string wait_for_dialog(CHILD& launcher)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S);
            while (std::chrono::steady_clock::now() < end)
            {
                const std::vector<std::string> dialogs = dialogs_on_screen(work);
                if (!dialogs.empty())
                    return dialogs.front();
                siginfo_t info{};
                if (waitid(P_PID, launcher.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == launcher.pid)
                    return std::string();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return std::string();
        }

        // A fresh installation (the one before ended with its runs) and the
        // launcher that shows the box, its dialog on the screen. The skin
        // repair's box comes up while the launcher downloads; for the
        // no-opener box the server goes away in the middle of a download,
        // so the error page's link is clicked with part of an archive kept.
        // "Already running" is the shipped launcher's second start beside a
        // scripted first one on its error page.
        void open_box(BOX box, CHILD*& launcher, std::string& dialog)
        {
            end_leftovers();
            ASSERT_TRUE(dialogs_on_screen(work).empty()) << "a box of an earlier case is still on the screen";
            children.clear();
            stop_server();
            fs::remove_all(work + "/install");
            fs::remove_all(root());
            fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
            launcher = nullptr;
            switch (box)
            {
            case BOX::SKIN_REPAIR:
            {
                // The skin is loaded for the download page, once the server
                // has answered; the download goes on behind the box.
                serve("--client-bytes 1500000", SLOW_PARTS);
                const std::string program = install();
                damage_skin();
                launcher = &start({program});
                break;
            }
            case BOX::ALREADY_RUNNING:
            {
                port = closed_port();
                CHILD& first = start_script(install(UNDER_SCRIPT), "until page error\nnote holding\nuntil file " +
                                                                      work + "/never\n");
                ASSERT_TRUE(first.wait_for_output("note holding done"))
                    << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
                launcher = &start({install()});
                break;
            }
            case BOX::NO_OPENER:
            {
                serve("--client-bytes 1500000", SLOW_PARTS);
                const std::string program = install(UNDER_SCRIPT);
                const std::string nothing = work + "/nothing_here";
                const SCOPED_ENVIRONMENT environment{{"PATH", nothing.c_str()}, {"HX_SCRIPT_DESKTOP_BOXES", "1"}};
                // The link's place is printed; "past the box" once the box
                // has gone and the launcher waits for events again.
                launcher = &start_script(
                    program, "until page download\nuntil percent 1\nnote downloading\nuntil page error\n"
                             "until label Ok at " + std::string(OK_AT) + "\nuntil focus Ok\nkey " +
                                 std::to_string(host::KEY::TAB) + "\nuntil focus support\nuntil label support\nkey " +
                                 std::to_string(host::KEY::RETURN) + "\nuntil file " + box_closed() +
                                 "\nnote past the box\nuntil file " + work + "/never\n");
                ASSERT_TRUE(launcher->wait_for_output("note downloading done"))
                    << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
                stop_server();
                break;
            }
            }
            dialog = wait_for_dialog(*launcher);
            ASSERT_FALSE(dialog.empty()) << name_of(box) << " did not come up; stderr: "
                                         << read_or_empty(work + "/run" + std::to_string(runs) + ".err");
        }

        // The launcher's processes gone and no dialog on the screen, waited
        // for within limit_ms; the time it took, or -1 when they stayed.
        int64_t wait_until_gone(const std::set<pid_t>& box, int64_t limit_ms)
        {
            const auto start = std::chrono::steady_clock::now();
            for (;;)
            {
                bool left = !dialogs_on_screen(work).empty();
                for (const pid_t pid : box)
                    left = left || alive(pid);
                const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start).count();
                if (!left)
                    return ms;
                if (ms > limit_ms)
                    return -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }

        // The processes of a box that outlived its launcher (a failed case)
        // would stand in the next case's way: this test started them, and
        // ends them.
        void end_leftovers()
        {
            bool ended = false;
            for (const pid_t pid : box_processes)
                if (alive(pid))
                    ended = kill(pid, SIGKILL) == 0 || ended;
            box_processes.clear();
            if (ended)
                wait_until_gone({}, 5000);
        }
        void TearDown() override
        {
            children.clear();
            end_leftovers();
            LAUNCHER_ON_DISPLAY::TearDown();
        }

        // Every process below the launcher that shows the box, as found
        // before the launcher ends.
        std::set<pid_t> box_of(const CHILD& launcher)
        {
            const std::set<pid_t> found = descendants_of(launcher.pid);
            box_processes.insert(found.begin(), found.end());
            return found;
        }

        std::set<pid_t> box_processes;

        // SIGTERM to a launcher whose corrupt-installation box is up: it
        // ends with status 1, the box's text said once, and the box goes
        // with it.
        void expect_sigterm_ends_the_corrupt_installation_box(CHILD& launcher)
        {
            const std::set<pid_t> box = box_of(launcher);
            ASSERT_EQ(kill(launcher.pid, SIGTERM), 0);
            const RUN_RESULT run = launcher.wait(RUN_LIMIT_S / 3);
            EXPECT_EQ(run.status, 1) << describe(run);
            EXPECT_EQ(count_of(run.err, "This program installation appears to be corrupt"), 1u) << run.err;
            EXPECT_GE(wait_until_gone(box, 20000), 0) << "the box outlived its launcher";
        }

        // Made by the test once the no-opener box has gone: the script
        // then says "past the box".
        std::string box_closed() const { return work + "/box_closed"; }

        // The launcher's own window, beside its boxes.
        std::string main_window()
        {
            const std::vector<std::string> dialogs = dialogs_on_screen(work);
            for (const std::string& id : windows_named(work, TITLE))
                if (std::find(dialogs.begin(), dialogs.end(), id) == dialogs.end())
                    return id;
            return std::string();
        }

        // Real input through the X server's test extension, as a person's
        // pointer and keys give it.
        bool xdotool(const std::string& arguments)
        {
            return std::system(("xdotool " + arguments + " >>'" + work + "/xdotool.log' 2>&1").c_str()) == 0;
        }

        // The middle of a link's first word (the error page's "support"
        // unless named) in the launcher's window, and its top, where this
        // run printed them; false when it did not.
        bool link_middle(int& x, int& y, int& link_top, const std::string& word = "support")
        {
            const std::string out = read_or_empty(work + "/run" + std::to_string(runs) + ".out");
            const std::string said = "script: label " + word + " in window 0 at ";
            const size_t at = out.rfind(said);
            int left = 0, top = 0, width = 0, height = 0;
            if (at == std::string::npos ||
                std::sscanf(out.c_str() + at + said.size(), "%d %d size %d %d", &left, &top, &width, &height) != 4)
                return false;
            x = left + width / 2;
            y = top + height / 2;
            link_top = top;
            return true;
        }

        // The whole screen as the display shows it now; error set when it
        // could not be read.
        xwd_file::SCREEN_SHOT screen()
        {
            const std::string file = work + "/screen.xwd";
            xwd_file::SCREEN_SHOT shot;
            if (std::system(("xwd -root -silent -out '" + file + "'").c_str()) != 0)
                shot.error = "xwd failed";
            else
                shot = xwd_file::read_xwd(read_or_empty(file));
            return shot;
        }

        // With WM_PICTURE_DIR set, the whole screen as <name>.png there.
        void save_screen(const std::string& name)
        {
            const char* pictures = std::getenv("WM_PICTURE_DIR");
            if (!pictures)
                return;
            const xwd_file::SCREEN_SHOT shot = screen();
            if (shot.error.empty())
                xwd_file::write_png(shot, 0, 0, shot.width, shot.height, std::string(pictures) + "/" + name + ".png");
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
    // Without its sources the skin cannot be made again: only then is the
    // player told, in the box.
    damage_skin();

    CHILD& child = start({program});
    const std::string dialog = wait_for_dialog(child);
    const std::string err = read_or_empty(work + "/run" + std::to_string(runs) + ".err");
    ASSERT_FALSE(dialog.empty()) << windows_named(work, TITLE).size() << " windows named \"" << TITLE
                                 << "\", none a dialog; stderr: " << err;
    EXPECT_TRUE(contains(err, std::string(TITLE) + ": This program installation appears to be corrupt")) << err;

    save_screen("launcher_alert_box");
    // Still waiting for the player: the box holds the launcher.
    siginfo_t info{};
    EXPECT_FALSE(waitid(P_PID, child.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid);
}

// A skin without a font to write with anywhere (its own folder giving none
// and the data folder's fonts gone too) is a skin that cannot be made: the
// same box instead of pages without a word, and the same end when the
// player is done with it (here a SIGTERM, as in the test below: status 1
// and the text on stderr). The box's picture for each case is saved with
// WM_PICTURE_DIR.
TEST_F(LauncherAlertBox, ASkinWithNoFontAnywhereBringsUpTheSkinRepairsBox)
{
    for (const UNUSABLE_FONTS& c : {UNUSABLE_FONT_CASES[0], UNUSABLE_FONT_CASES[2]})
    {
        SCOPED_TRACE(c.name);
        end_leftovers();
        ASSERT_TRUE(dialogs_on_screen(work).empty()) << "a box of an earlier case is still on the screen";
        children.clear();
        fs::remove_all(work + "/install");
        fs::remove_all(work + "/planted_fonts");
        fs::remove_all(root());
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        // No server named: the error page, the first page to need the
        // skin, comes at once.
        const std::string program = install(HX_LAUNCHER_PROGRAM, "");
        const std::string fonts = work + "/install/data/skins/viredudi/fonts";
        c.plant(fonts);
        fs::remove_all(work + "/install/data/fonts");

        CHILD& launcher = start({program});
        const std::string dialog = wait_for_dialog(launcher);
        const std::string err = read_or_empty(work + "/run" + std::to_string(runs) + ".err");
        ASSERT_FALSE(dialog.empty()) << "no box; stderr: " << err;
        EXPECT_TRUE(contains(err, std::string(TITLE) + ": This program installation appears to be corrupt")) << err;
        EXPECT_TRUE(contains(run_log(), no_font_anywhere_line(fonts, c))) << run_log();
        save_screen(std::string("launcher_fonts_box_") + c.name);

        expect_sigterm_ends_the_corrupt_installation_box(launcher);
    }
}

// A launcher without its data folder, started from the desktop, has no
// splash picture to show: the player gets the corrupt-installation box
// (before, a window for under a second and nothing else), while the log
// says which picture is missing and where. The run ends with status 1 once
// the player is done with the box (here a SIGTERM).
TEST_F(LauncherAlertBox, ALauncherWithoutItsDataFolderBringsUpTheCorruptInstallationBox)
{
    const std::string program = install(HX_LAUNCHER_PROGRAM, "");
    const std::string installation = fs::canonical(work + "/install").string();
    fs::remove_all(installation + "/data");
    // The walk for the data folder goes up to "/".
    for (fs::path above = fs::path(installation).parent_path(); above != above.root_path();
         above = above.parent_path())
        ASSERT_FALSE(fs::exists(above / "data")) << above;

    CHILD& launcher = start({program});
    const std::string dialog = wait_for_dialog(launcher);
    const std::string err = read_or_empty(work + "/run" + std::to_string(runs) + ".err");
    ASSERT_FALSE(dialog.empty()) << "no box; stderr: " << err;
    EXPECT_TRUE(contains(err, std::string(TITLE) + ": This program installation appears to be corrupt")) << err;
    // Without a data folder, the pictures are looked for in the
    // installation's own.
    const std::string line = "Couldn't load splash screen image from " + installation + "\n";
    EXPECT_TRUE(contains(err, "launcher: " + line)) << err;
    const std::string log = read_or_empty(log_file_said(err));
    EXPECT_TRUE(contains(log, " ending: " + line)) << log_file_said(err) << "\n" << log;
    expect_fits_the_screen(geometry_of(work, dialog), "the corrupt-installation box");
    save_screen("launcher_no_data_box");

    expect_sigterm_ends_the_corrupt_installation_box(launcher);
}

// A box goes with its launcher: killed without warning (SIGKILL, the
// desktop's "Force Quit" for a window that stopped answering) or hung up
// (SIGHUP), the launcher leaves no process and no box behind. The box's
// process holds none of the launcher's descriptors (the installation's
// lock, the log, the display's connection), so the next start runs.
TEST_F(LauncherAlertBox, ABoxGoesWithItsLauncherHoweverTheLauncherEnds)
{
    const struct
    {
        BOX box;
        int signal;
    } cases[] = {
        {BOX::SKIN_REPAIR, SIGKILL}, {BOX::ALREADY_RUNNING, SIGKILL}, {BOX::NO_OPENER, SIGKILL},
        {BOX::SKIN_REPAIR, SIGHUP},  {BOX::ALREADY_RUNNING, SIGHUP},  {BOX::NO_OPENER, SIGHUP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(name_of(c.box)) + ", " + strsignal(c.signal));
        CHILD* launcher = nullptr;
        std::string dialog;
        ASSERT_NO_FATAL_FAILURE(open_box(c.box, launcher, dialog));
        const std::set<pid_t> box = box_of(*launcher);
        EXPECT_FALSE(box.empty()) << "no process shows the box";
        const std::set<std::string> held = descriptors_of(launcher->pid);
        for (const pid_t pid : box)
            for (const std::string& target : descriptors_of(pid))
                EXPECT_FALSE(held.count(target)) << "the box's process " << pid << " holds the launcher's " << target;

        ASSERT_EQ(kill(launcher->pid, c.signal), 0);
        const RUN_RESULT run = launcher->wait();
        EXPECT_EQ(run.signal, c.signal) << describe(run);
        const int64_t ms = wait_until_gone(box, 20000);
        std::printf("[ note ] %s, %s: the box gone %lld ms after its launcher\n", name_of(c.box),
                    strsignal(c.signal), static_cast<long long>(ms));
        // The box's process is killed with its parent (PR_SET_PDEATHSIG):
        // how soon its window leaves the screen is the machine's load, so
        // only a box that stays is a failure.
        EXPECT_GE(ms, 0) << "the box outlived its launcher by 20 s: " << dialogs_on_screen(work).size()
                         << " dialogs on the screen";

        // The second start never held the installation.
        if (c.box == BOX::ALREADY_RUNNING)
            continue;
        int fd = -1;
        EXPECT_EQ(host::file_lock_try(root() + "/installation.lock", fd), 0) << "the installation is still held";
        host::file_lock_release(fd);
        // The scripted launcher as installed, when it is: a box that
        // outlived it would still run its file.
        const std::string scripted = work + "/install/" + fs::path(UNDER_SCRIPT).filename().string();
        const RUN_RESULT next =
            run_script(fs::exists(scripted) ? scripted : install(UNDER_SCRIPT), "until page splash\nquit\n");
        EXPECT_FALSE(contains(next.err, ALREADY_RUNNING)) << describe(next);
        EXPECT_TRUE(contains(next.err, "launcher: log file")) << describe(next);
    }
}

// SIGTERM and SIGINT end a launcher that shows a box as they end one that
// shows none: the box goes, and the launcher goes on to its end. After the
// no-opener box that is the end of a quit request: its settings written
// back, and the part of the archive it had kept for the next start. The
// skin repair's box ends the run as it does when closed; a second start
// ends with status 0.
TEST_F(LauncherAlertBox, SigtermAndSigintEndTheLauncherWithABoxOpen)
{
    const struct
    {
        BOX box;
        int signal;
        int status;
        const char* said;  // on stderr, once
    } cases[] = {
        {BOX::SKIN_REPAIR, SIGTERM, 1, "Quendale Launcher: This program installation appears to be corrupt"},
        {BOX::ALREADY_RUNNING, SIGTERM, 0, "Quendale Launcher: The launcher is already running."},
        {BOX::NO_OPENER, SIGTERM, 0, "Quendale Launcher: The web page could not be opened"},
        {BOX::SKIN_REPAIR, SIGINT, 1, "Quendale Launcher: This program installation appears to be corrupt"},
        {BOX::ALREADY_RUNNING, SIGINT, 0, "Quendale Launcher: The launcher is already running."},
        {BOX::NO_OPENER, SIGINT, 0, "Quendale Launcher: The web page could not be opened"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(name_of(c.box)) + ", " + strsignal(c.signal));
        CHILD* launcher = nullptr;
        std::string dialog;
        ASSERT_NO_FATAL_FAILURE(open_box(c.box, launcher, dialog));
        const std::set<pid_t> box = box_of(*launcher);
        const std::map<std::string, uintmax_t> partial = sizes_below(root() + "/temp/downloads");
        if (c.box == BOX::NO_OPENER)
        {
            uintmax_t kept = 0;
            for (const auto& [path, size] : partial)
                kept += size;
            ASSERT_GT(kept, 0u) << "no part of an archive before the signal";
        }

        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(launcher->pid, c.signal), 0);
        const RUN_RESULT run = launcher->wait(RUN_LIMIT_S / 3);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        std::printf("[ note ] %s, %s: the launcher ended %lld ms after the signal\n", name_of(c.box),
                    strsignal(c.signal), static_cast<long long>(took));
        EXPECT_FALSE(run.timed_out) << "still running " << RUN_LIMIT_S / 3 << " s after the signal";
        EXPECT_EQ(run.signal, 0) << describe(run);
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_EQ(count_of(run.err, c.said), 1u) << run.err;
        EXPECT_GE(wait_until_gone(box, 20000), 0) << "the box outlived its launcher";
        if (c.box != BOX::NO_OPENER)
            continue;
        std::vector<std::string> keys;
        for (const auto& [key, value] : settings_entries(read_or_empty(config_path())))
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"APPLICATION_ABBREVIATED_NAME", "AUTO_LAUNCH", "CLUSTER_ID",
                                                  "HOST_NAME", "PORT_NUMBER", "THREAD_STACK_SIZE"}))
            << "launcher.cfg was not written back:\n" << read_or_empty(config_path());
        EXPECT_EQ(sizes_below(root() + "/temp/downloads"), partial) << "the part of the archive was not kept";
    }
}

// The no-opener box gives the whole support address, which alone is
// wider than the screen: its text is laid out in lines that fit a 1024 x
// 768 screen with room to spare, and the address stays whole on stderr and
// in the log.
TEST_F(LauncherAlertBox, TheNoOpenerBoxFitsTheScreen)
{
    CHILD* launcher = nullptr;
    std::string dialog;
    ASSERT_NO_FATAL_FAILURE(open_box(BOX::NO_OPENER, launcher, dialog));
    expect_fits_the_screen(geometry_of(work, dialog), "the no-opener box");

    save_screen("launcher_no_opener_box");

    // The log names the address whole, and stderr gives the message on one
    // line as it stands.
    const std::string log = run_log();
    const std::string before = "the link ", after = " could not be opened";
    const size_t at = log.find(before);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string address = log.substr(at + before.size(), log.find(after, at) - at - before.size());
    EXPECT_EQ(address.rfind("support.quendale.com/", 0), 0u) << address;
    EXPECT_TRUE(contains(address, "kbarticleid=")) << address;
    EXPECT_EQ(address.find_first_of(" \n"), std::string::npos) << address;
    EXPECT_TRUE(contains(read_or_empty(work + "/run" + std::to_string(runs) + ".err"),
                         "Quendale Launcher: The web page could not be opened: no web browser was found. Please open " +
                             address + " in your web browser.\n"));
}

// While a box is up the launcher's window takes no clicks, as a modal box's
// parent: the error page's link clicked twice behind the no-opener box
// (dragged aside first, so that the link shows) brings no box after it,
// and the link is reported once. Closed with its OK, the box leaves the
// launcher on its page, whose Ok then ends it. A quit request with the
// clicks queued (SIGTERM, SIGINT, the desktop's close of the window) ends
// the launcher as it ends one without a box, and no box is left.
TEST_F(LauncherAlertBox, ClicksBehindABoxAreNotHandledAfterIt)
{
    HX_REQUIRE_TOOLS("xdotool");
    enum class END
    {
        OK,      // the box's OK, then the error page's Ok
        SIGNAL,
        CLOSE    // the desktop's close of the launcher's window
    };
    const struct
    {
        END end;
        int signal;
        const char* name;
    } cases[] = {
        {END::OK, 0, "the box's OK"},
        {END::SIGNAL, SIGTERM, "SIGTERM"},
        {END::SIGNAL, SIGINT, "SIGINT"},
        {END::CLOSE, 0, "the window's close"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHILD* launcher = nullptr;
        std::string dialog;
        ASSERT_NO_FATAL_FAILURE(open_box(BOX::NO_OPENER, launcher, dialog));
        const std::set<pid_t> box = box_of(*launcher);
        const std::string window = main_window();
        ASSERT_FALSE(window.empty()) << "no window of the launcher beside its box";
        const GEOMETRY page = geometry_of(work, window);
        int link_x = 0, link_y = 0;
        int link_top = 0;
        ASSERT_TRUE(link_middle(link_x, link_y, link_top))
            << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
        const GEOMETRY first = geometry_of(work, dialog);

        // The box below the launcher's window, the link in sight; then two
        // clicks on it.
        ASSERT_TRUE(xdotool("windowmove --sync " + dialog + " " + std::to_string(page.x) + " " +
                            std::to_string(page.y + page.height + 10)));
        const GEOMETRY moved = geometry_of(work, dialog);
        ASSERT_GE(moved.y, page.y + page.height) << "the box still covers the window";
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(page.x + link_x) + " " +
                            std::to_string(page.y + link_y) + " click --repeat 2 --delay 150 1"));

        // The part of the window that the box uncovered, above the link
        // (whose look follows the pointer), shows the page again while
        // the box is up: within a few pumps, not a pixel of the box's
        // own grey left in it but what the page has of it.
        const int band_left = std::max(first.x, page.x);
        const int band_right = std::min(first.x + first.width, page.x + page.width);
        const int band_top = page.y, band_bottom = std::min(first.y + first.height, page.y + link_top - 3);
        ASSERT_LT(band_left, band_right);
        ASSERT_LT(band_top, band_bottom);
        xwd_file::SCREEN_SHOT aside;
        size_t grey = 0;
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
        {
            aside = screen();
            ASSERT_EQ(aside.error, "");
            const uint32_t box_grey = aside.at(moved.x + 3, moved.y + 3);
            grey = 0;
            for (int y = band_top; y < band_bottom; ++y)
                for (int x = band_left; x < band_right; ++x)
                    grey += aside.at(x, y) == box_grey ? 1 : 0;
        } while (grey * 100 > static_cast<size_t>((band_right - band_left) * (band_bottom - band_top)) &&
                 std::chrono::steady_clock::now() < patience);
        EXPECT_LE(grey * 100, static_cast<size_t>((band_right - band_left) * (band_bottom - band_top)))
            << grey << " pixels of the box's grey stay where the box was";
        if (c.end == END::OK)
            save_screen("launcher_box_clicks_behind");

        // Until done() holds, the launcher ends, it starts a box again (a
        // process of its own beside the first box's: the display may give
        // a new box's window the id the first one had), or the limit is
        // reached.
        bool again = false;
        const auto watch = [&](const std::function<bool()>& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
            for (;;)
            {
                for (const pid_t pid : box_of(*launcher))
                    again = again || !box.count(pid);
                siginfo_t info{};
                const bool ended = waitid(P_PID, launcher->pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                   info.si_pid == launcher->pid;
                if (again || ended || done() || std::chrono::steady_clock::now() > limit)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        auto sent = std::chrono::steady_clock::now();
        switch (c.end)
        {
        case END::OK:
        {
            ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(moved.x + moved.width / 2) + " " +
                                std::to_string(moved.y + moved.height - 25) + " click 1"));
            watch([&] {
                const std::vector<std::string> dialogs = dialogs_on_screen(work);
                return std::find(dialogs.begin(), dialogs.end(), dialog) == dialogs.end();
            });
            hx_testing::write_file(box_closed(), "");
            // The launcher past the box and waiting for events again: the
            // page's Ok comes after whatever it still had queued.
            watch([&] { return contains(read_or_empty(work + "/run" + std::to_string(runs) + ".out"),
                                        "note past the box done"); });
            // The launcher's own drawing of that part, once past the box,
            // is what was shown while the box was up.
            if (!again)
            {
                const xwd_file::SCREEN_SHOT past = screen();
                ASSERT_EQ(past.error, "");
                size_t differ = 0;
                for (int y = band_top; y < band_bottom; ++y)
                    for (int x = band_left; x < band_right; ++x)
                        differ += past.at(x, y) != aside.at(x, y) ? 1 : 0;
                EXPECT_EQ(differ, 0u) << "pixels the launcher drew otherwise after the box";
                ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(page.x + OK_X) + " " +
                                    std::to_string(page.y + OK_Y) + " click 1"));
            }
            break;
        }
        case END::SIGNAL: ASSERT_EQ(kill(launcher->pid, c.signal), 0); break;
        case END::CLOSE:
        {
            const std::string command = "'" + hx_testing::python() + "' -B -S '" + source_path("launcher/tests/e2e/close_window.py") + "' " +
                                        window + " >>'" + work + "/close.log' 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << read_or_empty(work + "/close.log");
            // Sent once the script has ended (it waits for the display).
            sent = std::chrono::steady_clock::now();
            break;
        }
        }
        if (!again)
            watch([] { return false; });
        if (again)
        {
            // The second box on the screen, for the picture.
            for (int tries = 0; tries < 100 && dialogs_on_screen(work).empty(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            save_screen("launcher_box_came_again");
        }
        const RUN_RESULT run = launcher->wait(again ? 0 : RUN_LIMIT_S / 3);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        std::printf("[ note ] clicks behind the box, then %s: the launcher ended %lld ms after it\n", c.name,
                    static_cast<long long>(took));
        EXPECT_FALSE(again) << "a box came up again after " << c.name;
        EXPECT_FALSE(run.timed_out) << "still running " << RUN_LIMIT_S / 3 << " s after " << c.name;
        EXPECT_EQ(run.signal, 0) << describe(run);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(count_of(run_log(), " could not be opened"), 1u) << run_log();
        EXPECT_EQ(count_of(run.err, "Quendale Launcher: The web page could not be opened"), 1u) << run.err;
        EXPECT_GE(wait_until_gone(box, 20000), 0) << "a box outlived its launcher";
    }
}

// The download goes on behind a box: the download page's link, clicked
// with no web browser opener, brings up its box while the server holds the
// client's archive part way; released once the box is up, the rest of it
// and the add-ons after it arrive while the box still stands. After its
// OK the launcher has everything installed, each archive fetched once.
// Before, nothing arrived until the box was closed: the worker's passes
// followed the window's ticks, which a box holds.
TEST_F(LauncherAlertBox, TheDownloadGoesOnBehindABox)
{
    HX_REQUIRE_TOOLS("xdotool");
    const std::string go = work + "/client_go";
    serve("--client-bytes 400000 --app-description '<Help:url#support.quendale.com/help>'",
          R"({"mode": "parts", "part_size": 4096, "chunk_size": 4096, "faults": [{"kind": "stall_part", )"
          R"("path": "app", "after": 16384, "until_file": ")" + go + "\"}]}");
    const std::string program = install(UNDER_SCRIPT);
    const std::string nothing = work + "/nothing_here";
    CHILD* launcher = nullptr;
    {
        const SCOPED_ENVIRONMENT environment{{"PATH", nothing.c_str()}, {"HX_SCRIPT_DESKTOP_BOXES", "1"}};
        launcher = &start_script(program, "until page download\nuntil label Help\nnote link shown\nuntil file " +
                                              box_closed() + "\nnote past the box\nuntil worker finished\nquit\n");
    }
    const std::string out_path = work + "/run" + std::to_string(runs) + ".out";
    ASSERT_TRUE(launcher->wait_for_output("note link shown done")) << read_or_empty(out_path);
    // The window's title counts the downloads.
    const std::vector<std::string> downloading = windows_named(work, "Downloading ", true);
    ASSERT_EQ(downloading.size(), 1u) << read_or_empty(out_path);
    const GEOMETRY page = geometry_of(work, downloading.front());
    int link_x = 0, link_y = 0, link_top = 0;
    ASSERT_TRUE(link_middle(link_x, link_y, link_top, "Help")) << read_or_empty(out_path);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(page.x + link_x) + " " +
                        std::to_string(page.y + link_y) + " click 1"));
    const std::string dialog = wait_for_dialog(*launcher);
    ASSERT_FALSE(dialog.empty()) << "the link's box did not come up; stderr: "
                                 << read_or_empty(work + "/run" + std::to_string(runs) + ".err");
    const std::set<pid_t> box = box_of(*launcher);

    // The archive released: the whole download, every add-on's files,
    // arrives while the box is up.
    const std::vector<std::string> files = {"client/app_7/quendale", "skins/viredudi/skin.cfg",
                                            "match3d/anims/anims/part.bin", "match3d/textures/textures/part.bin",
                                            "match3d/meshes_pitch/meshes_pitch/part.bin"};
    const auto all_installed = [&] {
        return std::all_of(files.begin(), files.end(),
                           [&](const std::string& file) { return fs::exists(add_ons() + "/" + file); });
    };
    const auto missing = [&] {
        std::string names;
        for (const std::string& file : files)
            if (!fs::exists(add_ons() + "/" + file))
                names += " " + file;
        return names;
    };
    uintmax_t held = 0;
    for (const auto& [path, size] : sizes_below(root() + "/temp/downloads"))
        held += size;
    hx_testing::write_file(go, "");
    const auto released = std::chrono::steady_clock::now();
    const auto limit = released + std::chrono::seconds(RUN_LIMIT_S);
    bool box_up = true;
    while (!all_installed() && box_up && std::chrono::steady_clock::now() < limit)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<std::string> dialogs = dialogs_on_screen(work);
        box_up = std::find(dialogs.begin(), dialogs.end(), dialog) != dialogs.end();
    }
    std::printf("[ note ] behind the box: %llu bytes of the client's archive held; the wait for the rest ended "
                "%lld ms after the release\n",
                static_cast<unsigned long long>(held),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - released)
                                           .count()));
    ASSERT_TRUE(box_up) << "the box went before the download was done";
    EXPECT_TRUE(all_installed()) << "the download stood still behind the box; not installed:" << missing();
    save_screen("launcher_download_behind_box");

    // The box's OK; the launcher goes on from its page.
    const GEOMETRY shown = geometry_of(work, dialog);
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(shown.x + shown.width / 2) + " " +
                        std::to_string(shown.y + shown.height - 25) + " click 1"));
    EXPECT_GE(wait_until_gone(box, 20000), 0) << "the box did not go with its OK";
    hx_testing::write_file(box_closed(), "");
    const RUN_RESULT run = launcher->wait();
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, "note past the box done")) << run.out;
    EXPECT_TRUE(all_installed());
    const std::string log = run_log();
    EXPECT_EQ(count_of(log, " could not be opened"), 1u) << log;
    EXPECT_EQ(count_of(log, " downloading app version 7 "), 1u) << log;
    // Nothing of the client's archive was asked for twice.
    std::vector<long> offsets;
    std::istringstream events(read_or_empty(work + "/server_events.jsonl"));
    for (std::string line; std::getline(events, line);)
        if (server_event_field(line, "id") == "1400" && server_event_field(line, "path") == "\"app\"")
            offsets.push_back(std::atol(server_event_field(line, "offset").c_str()));
    ASSERT_FALSE(offsets.empty());
    EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()) &&
                std::adjacent_find(offsets.begin(), offsets.end()) == offsets.end())
        << offsets.size() << " requests, the offsets asked for again";
}

// A client program that the system refuses to start though it is
// executable (here its interpreter is not installed), from the shipped
// launcher's splash with nothing to download: the box that says so, and
// that promises no repair, stands on the screen as a dialog that fits it;
// standard error has its text whole on one line and the reason. The launcher, ended
// by SIGTERM, takes the box with it and ends as a closed box ends it.
TEST_F(LauncherAlertBox, TheBoxOfAClientThatCannotBeStartedFitsTheScreen)
{
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string client = add_ons() + "/client/app_7/quendale";
    hx_testing::write_file(client, "#!/no/such/interpreter\nexit 0\n");
    ASSERT_EQ(chmod(client.c_str(), 0755), 0);
    CHILD& launcher = start({install()});
    const std::string dialog = wait_for_dialog(launcher);
    ASSERT_FALSE(dialog.empty()) << "no box came up; stderr: "
                                 << read_or_empty(work + "/run" + std::to_string(runs) + ".err");
    expect_fits_the_screen(geometry_of(work, dialog), "the box of a client that cannot be started");
    save_screen("launcher_client_not_runnable_box");

    const std::set<pid_t> processes = box_of(launcher);
    ASSERT_EQ(kill(launcher.pid, SIGTERM), 0);
    const RUN_RESULT run = launcher.wait();
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_GE(wait_until_gone(processes, 20000), 0) << "the box outlived its launcher";
    EXPECT_TRUE(contains(run.err, "Quendale Launcher: The game could not be started: its program cannot be run on "
                                  "this computer. Starting the launcher again will not change this. Please "
                                  "contact support.\n"))
        << run.err;
    EXPECT_FALSE(contains(run.err, "Please start the launcher again")) << run.err;
    EXPECT_TRUE(contains(run.err, "the game client " + client + " cannot be started: the interpreter its first "
                                  "line names, /no/such/interpreter, is missing (No such file or directory)"))
        << run.err;
}
