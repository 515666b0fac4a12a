// The desktop's alert box of the launcher program itself (not the scripted
// one, which reports its alerts on standard output): a damaged skin that
// cannot be made again from its sources, on a virtual X display, brings up
// a dialog window titled as the launcher, seen from outside with xwininfo
// and xprop. Each box a player can meet (the skin repair's, "already
// running", the link's without a web browser opener) goes with its
// launcher however that ends, holds nothing of it, and fits the screen.
#include "launcher/tests/e2e/display_fixture.h"
#include "launcher/tests/e2e/unusable_fonts.h"

#include "testing/xwd_file.h"

#include "host/events.h"
#include "host/file_lock.h"

#include <filesystem>
#include <map>
#include <set>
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
    constexpr int SCREEN_W = 1024, SCREEN_H = 768;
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
            std::string noise(4000, '\0');
            uint32_t state = 2463534242u;
            for (char& c : noise)
            {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                c = static_cast<char>(state);
            }
            hx_testing::write_file(work + "/install/data/skins/viredudi/skin.bin", noise);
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
                launcher = &start_script(
                    program, "until page download\nuntil percent 1\nnote downloading\nuntil page error\n"
                             "until label Ok at " + std::string(OK_AT) + "\nuntil focus Ok\nkey " +
                                 std::to_string(host::KEY::TAB) + "\nuntil focus support\nkey " +
                                 std::to_string(host::KEY::RETURN) + "\nuntil file " + work + "/never\n");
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

        // With WM_PICTURE_DIR set, the whole screen as <name>.png there.
        void save_screen(const std::string& name)
        {
            const char* pictures = std::getenv("WM_PICTURE_DIR");
            if (!pictures)
                return;
            const std::string file = work + "/screen.xwd";
            if (std::system(("xwd -root -silent -out '" + file + "'").c_str()) != 0)
                return;
            const xwd_file::SCREEN_SHOT shot = xwd_file::read_xwd(read_or_empty(file));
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

// A skin without a font to write with is a skin that cannot be made: the
// same box instead of pages without a word, and the same end when the
// player is done with it (here a SIGTERM, as in the test below: status 1
// and the text on stderr). The box's picture for each case is saved with
// WM_PICTURE_DIR.
TEST_F(LauncherAlertBox, ASkinWithoutAUsableFontBringsUpTheSkinRepairsBox)
{
    for (const UNUSABLE_FONTS& c : UNUSABLE_FONT_CASES)
    {
        SCOPED_TRACE(c.name);
        end_leftovers();
        ASSERT_TRUE(dialogs_on_screen(work).empty()) << "a box of an earlier case is still on the screen";
        children.clear();
        fs::remove_all(work + "/install");
        fs::remove_all(root());
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        // No server named: the error page, the first page to need the
        // skin, comes at once.
        const std::string program = install(HX_LAUNCHER_PROGRAM, "");
        const std::string fonts = work + "/install/data/skins/viredudi/fonts";
        c.plant(fonts);

        CHILD& launcher = start({program});
        const std::string dialog = wait_for_dialog(launcher);
        const std::string err = read_or_empty(work + "/run" + std::to_string(runs) + ".err");
        ASSERT_FALSE(dialog.empty()) << "no box; stderr: " << err;
        EXPECT_TRUE(contains(err, std::string(TITLE) + ": This program installation appears to be corrupt")) << err;
        EXPECT_TRUE(contains(run_log(), unusable_fonts_line(fonts, c))) << run_log();
        save_screen(std::string("launcher_fonts_box_") + c.name);

        const std::set<pid_t> box = box_of(launcher);
        ASSERT_EQ(kill(launcher.pid, SIGTERM), 0);
        const RUN_RESULT run = launcher.wait(RUN_LIMIT_S / 3);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_TRUE(contains(run.err, "launcher: This program installation appears to be corrupt")) << run.err;
        EXPECT_GE(wait_until_gone(box, 20000), 0) << "the box outlived its launcher";
    }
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
        EXPECT_GE(ms, 0) << "the box outlived its launcher by 20 s: " << dialogs_on_screen(work).size()
                         << " dialogs on the screen";
        EXPECT_LE(ms, 1000) << "the box outlived its launcher by more than a second";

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
        const char* said;  // on stderr after the signal
    } cases[] = {
        {BOX::SKIN_REPAIR, SIGTERM, 1, "launcher: This program installation appears to be corrupt"},
        {BOX::ALREADY_RUNNING, SIGTERM, 0, "Quendale Launcher: The launcher is already running."},
        {BOX::NO_OPENER, SIGTERM, 0, "Quendale Launcher: The web page could not be opened"},
        {BOX::SKIN_REPAIR, SIGINT, 1, "launcher: This program installation appears to be corrupt"},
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
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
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
    const GEOMETRY box = geometry_of(work, dialog);
    std::printf("[ note ] the no-opener box: %d x %d at %d, %d\n", box.width, box.height, box.x, box.y);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, SCREEN_W);
    EXPECT_LE(box.y + box.height, SCREEN_H);
    EXPECT_GT(box.width, 0);
    EXPECT_LE(box.width, SCREEN_W * 3 / 4) << "no room to spare";
    EXPECT_LE(box.height, SCREEN_H / 2) << "no room to spare";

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
