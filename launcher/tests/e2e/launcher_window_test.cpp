// The launcher in a real window on a virtual X display, measured from
// outside as the desktop has it (xwininfo for the window, xwd for its
// pixels): the error page a player meets after a failure on the download
// page, and straight from the splash. Skipped where Xvfb, xwininfo or xwd
// is missing, but failed in CI (CI=true), where scripts/install-deps
// installs them.
#include "launcher/tests/e2e/display_fixture.h"
#include "launcher/tests/e2e/unusable_fonts.h"

#include "testing/noise.h"
#include "testing/ordinary_user.h"
#include "testing/said_once.h"
#include "testing/xwd_file.h"

#include "host/events.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace launcher_e2e;

namespace
{
    constexpr int SCREEN_W = 1024, SCREEN_H = 768;
    // "Ok" of the 500 x 250 error page in the default skin, in window
    // coordinates: its middle, and a point on its blue face.
    constexpr const char* OK_AT = "250 218";
    constexpr int OK_FACE_X = 240, OK_FACE_Y = 216;

    // The launcher's main window as the X server has it.
    struct WINDOW_SEEN
    {
        bool found = false;
        bool viewable = false;
        int x = 0, y = 0, width = 0, height = 0;
    };

    int number_after(const std::string& text, const std::string& label)
    {
        const size_t at = text.find(label);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
    }

    // "-id <id>" of the first window in the screen's tree whose line holds
    // mark; empty when none does.
    std::string window_in_tree(const std::string& work, const std::string& mark)
    {
        const std::string tree = work + "/xwininfo_tree.txt";
        if (std::system(("xwininfo -root -tree >'" + tree + "' 2>&1").c_str()) != 0)
            return "";
        const std::string text = read_or_empty(tree);
        const size_t at = text.find(mark);
        const size_t id = at == std::string::npos ? at : text.rfind("0x", at);
        return id == std::string::npos ? "" : "-id " + text.substr(id, text.find(' ', id) - id);
    }

    // The window that xwininfo's which names; not found when which is empty.
    WINDOW_SEEN window_seen(const std::string& work, const std::string& which)
    {
        const std::string out = work + "/xwininfo.txt";
        WINDOW_SEEN seen;
        if (which.empty() || std::system(("xwininfo " + which + " >'" + out + "' 2>&1").c_str()) != 0)
            return seen;
        const std::string text = read_or_empty(out);
        seen.found = true;
        seen.viewable = contains(text, "Map State: IsViewable");
        seen.x = number_after(text, "Absolute upper-left X:");
        seen.y = number_after(text, "Absolute upper-left Y:");
        seen.width = number_after(text, "Width:");
        seen.height = number_after(text, "Height:");
        return seen;
    }

    // The download page titles the window with its count and rate: a
    // title that begins with "Downloading " is looked up by its window's
    // id among the screen's windows.
    WINDOW_SEEN find_main_window(const std::string& work, bool downloading = false)
    {
        return window_seen(work, downloading ? window_in_tree(work, " \"Downloading ") : "-name 'Quendale Launcher'");
    }
    // The splash: the launcher's window without a title, 446 x 208.
    WINDOW_SEEN find_splash_window(const std::string& work)
    {
        return window_seen(work, window_in_tree(work, " 446x208+"));
    }

    xwd_file::SCREEN_SHOT shoot(const std::string& work)
    {
        const std::string file = work + "/screen.xwd";
        if (std::system(("xwd -root -silent -out '" + file + "'").c_str()) != 0)
            return xwd_file::SCREEN_SHOT{0, 0, {}, "xwd failed"};
        return xwd_file::read_xwd(read_or_empty(file));
    }

    bool blue(uint32_t rgb)
    {
        return (rgb & 0xFF) > 150 && ((rgb >> 16) & 0xFF) < 90;
    }

    bool red(uint32_t rgb)
    {
        return ((rgb >> 16) & 0xFF) > 160 && ((rgb >> 8) & 0xFF) < 90 && (rgb & 0xFF) < 90;
    }

    // What a player sees of the error page: the window's place and size,
    // "Ok" and the support link (the message's last line) inside it, and
    // the skin's background to the window's far corner.
    // The rectangle of the page's cause, in window coordinates, as the
    // script reports it; w 0 for none.
    struct CAUSE_BOX
    {
        int x = 0, y = 0, w = 0, h = 0;
        // Its scrollbar, w 0 for none, and the rightmost column its lines'
        // letters' ink reaches ("until cause scrollbar").
        int scrollbar_x = 0, scrollbar_y = 0, scrollbar_w = 0, scrollbar_h = 0;
        int ink_to = -1;
        std::string text;
        bool reported = false;
    };

    CAUSE_BOX cause_reported(const std::string& out)
    {
        CAUSE_BOX box;
        const std::string none = "script: error page cause: none\n";
        const std::string at = "script: error page cause at ";
        const size_t found = out.find(at);
        if (found == std::string::npos)
        {
            box.reported = out.find(none) != std::string::npos;
            return box;
        }
        const size_t end = out.find('\n', found);
        const std::string line = out.substr(found + at.size(), end - found - at.size());
        const std::string said = ", text: ";
        box.reported = std::sscanf(line.c_str(), "%d %d size %d %d", &box.x, &box.y, &box.w, &box.h) == 4 &&
                       line.find(said) != std::string::npos;
        if (box.reported)
            box.text = line.substr(line.find(said) + said.size());
        const std::string bar = "script: cause scrollbar at ";
        const size_t bar_at = out.find(bar);
        if (bar_at != std::string::npos)
            std::sscanf(out.c_str() + bar_at + bar.size(), "%d %d size %d %d, ink to %d", &box.scrollbar_x,
                        &box.scrollbar_y, &box.scrollbar_w, &box.scrollbar_h, &box.ink_to);
        return box;
    }

    struct LOOK
    {
        WINDOW_SEEN window;
        bool ok_shown = false;
        int link_pixels = 0;
        int link_bottom = -1;  // the lowest row of the link's red, the message's last line
        uint32_t far_corner = 0;
        std::vector<uint32_t> pixels;  // the window's, row by row
        // Dark pixels (the text's) in the cause's box.
        int cause_ink = 0;
        bool cause_wanted = false;
        std::string problem;

        bool right() const
        {
            return window.viewable && window.width == 500 && window.height == 250 && ok_shown && link_pixels > 20 &&
                   far_corner != 0 && (!cause_wanted || cause_ink > 300) && problem.empty();
        }
    };

    LOOK look_at_error_page(const std::string& work, const std::string& picture, const CAUSE_BOX& cause = {})
    {
        LOOK look;
        look.window = find_main_window(work);
        if (!look.window.found)
        {
            look.problem = "no window named \"Quendale Launcher\": " + read_or_empty(work + "/xwininfo.txt");
            return look;
        }
        const xwd_file::SCREEN_SHOT shot = shoot(work);
        if (!shot.error.empty() || shot.width != SCREEN_W || shot.height != SCREEN_H)
        {
            look.problem = "the screen could not be read: " + shot.error;
            return look;
        }
        const WINDOW_SEEN& w = look.window;
        auto pixel = [&](int x, int y) -> uint32_t {
            const int sx = w.x + x, sy = w.y + y;
            return sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height ? shot.at(sx, sy) : 0;
        };
        look.ok_shown = blue(pixel(OK_FACE_X, OK_FACE_Y));
        for (int y = 0; y < std::min(w.height, 200); ++y)
            for (int x = 0; x < w.width; ++x)
                if (red(pixel(x, y)))
                {
                    ++look.link_pixels;
                    look.link_bottom = y;
                }
        look.far_corner = pixel(w.width - 4, w.height - 4);
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x)
                look.pixels.push_back(pixel(x, y));
        look.cause_wanted = cause.w > 0;
        for (int y = cause.y; y < cause.y + cause.h; ++y)
            for (int x = cause.x; x < cause.x + cause.w; ++x)
            {
                const uint32_t p = pixel(x, y);
                look.cause_ink += ((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110;
            }
        if (!picture.empty())
            xwd_file::write_png(shot, w.x, w.y, w.width, w.height, picture);
        return look;
    }

    std::string describe(const LOOK& look)
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "window %s%s at %d,%d size %d x %d; \"Ok\" %s; %d red link pixels; far corner %06x; %d dark "
                      "pixels of the cause%s%s",
                      look.window.found ? "found" : "missing", look.window.viewable ? ", viewable" : "", look.window.x,
                      look.window.y, look.window.width, look.window.height, look.ok_shown ? "shown" : "missing",
                      look.link_pixels, look.far_corner, look.cause_ink, look.problem.empty() ? "" : "; ",
                      look.problem.c_str());
        return text;
    }

    class LauncherWindow : public LAUNCHER_ON_DISPLAY
    {
    protected:
        // Serves the content with the script; no script: no server, the
        // port closed. The content is written again only when its options
        // change (writing it takes seconds); the server starts anew.
        void serve_or_none(const char* content_options, const char* script)
        {
            stop_server();
            if (script)
            {
                if (!written || *written != content_options)
                    write_content(content_options);
                written = content_options;
                if (!::testing::Test::HasFatalFailure())
                    start_server(script);
            }
            else
                port = closed_port();
        }
        std::optional<std::string> written;
    };
}

// A failure after the download page is up brings the error page into the
// same window, now 500 x 250, centred on the screen: its message and "Ok"
// lie inside it, and "Ok" ends the launcher. A client folder the player
// may not write into is met before the client's archive is asked for
// (it was fetched whole to be thrown away). Straight from the splash
// (no server) it must look the same. So must it, pixel for pixel, where
// the skin's "fonts" folder has become a link to another folder of the
// skin holding other faces, its skin.bin left as it was: the link is not
// read, the skin is made again with the data folder's fonts (the same
// faces as the skin's own), and the log says so.
TEST_F(LauncherWindow, TheErrorPageFillsItsWindowAfterEveryKindOfFailure)
{
    enum class FAULT
    {
        NONE,
        SERVER_GONE,
        READ_ONLY,
        FULL_DISK,
        CLIENT_NOT_MOUNTED,   // an installed client behind a link to a disk that is not mounted
        CLIENT_NOT_WRITABLE,  // add_ons/client the player may not write into (an ordinary user)
        SETTINGS_UNREADABLE,  // launcher.cfg of mode 000 (an ordinary user)
        FONTS_LINKED_INSIDE,  // the skin's fonts folder a link inside the skin, to other faces; no server
        SETTINGS_FOLDER,      // a folder at launcher.cfg: no server named
    };
    const struct
    {
        const char* name;
        const char* content;
        const char* server;  // the patch server's script; null: no server
        FAULT fault;
        int code;  // the page's error code
        // The start of the page's cause below the code's text, "<root>",
        // "<add_ons>", "<disk>" and "<settings>" standing for those paths:
        // every stop has one.
        std::string cause;
    } cases[] = {
        {"no_server", "", nullptr, FAULT::NONE, 1, "Cause: the patch run failed: giving up: 10 connection attempts failed."},
        {"server_gone_mid_download", "--client-bytes 1500000",
         R"({"mode": "parts", "part_size": 4096, "chunk_size": 4096, "part_delay_ms": 15})", FAULT::SERVER_GONE, 1,
         "Cause: downloading app version 7 failed: "},
        {"unknown_message", "", R"({"actions": [{"on": "1200", "replace": true, "send": {"id": 1600}}]})", FAULT::NONE,
         8, "Cause: the patch run failed: the server sent message 1600, which no request asks for."},
        {"settings_folder", "", nullptr, FAULT::SETTINGS_FOLDER, 1,
         "Cause: the patch run failed: no connection is attempted: <settings> names no server: it is a folder "
         "holding 1 item, not a regular file."},
        // The installation's folder on a disk of 1 MB: too small for the
        // client's archive and the files it unpacks to.
        {"full_disk", "--client-bytes 1500000", R"({"mode": "parts"})", FAULT::FULL_DISK, 6,
         "Cause: preparing the download of app version 7 failed: too little room in <root>/temp/downloads: No space "
         "left on device; it needs "},
        {"bad_archive_crc", "", R"({"mode": "stream", "faults": [{"kind": "bad_archive_crc", "times": -1}]})",
         FAULT::NONE, 3, "Cause: installing app version 7 failed: the archive's CRC-32 is "},
        {"read_only_add_ons", "", R"({"mode": "parts"})", FAULT::READ_ONLY, 6, "Cause: "},
        {"client_not_mounted", "", "{}", FAULT::CLIENT_NOT_MOUNTED, 6,
         "Cause: the patch run failed: the folder of the client's versions cannot be had: <add_ons>/client is a "
         "link to <disk>, which does not exist: the folder it leads to is not there (is its disk mounted?), and "
         "nothing is made in its place."},
        {"client_not_writable", "", R"({"mode": "parts"})", FAULT::CLIENT_NOT_WRITABLE, 6,
         "Cause: preparing the download of app version 7 failed: the folder <add_ons>/client, where app version 7 "
         "is installed, cannot take its install: Permission denied."},
        {"settings_unreadable", "", nullptr, FAULT::SETTINGS_UNREADABLE, 0,
         "Cause: the settings cannot be read: <settings>: Permission denied."},
        // Last: the installation keeps its link.
        {"fonts_linked_inside", "", nullptr, FAULT::FONTS_LINKED_INSIDE, 1,
         "Cause: the patch run failed: giving up: 10 connection attempts failed."},
    };
    const std::string fonts = work + "/install/data/skins/viredudi/fonts";
    std::vector<uint32_t> shipped_page;  // the error page straight from the splash, the skin as shipped
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        serve_or_none(c.content, c.server);
        const std::string program = install(UNDER_SCRIPT);

        std::vector<std::string> argv = {program};
        const std::string disk = work + "/disk/client";
        if (c.fault == FAULT::CLIENT_NOT_WRITABLE || c.fault == FAULT::SETTINGS_UNREADABLE)
        {
            if (geteuid() == 0)
                HX_REQUIRE_TOOLS("setpriv");
            ASSERT_NO_FATAL_FAILURE(as_ordinary_user_without(c.fault == FAULT::CLIENT_NOT_WRITABLE, program, argv));
        }
        if (c.fault == FAULT::SETTINGS_FOLDER)
        {
            fs::remove(config_path());
            fs::create_directories(config_path() + "/kept");
        }
        if (c.fault == FAULT::CLIENT_NOT_MOUNTED)
        {
            ASSERT_NO_FATAL_FAILURE(install_with_engine());
            unmount_client_at(disk);
        }
        const size_t log_before = run_log().size();
        const int archives_before = client_archive_requests();
        const auto linked_inside =
            std::find_if(std::begin(UNUSABLE_FONT_CASES), std::end(UNUSABLE_FONT_CASES),
                         [](const UNUSABLE_FONTS& u) { return std::string(u.name) == "linked_inside"; });
        if (c.fault == FAULT::FONTS_LINKED_INSIDE)
        {
            ASSERT_NE(linked_inside, std::end(UNUSABLE_FONT_CASES));
            ASSERT_FALSE(shipped_page.empty()) << "no shipped page to compare with";
            linked_inside->plant(fonts);
        }
        if (c.fault == FAULT::READ_ONLY)
        {
            // The folder the archives are unpacked into, made read-only
            // before the launcher starts. Root writes into any folder: there
            // the launcher runs in a mount namespace of its own where the
            // folder is a read-only mount.
            fs::create_directories(add_ons() + "/client");
            if (geteuid() != 0)
                chmod(add_ons().c_str(), 0555);
            else if (std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0)
                argv = {"unshare",
                        "-m",
                        "--propagation",
                        "private",
                        "sh",
                        "-c",
                        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"",
                        "read_only",
                        add_ons(),
                        program};
            else
            {
                HX_ROW_WITHOUT_FIXTURE(c.name, "no read-only folder can be made here (root without mount rights)");
                continue;
            }
        }
        if (c.fault == FAULT::FULL_DISK)
        {
            // A tmpfs in a mount namespace of the launcher's own (a user
            // namespace too when the tests do not run as root).
            fs::create_directories(root());
            std::vector<std::string> unshare = geteuid() == 0
                                                   ? std::vector<std::string>{"unshare", "-m", "--propagation", "private"}
                                                   : std::vector<std::string>{"unshare", "-Urm"};
            std::string probe;
            for (const std::string& word : unshare)
                probe += word + " ";
            if (std::system((probe + "sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\"' '" + work + "' >/dev/null 2>&1")
                                .c_str()) != 0)
            {
                HX_ROW_WITHOUT_FIXTURE(c.name, "no tmpfs can be mounted here");
                continue;
            }
            argv = unshare;
            for (const std::string& word : {std::string("sh"), std::string("-c"),
                                            std::string("mount -t tmpfs -o size=1m tmpfs \"$1\" && shift && exec \"$@\""),
                                            std::string("full_disk"), root(), program})
                argv.push_back(word);
        }
        const std::string looked = work + "/looked_" + c.name;
        std::string script;
        if (c.fault == FAULT::SERVER_GONE)
            script += "until page download\nuntil percent 1\nnote downloading\n";
        script += "until page error\nuntil label Ok at " + std::string(OK_AT) + "\nuntil error " +
                  std::to_string(c.code) + "\nnote on screen\nuntil file " + looked + "\nclick 0 " + OK_AT + "\n";
        const std::string script_path = work + "/script_" + c.name + ".txt";
        hx_testing::write_file(script_path, script);
        argv.insert(argv.end(), {"--script", script_path});
        CHILD& child = start(argv);
        const std::string out = work + "/run" + std::to_string(runs) + ".out";

        if (c.fault == FAULT::SERVER_GONE)
        {
            ASSERT_TRUE(child.wait_for_output("note downloading done")) << read_or_empty(out);
            stop_server();
        }
        ASSERT_TRUE(child.wait_for_output("note on screen done")) << read_or_empty(out);
        // The cause below the code's text, in the log's words, and where
        // it stands; the code's text whole.
        const CAUSE_BOX cause = cause_reported(read_or_empty(out));
        ASSERT_TRUE(cause.reported) << read_or_empty(out);
        std::string wanted_cause = c.cause;
        for (const auto& [mark, path] :
             {std::pair<std::string, std::string>{"<add_ons>", add_ons()}, {"<disk>", disk}, {"<root>", root()},
              {"<settings>", fs::weakly_canonical(config_path()).string()}})
            for (size_t at; (at = wanted_cause.find(mark)) != std::string::npos;)
                wanted_cause.replace(at, mark.size(), path);
        EXPECT_EQ(cause.text.rfind(wanted_cause, 0), 0u) << cause.text;
        int ok_y = 0;
        const std::string ok_at = "script: label Ok in window 0 at ";
        const size_t ok_said = read_or_empty(out).rfind(ok_at);
        ASSERT_NE(ok_said, std::string::npos) << read_or_empty(out);
        ASSERT_EQ(std::sscanf(read_or_empty(out).c_str() + ok_said + ok_at.size(), "%*d %d", &ok_y), 1);
        EXPECT_LT(cause.y + cause.h, ok_y) << "above \"Ok\"";
        EXPECT_TRUE(contains(read_or_empty(out),
                             std::string("text: ") +
                                 (c.code == 0   ? "Unable to install due to an unknown error."
                                  : c.code == 1 ? "Unable to connect to the Quendale auto download server."
                                  : c.code == 3 ? "The downloaded file appears to be corrupt."
                                  : c.code == 8 ? "The server has reported an unknown error. Please restart and try "
                                                  "again."
                                                : "Extracting the new files failed. This could be because the file "
                                                  "was corrupted during download. \\n\\nFor more information")))
            << read_or_empty(out);
        // The page was drawn before the condition held; the desktop shows
        // it once the X server has taken the frame. Looked at again until
        // it is right, within a bound, so a slow machine does not fail.
        const char* pictures = std::getenv("WM_PICTURE_DIR");
        const std::string picture =
            pictures ? std::string(pictures) + "/launcher_window_error_" + c.name + ".png" : std::string();
        LOOK look;
        const bool as_shipped = c.fault == FAULT::FONTS_LINKED_INSIDE;
        auto seen_right = [&] { return look.right() && (!as_shipped || look.pixels == shipped_page); };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
        do
        {
            look = look_at_error_page(work, picture, cause);
            if (!seen_right())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!seen_right() && std::chrono::steady_clock::now() < end);
        hx_testing::write_file(looked, "");
        if (c.fault == FAULT::NONE && !c.server)
            shipped_page = look.pixels;
        if (as_shipped)
        {
            size_t differ = look.pixels.size() == shipped_page.size() ? 0 : shipped_page.size();
            for (size_t i = 0; i < look.pixels.size() && i < shipped_page.size(); ++i)
                differ += look.pixels[i] != shipped_page[i];
            EXPECT_EQ(differ, 0u) << "pixels of the error page unlike the shipped page's";
        }

        EXPECT_TRUE(look.window.viewable) << describe(look);
        EXPECT_EQ(look.window.width, 500) << describe(look);
        EXPECT_EQ(look.window.height, 250) << describe(look);
        EXPECT_EQ(look.window.x, (SCREEN_W - 500) / 2) << "centred: " << describe(look);
        EXPECT_EQ(look.window.y, (SCREEN_H - 250) / 2) << "centred: " << describe(look);
        EXPECT_TRUE(look.ok_shown) << describe(look);
        EXPECT_GT(look.link_pixels, 20) << "the support link, the message's last line: " << describe(look);
        EXPECT_NE(look.far_corner, 0u) << "an unpainted corner: " << describe(look);
        EXPECT_GT(look.cause_ink, 300) << "the cause is not drawn: " << describe(look);
        EXPECT_LT(look.link_bottom, cause.y) << "the cause is not below the code's text and its link: "
                                             << describe(look);

        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
        EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << "\"Ok\" did not end it:\n" << run.out;
        // The cause in one line of the log and of the console, the page's,
        // with all that is known (a full disk's room among it).
        const std::string words = hx_testing::cause_words(cause.text);
        // The log of this run: the rows share a log file.
        const std::string whole_log = read_or_empty(log_file_said(run.err));
        const size_t began = whole_log.rfind(" launcher started ");
        const std::string stop_log =
            began == std::string::npos ? whole_log : whole_log.substr(whole_log.rfind('\n', began) + 1);
        EXPECT_EQ(hx_testing::lines_holding(stop_log, words), 1) << words << "\n" << stop_log;
        EXPECT_EQ(hx_testing::lines_holding(run.err, words), 1) << words << "\n" << run.err;
        if (c.fault == FAULT::FULL_DISK)
        {
            // The extracting error's page; the log says which folder is
            // full, the system's reason and the room the download needs.
            EXPECT_TRUE(contains(run.out, "script: error code 6\n")) << run.out;
            const std::string said = "launcher: log file ";
            const size_t at = run.err.find(said);
            ASSERT_NE(at, std::string::npos) << run.err;
            const std::string log = read_or_empty(run.err.substr(at + said.size(), run.err.find('\n', at) - at - said.size()));
            EXPECT_TRUE(contains(log, " Cause: preparing the download of app version 7 failed: too little room in " +
                                          root() + "/temp/downloads: No space left on device; it needs "))
                << log;
            EXPECT_EQ(hx_testing::count_of(log, " (0.0 MB)"), 0) << log;
        }
        if (c.fault == FAULT::CLIENT_NOT_MOUNTED)
        {
            // Said as the player's support reads it; the link waits for
            // the disk.
            EXPECT_TRUE(contains(run.out, "script: error code 6\n")) << run.out;
            const std::string log = run_log();
            EXPECT_TRUE(contains(log, " Cause: the patch run failed: the folder of the client's versions cannot be had: " +
                                          add_ons() +
                                          "/client is a link to " + disk + ", which does not exist: the folder it "
                                          "leads to is not there (is its disk mounted?), and nothing is made in its "
                                          "place.\n"))
                << log;
            EXPECT_TRUE(fs::is_symlink(add_ons() + "/client"));
            EXPECT_FALSE(fs::exists(work + "/disk"));
        }
        if (c.fault == FAULT::FONTS_LINKED_INSIDE)
        {
            const std::string all = run_log();
            const std::string log = all.substr(std::min(log_before, all.size()));
            EXPECT_EQ(hx_testing::count_of(log, " " + shared_fonts_line(fonts, *linked_inside) + "\n"), 1) << log;
            EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: "), 1) << log;
            EXPECT_TRUE(contains(read_or_empty(fonts + "/../skin.bin"), "$APPDATA/fonts"))
                << "the skin file made again names the data folder's fonts";
        }
        if (c.fault == FAULT::CLIENT_NOT_WRITABLE)
        {
            // The client was never asked for: the install's folders are
            // had before the archive is, and no download is left.
            EXPECT_EQ(client_archive_requests(), archives_before) << "the client's archive was fetched";
            const std::string downloads = root() + "/temp/downloads";
            EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads)) << "a download was left";
        }
        if (c.fault == FAULT::SETTINGS_UNREADABLE)
            chmod(config_path().c_str(), 0644);
        if (c.fault == FAULT::SETTINGS_FOLDER)
            fs::remove_all(config_path());
        if (c.fault == FAULT::CLIENT_NOT_WRITABLE)
            chmod((add_ons() + "/client").c_str(), 0755);
        if (c.fault == FAULT::READ_ONLY && geteuid() != 0)
            chmod(add_ons().c_str(), 0755);
    }
}

// A cause naming a folder of the player's disk as the system names it, in
// UTF-8 with letters of three scripts, a Latin-1 byte that is no UTF-8, and
// control characters: the page draws the letters its fonts hold ("ü") and
// "?" for each other letter and stray byte, where each byte had been a
// letter of its own ("Ã¼"); each control character is a "?" as in the log
// (an escape sequence, a bell, a carriage return, a line end and a DEL,
// which broke the page's line, went without a mark or were a box; a TAB a
// blank), and standard error and the log say the path in its UTF-8 with
// the same marks, no escape sequence reaching the terminal. The cause is
// long enough for its scrollbar, and no line's last letter runs under it,
// not where a blank near a line's end is followed by a folder name too
// long for a line (one of its letters stayed on the line, under the bar).
TEST_F(LauncherWindow, ACausesPathIsDrawnInThePagesLettersWithItsControlCharactersAsTheLogShowsThem)
{
    // Each part of the folder's name as it stands, as the page shows it,
    // and as the log and the console show it.
    const struct
    {
        std::string name, page, log;
    } parts[] = {
        {"j\xC3\xBCrgen", "j\xFCrgen", "j\xC3\xBCrgen"},
        {"-\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9", "-???????",
         "-\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9"},
        {"-\xE6\x97\xA5\xE6\x9C\xAC", "-??", "-\xE6\x97\xA5\xE6\x9C\xAC"},
        {"-caf\xE9", "-caf?", "-caf\xE9"},
        {"-\x1b[31mred\x1b[0m", "-?[31mred?[0m", "-?[31mred?[0m"},
        {"-bell\x07-cr\r-lf\n-del\x7f", "-bell?-cr?-lf?-del?", "-bell?-cr?-lf?-del?"},
        {"-c1\xC2\x9B", "-c1?", "-c1?"},
        {"-tab\t", "-tab ", "-tab\t"},
    };
    std::string name, page, log_form;
    for (const auto& part : parts)
    {
        name += part.name;
        page += part.page;
        log_form += part.log;
    }
    // Long enough for the cause's box to scroll. Folders where a blank is
    // followed by a name too long for a line: a first word, and a second
    // too wide to join it that begins a line, then narrow letters that end
    // the next blank two pixels further on in each folder, within a "W"'s
    // width of the bar (the page's room beside it is 439 pixels). A name
    // of narrow letters too long for a line, so that lines of it are cut
    // to within a pixel or two of their room.
    std::string deeper;
    for (const int narrow : {11, 12, 13})
        deeper += "/ WWWW " + std::string(45, 'W') + " " + std::string(static_cast<size_t>(narrow), 'l') + " " +
                  std::string(50, 'W');
    deeper += "/" + std::string(200, 'l') + "/" + std::string(200, 'l');
    std::string deeper_page = deeper;
    for (const char* year : {"2014", "2016", "2019", "2021"})
    {
        const std::string folders = "/Spiele und Sammlungen des Haushalts/Quendale Installation vom Fr";
        deeper += folders + "\xC3\xBChjahr " + year;
        deeper_page += folders + "\xFChjahr " + year;
    }
    const std::string base = fs::canonical(work).string() + "/" + name + deeper;
    const std::string settings = "/data/config/launcher.cfg";
    // The player's own folders below the same name: the log's path, said
    // at every start, holds what the cause does.
    const std::string home_folder = fs::canonical(work).string() + "/" + name + "/home";
    const std::string state = home_folder + "/.local/state";
    const SCOPED_ENVIRONMENT odd_home{{"HOME", home_folder.c_str()},
                                      {"XDG_CONFIG_HOME", (home_folder + "/.config").c_str()},
                                      {"XDG_DATA_HOME", (home_folder + "/.local/share").c_str()},
                                      {"XDG_CACHE_HOME", (home_folder + "/.cache").c_str()},
                                      {"XDG_STATE_HOME", state.c_str()}};

    serve_or_none("", nullptr);
    const std::string program = install_at(base, UNDER_SCRIPT);
    // A folder at launcher.cfg: the cause names it, and no server.
    fs::remove(base + settings);
    fs::create_directories(base + settings + "/kept");
    const std::string looked = work + "/looked";
    const std::string script = work + "/script.txt";
    hx_testing::write_file(script, "until page error\nuntil label Ok at " + std::string(OK_AT) +
                                       "\nuntil error 1\nuntil cause scrollbar\nnote on screen\nuntil file " +
                                       looked + "\nclick 0 " + OK_AT + "\n");
    CHILD& child = start({program, "--script", script});
    const std::string out = work + "/run" + std::to_string(runs) + ".out";
    ASSERT_TRUE(child.wait_for_output("note on screen done")) << read_or_empty(out);

    // The page's text: the path in its letters, nothing it cannot draw.
    const CAUSE_BOX cause = cause_reported(read_or_empty(out));
    ASSERT_TRUE(cause.reported) << read_or_empty(out);
    const std::string page_path = fs::canonical(work).string() + "/" + page + deeper_page + settings;
    EXPECT_EQ(cause.text.rfind("Cause: ", 0), 0u) << cause.text;
    EXPECT_TRUE(contains(cause.text, page_path + " ")) << cause.text << "\nwanted: " << page_path;
    EXPECT_EQ(std::count_if(cause.text.begin(), cause.text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 ||
                                                (static_cast<unsigned char>(c) >= 0x7F &&
                                                 static_cast<unsigned char>(c) < 0xA0); }),
              0)
        << "bytes no font draws: " << cause.text;
    ASSERT_TRUE(cause.scrollbar_w > 0) << "the cause does not scroll: " << read_or_empty(out);

    // Its pixels: drawn.
    const char* pictures = std::getenv("WM_PICTURE_DIR");
    const std::string picture = pictures ? std::string(pictures) + "/launcher_window_error_odd_path.png" : "";
    LOOK look;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
    do
    {
        look = look_at_error_page(work, picture, cause);
        if (!look.right())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (!look.right() && std::chrono::steady_clock::now() < end);
    hx_testing::write_file(looked, "");
    EXPECT_TRUE(look.right()) << describe(look);
    // Every line, in view or not: its letters' ink left of the bar, and
    // some line up to it. The bar is drawn over the letters and hides what
    // runs under it (the text box's tests see through theirs).
    EXPECT_LT(cause.ink_to, cause.scrollbar_x) << "a letter under the scrollbar";
    EXPECT_GE(cause.ink_to, cause.scrollbar_x - 3) << "no line runs up to the scrollbar";

    const RUN_RESULT run = child.wait();
    EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
    // The console and the log: the path's UTF-8, its control characters
    // as "?", a TAB kept; no other control character on either stream.
    const std::string log_path = fs::canonical(work).string() + "/" + log_form + deeper + settings;
    EXPECT_TRUE(contains(run.err, "launcher: Cause: ")) << run.err;
    EXPECT_TRUE(contains(run.err, log_path + " ")) << run.err;
    // The log of no installation's name (the settings were not read), its
    // path said whole on its line, as the log shows it.
    const std::string log_file = state + "/log/Halvercroft/Quendale/launcher.log";
    const std::string log_file_shown =
        fs::canonical(work).string() + "/" + log_form + "/home/.local/state/log/Halvercroft/Quendale/launcher.log";
    EXPECT_EQ(run.err.rfind("launcher: log file " + log_file_shown + "\n", 0), 0u) << run.err;
    const std::string log = read_or_empty(log_file);
    EXPECT_TRUE(contains(log, " Cause: ")) << log;
    EXPECT_TRUE(contains(log, log_path + " ")) << log;
    for (const std::string* stream : {&run.out, &run.err})
    {
        EXPECT_EQ(std::count_if(stream->begin(), stream->end(),
                                [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') ||
                                                    c == 0x7F; }),
                  0)
            << "control characters on the console: " << *stream;
        EXPECT_EQ(hx_testing::count_of(*stream, "\xC2\x9B"), 0) << "a C1 control on the console: " << *stream;
    }
    // A line end inside a line starts a line of no program's: each line of
    // the launcher's standard error is its own, and of its standard output
    // the script's, the engine's or the disk manager's.
    std::istringstream err_lines(run.err), out_lines(run.out);
    for (std::string line; std::getline(err_lines, line);)
        EXPECT_EQ(line.rfind("launcher: ", 0), 0u) << "a broken line on standard error: " << line;
    for (std::string line; std::getline(out_lines, line);)
        EXPECT_TRUE(line.rfind("script: ", 0) == 0 || line.rfind("AUTOPATCH_SYSTEM: ", 0) == 0 ||
                    line.rfind("DISK_MANAGER: ", 0) == 0)
            << "a broken line on standard output: " << line;
}

namespace
{
    // The contrast ratio of two colours (0xRRGGBB) as the web's guidelines
    // define it: 1 for the same colour, 21 for black against white.
    double relative_luminance(uint32_t rgb)
    {
        auto linear = [](uint32_t channel) {
            const double c = static_cast<double>(channel & 0xFF) / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
    }

    double contrast(uint32_t a, uint32_t b)
    {
        const double la = relative_luminance(a), lb = relative_luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // The rectangle the script last reported for "button N" or "label T".
    struct RECT
    {
        int x = -1, y = -1, w = 0, h = 0;
    };

    RECT reported(const std::string& out, const std::string& name)
    {
        RECT rect;
        const std::string prefix = "script: " + name + " in window 0 at ";
        for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
            std::sscanf(out.c_str() + at + prefix.size(), "%d %d size %d %d", &rect.x, &rect.y, &rect.w, &rect.h);
        return rect;
    }

    // The focus mark of a graphical button: the strongest contrast, along
    // the middle row of its left edge (where the mark lies, before the
    // text's gap), against the face the unfocused button shows there.
    struct MARK
    {
        uint32_t face = 0, mark = 0;
        double ratio = 0;
    };

    MARK focus_mark(const xwd_file::SCREEN_SHOT& shot, int window_x, int window_y, const RECT& button)
    {
        MARK found;
        const int y = window_y + button.y + button.h / 2;
        found.face = shot.at(window_x + button.x + 9, y);
        for (int x = 1; x <= 6; ++x)
        {
            const uint32_t pixel = shot.at(window_x + button.x + x, y);
            const double ratio = contrast(pixel, found.face);
            if (ratio > found.ratio)
                found = {found.face, pixel, ratio};
        }
        return found;
    }
}

// The finished page: "Launch Game" takes the keyboard focus from the check
// box, which has just been frozen, so that Return starts the game at once,
// and a player sees which button has the focus: its mark stands out from
// the face by at least 3:1.
TEST_F(LauncherWindow, LaunchGameTakesTheFocusWithAMarkAndReturnStartsTheGame)
{
    serve("", R"({"mode": "parts", "part_size": 4096})");
    const std::string program = install(UNDER_SCRIPT);
    const std::string looked = work + "/looked";
    CHILD& child = start_script(program, "until button 4 at 399 66\nuntil focus Launch Game\nnote focused\nuntil file " +
                                             looked + "\nkey " + std::to_string(host::KEY::RETURN) + "\n");
    const std::string out = work + "/run" + std::to_string(runs) + ".out";
    ASSERT_TRUE(child.wait_for_output("note focused done")) << read_or_empty(out);
    const RECT button = reported(read_or_empty(out), "button 4");
    ASSERT_GT(button.w, 20) << read_or_empty(out);

    const char* pictures = std::getenv("WM_PICTURE_DIR");
    MARK mark;
    WINDOW_SEEN window;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
    do
    {
        window = find_main_window(work);
        const xwd_file::SCREEN_SHOT shot = shoot(work);
        if (window.viewable && shot.error.empty() && window.width == 800)
        {
            mark = focus_mark(shot, window.x, window.y, button);
            if (pictures)
                xwd_file::write_png(shot, window.x, window.y, window.width, window.height,
                                    std::string(pictures) + "/launcher_window_launch_game_focused.png");
        }
        if (mark.ratio < 3.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (mark.ratio < 3.0 && std::chrono::steady_clock::now() < end);
    hx_testing::write_file(looked, "");
    char seen[128];
    std::snprintf(seen, sizeof seen, "mark %06x on face %06x: %.2f:1", mark.mark, mark.face, mark.ratio);
    EXPECT_GE(mark.ratio, 3.0) << seen;

    const RUN_RESULT run = child.wait();
    ASSERT_EQ(run.status, 0) << launcher_e2e::describe(run);
    EXPECT_FALSE(contains(run.out, "script: focus box\nscript: focus Launch Game"))
        << "the frozen box kept the focus first";
    const auto lines = wait_for_marker();
    EXPECT_FALSE(lines.empty()) << "Return did not start the client:\n" << run.out;
}

// Escape on "Cancel Download?" answers No: the question goes and the
// download goes on.
TEST_F(LauncherWindow, EscapeOnCancelDownloadAnswersNo)
{
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "for_ms": 60000,
                  "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(
        program, "until button 1 at 399 66\nuntil percent 1\nclick 0 399 66\nuntil label No at 478 304\nkey " +
                     std::to_string(host::KEY::ESCAPE) + "\nuntil no dialog\nnote answered no\nafter 300\n"
                     "until page download\nuntil button 1 at 399 66\nnote still downloading\nquit\n");
    ASSERT_EQ(run.status, 0) << launcher_e2e::describe(run);
    EXPECT_TRUE(contains(run.out, "note answered no done")) << run.out;
    EXPECT_TRUE(contains(run.out, "note still downloading done")) << run.out;
    EXPECT_FALSE(fs::exists(marker));
}

// The error page's "support site" link: Tab from "Ok" reaches it, and
// Return opens it with the desktop's opener; where none is installed, the
// log and a box say so, and the page stays.
TEST_F(LauncherWindow, TheSupportLinkIsReachedWithTabAndOpenedWithReturn)
{
    const std::string bin = work + "/bin";
    fs::create_directories(bin);
    const std::string opened = work + "/opened";
    // Shell built-ins only: the PATH it runs with holds nothing else.
    hx_testing::write_file(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >\"" + opened + "\"\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string tab = "key " + std::to_string(host::KEY::TAB);
    const std::string enter = "key " + std::to_string(host::KEY::RETURN);
    for (const bool opener : {true, false})
    {
        SCOPED_TRACE(opener ? "an opener installed" : "no opener installed");
        fs::remove(opened);
        port = closed_port();
        const std::string program = install(UNDER_SCRIPT);
        const std::string path = opener ? bin : work + "/nothing_here";
        SCOPED_ENVIRONMENT environment({{"PATH", path.c_str()}});
        const std::string then = opener ? "until file " + opened + "\n" : "after 500\n";
        const RUN_RESULT run = run_script(program, "until error 1\nuntil label Ok at " + std::string(OK_AT) +
                                                       "\nuntil focus Ok\n" + tab + "\nuntil focus support\n" +
                                                       enter + "\n" + then + "note after\nclick 0 " + OK_AT + "\n");
        ASSERT_EQ(run.status, 0) << launcher_e2e::describe(run);
        EXPECT_TRUE(contains(run.out, "note after done")) << run.out;
        const std::string log = run_log();
        if (opener)
        {
            EXPECT_TRUE(contains(read_or_empty(opened), "http")) << read_or_empty(opened);
            EXPECT_FALSE(contains(run.out, "script: alert")) << run.out;
        }
        else
        {
            EXPECT_TRUE(contains(run.out, "script: alert [Quendale Launcher] [The web page could not be opened: no "
                                          "web browser was found. Please open support.quendale.com/"))
                << run.out;
            EXPECT_TRUE(contains(log, "could not be opened: no web browser opener (xdg-open) could be started")) << log;
        }
    }
}

namespace
{
    // The window as it is on the screen, read again until it is viewable
    // at the width its page gives it and ready says the picture is the
    // one awaited, for a while: the frame that draws a change may follow
    // the script's report of it.
    struct WINDOW_PICTURE
    {
        WINDOW_SEEN window;
        xwd_file::SCREEN_SHOT shot;
        uint32_t at(int x, int y) const { return shot.at(window.x + x, window.y + y); }
    };

    template <typename READY>
    WINDOW_PICTURE picture_of_window(const std::string& work, int width, bool downloading, READY ready)
    {
        WINDOW_PICTURE seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
        for (;;)
        {
            WINDOW_PICTURE now{find_main_window(work, downloading), shoot(work)};
            if (now.window.viewable && now.shot.error.empty() && now.window.width == width)
            {
                seen = std::move(now);
                if (ready(seen))
                    return seen;
            }
            if (std::chrono::steady_clock::now() >= end)
                return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // A focus mark: the pixels of a rectangle (window coordinates) that
    // stand out from the same pixels unfocused by 3:1 or more, and the
    // strongest such pair.
    struct LINK_MARK
    {
        int pixels = 0;
        uint32_t unfocused = 0, focused = 0;
        double ratio = 0;
    };

    LINK_MARK link_mark(const WINDOW_PICTURE& unfocused, const WINDOW_PICTURE& focused, const RECT& link)
    {
        LINK_MARK mark;
        if (unfocused.shot.pixels.empty() || focused.shot.pixels.empty())
            return mark;
        for (int y = link.y; y < link.y + link.h; ++y)
            for (int x = link.x; x < link.x + link.w; ++x)
            {
                const uint32_t before = unfocused.at(x, y), after = focused.at(x, y);
                const double ratio = contrast(before, after);
                mark.pixels += ratio >= 3.0;
                if (ratio > mark.ratio)
                    mark = {mark.pixels, before, after, ratio};
            }
        return mark;
    }
}

// A link that has the keyboard focus is marked as a focused button is:
// each of its words stands out from its unfocused look by 3:1 or more over
// at least as many pixels as two rows across the word hold, the first word
// (the focus stop) and the others alike. The error page's red "support
// site", the client's red address on the download page, and a link of the
// server's own description, in the skin's colours, on the finished page.
TEST_F(LauncherWindow, AFocusedLinkStandsOutFromItsUnfocusedLook)
{
    const std::string tab = "key " + std::to_string(host::KEY::TAB) + "\n";
    const struct
    {
        const char* page;
        const char* content;
        const char* server;  // the patch server's script; null: no server
        int width;
        std::string before;  // the script until the focus is on the stop before the link
        std::vector<std::string> link;  // its words
        std::string to_link;  // the script from there until the link has the focus
        std::string end;
    } cases[] = {
        {"error_page", nullptr, nullptr, 500,
         "until error 1\nuntil label Ok at " + std::string(OK_AT) + "\nuntil focus Ok\n", {"support", "site"},
         tab + "until focus support\n", "click 0 " + std::string(OK_AT) + "\n"},
        {"download_page", "",
         R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "for_ms": 60000}]})", 800,
         "until button 1 at 399 66\nuntil focus box\n" + tab + "until focus Cancel\n", {"www.quendale.com"},
         tab + "until focus description\n" + tab + "until focus www.quendale.com\n", "quit\n"},
        {"finished_page", "--match-description 'Watch matches in 3D from <www.quendale.com:url#www.quendale.com>'",
         R"({"mode": "parts", "part_size": 4096})", 800, "until button 4 at 399 66\nuntil focus Launch Game\n",
         {"www.quendale.com"}, tab + "until focus description\n" + tab + "until focus www.quendale.com\n",
         "quit\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        fs::remove_all(root());
        serve_or_none(c.content, c.server);
        const std::string program = install(UNDER_SCRIPT);
        const std::string unfocused_seen = work + "/unfocused_seen", focused_seen = work + "/focused_seen";
        fs::remove(unfocused_seen);
        fs::remove(focused_seen);
        std::string find_words;
        for (const std::string& word : c.link)
            find_words += "until label " + word + "\n";
        CHILD& child = start_script(program, c.before + find_words + "note unfocused\nuntil file " + unfocused_seen +
                                                 "\n" + c.to_link + "note focused\nuntil file " + focused_seen +
                                                 "\n" + c.end);
        const std::string out = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(child.wait_for_output("note unfocused done")) << read_or_empty(out);
        std::vector<RECT> words;
        for (const std::string& word : c.link)
        {
            words.push_back(reported(read_or_empty(out), "label " + word));
            ASSERT_GT(words.back().w, 10) << word << "\n" << read_or_empty(out);
        }
        const bool downloading = std::string(c.page) == "download_page";
        const WINDOW_PICTURE unfocused =
            picture_of_window(work, c.width, downloading, [](const WINDOW_PICTURE&) { return true; });
        hx_testing::write_file(unfocused_seen, "");

        ASSERT_TRUE(child.wait_for_output("note focused done")) << read_or_empty(out);
        std::vector<LINK_MARK> marks(words.size());
        const WINDOW_PICTURE focused = picture_of_window(work, c.width, downloading, [&](const WINDOW_PICTURE& seen) {
            bool all = true;
            for (size_t i = 0; i < words.size(); ++i)
            {
                marks[i] = link_mark(unfocused, seen, words[i]);
                all = all && marks[i].pixels >= 2 * words[i].w;
            }
            return all;
        });
        hx_testing::write_file(focused_seen, "");
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
            for (const auto& [picture, name] : {std::pair{&unfocused, "unfocused"}, std::pair{&focused, "focused"}})
                if (!picture->shot.pixels.empty())
                    xwd_file::write_png(picture->shot, picture->window.x, picture->window.y, picture->window.width,
                                        picture->window.height,
                                        std::string(pictures) + "/launcher_window_link_" + c.page + "_" + name +
                                            ".png");
        for (size_t i = 0; i < words.size(); ++i)
        {
            char seen[200];
            std::snprintf(seen, sizeof seen, "%s: %d pixels of %d x %d apart by 3:1; strongest #%06x on #%06x: %.2f:1",
                          c.link[i].c_str(), marks[i].pixels, words[i].w, words[i].h, marks[i].focused,
                          marks[i].unfocused, marks[i].ratio);
            EXPECT_GE(marks[i].pixels, 2 * words[i].w) << seen;
        }
        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
    }
}

namespace
{
    // The last value the script reported on a line that starts with
    // prefix, up to the line's end; empty when there was none.
    std::string last_report(const std::string& out, const std::string& prefix)
    {
        std::string found;
        for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
            found = out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size());
        return found;
    }
}

namespace
{
    // The rows of ink in the first cell of the description's first line,
    // in the columns of its first letter (FreeSans at 13 pixels: 7 columns
    // hold "\xC9" and nothing of the next letter), against the blank left
    // of the centred line: top and bottom row, in window coordinates.
    struct INK_ROWS
    {
        int top = -1, bottom = -1;
    };

    INK_ROWS first_letter_ink(const xwd_file::SCREEN_SHOT& shot, const WINDOW_SEEN& window, const RECT& cell)
    {
        INK_ROWS ink;
        auto at = [&](int x, int y) { return shot.at(window.x + x, window.y + y); };
        const uint32_t blank = at(cell.x - 2, cell.y);
        auto differs = [blank](uint32_t p) {
            int sum = 0;
            for (int shift : {0, 8, 16})
                sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((blank >> shift) & 0xFF));
            return sum > 60;
        };
        for (int y = cell.y; y < cell.y + cell.h; ++y)
            for (int x = cell.x; x < cell.x + 7; ++x)
                if (differs(at(x, y)))
                {
                    if (ink.top < 0)
                        ink.top = y;
                    ink.bottom = y;
                }
        return ink;
    }
}

// A long description from our own patch server, with accents in its title
// and its first line: the page shows them as the content files hold them
// (ISO 8859-1 on the wire, as the launcher reads it), and the box opens at
// its first line, not at its end. The first line's "\xC9" is drawn whole:
// its accent over the 9 rows of the capital, inside the line's cell.
TEST_F(LauncherWindow, AnAccentedDescriptionFromOurServerOpensAtItsFirstLine)
{
    serve("--match-title 'Ligue \xC3\x89lite' --match-description-lines '\xC3\x89quipes engag\xC3\xA9\x65s' 30",
          R"({"mode": "parts", "part_size": 4096})");
    const std::string program = install(UNDER_SCRIPT);
    const std::string looked = work + "/looked";
    CHILD& child = start_script(program, "until button 4 at 399 66\nuntil description top\nnote top\nuntil file " +
                                             looked + "\nclick 0 399 66\n");
    const std::string out_path = work + "/run" + std::to_string(runs) + ".out";
    ASSERT_TRUE(child.wait_for_output("note top done")) << read_or_empty(out_path);
    const std::string out = read_or_empty(out_path);
    const std::string description = last_report(out, "script: description ");
    EXPECT_TRUE(contains(description, ", text \xC9quipes engag\xE9\x65s")) << description;
    EXPECT_TRUE(contains(last_report(out, "script: add-on labels "), "Ligue \xC9lite")) << out;
    RECT cell;
    ASSERT_EQ(std::sscanf(description.c_str(), "scroll %*d of %*d, first cell at %d %d size %d %d", &cell.x, &cell.y,
                          &cell.w, &cell.h),
              4)
        << description;
    // The screen is read again until the line shows, for a while: the
    // frame that draws it may follow the report.
    INK_ROWS ink;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
    do
    {
        const WINDOW_SEEN window = find_main_window(work);
        const xwd_file::SCREEN_SHOT shot = shoot(work);
        if (window.viewable && shot.error.empty() && window.width == 800)
        {
            ink = first_letter_ink(shot, window, cell);
            if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
                xwd_file::write_png(shot, window.x, window.y, window.width, window.height,
                                    std::string(pictures) + "/launcher_window_accented_description.png");
        }
        if (ink.bottom - ink.top + 1 < 11)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (ink.bottom - ink.top + 1 < 11 && std::chrono::steady_clock::now() < end);
    hx_testing::write_file(looked, "");
    EXPECT_GE(ink.top, cell.y) << description;
    EXPECT_GE(ink.bottom - ink.top + 1, 11) << "ink from row " << ink.top << " to " << ink.bottom << "; "
                                            << description;
    const RUN_RESULT run = child.wait();
    ASSERT_EQ(run.status, 0) << launcher_e2e::describe(run);
}

namespace
{
    // Our own server's description, long enough to scroll, with a link on
    // its first line.
    constexpr const char* LONG_DESCRIPTION =
        "--match-description-lines 'News at <www.quendale.com:url#www.quendale.com> every day' 30";

    // The script reports the focus and the description as it waits: a
    // condition that holds at once makes it look after the key's tick.
    constexpr const char* LOOK_AFTER_THE_TICK = "after 100\nuntil window 0\n";

    // The two pages that show the description: mid-download, the stream
    // held still, and finished.
    struct DESCRIPTION_PAGE
    {
        const char* page;
        const char* server;
        std::string before;  // the script until the stop before the description has the focus
        bool downloading;
    };

    std::vector<DESCRIPTION_PAGE> long_description_pages()
    {
        const std::string tab = "key " + std::to_string(host::KEY::TAB) + "\n";
        return {
            {"download_page",
             R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 0, "for_ms": 60000, "path": "anims"}]})",
             "until description top\nuntil focus box\n" + tab + "until focus Cancel\n", true},
            {"finished_page", R"({"mode": "parts", "part_size": 4096})",
             "until button 4 at 399 66\nuntil description top\nuntil focus Launch Game\n", false},
        };
    }
}

// A long description from our own server with a link on its first line,
// mid-download and on the finished page: Tab onto the description, which
// the player can only read, leaves it at its first line with nothing
// selected, and the next Tab reaches the link on that line.
TEST_F(LauncherWindow, TabThroughTheDescriptionKeepsItsFirstLinesAndReachesItsLink)
{
    const std::string tab = "key " + std::to_string(host::KEY::TAB) + "\n";
    const std::string look = LOOK_AFTER_THE_TICK;
    for (const DESCRIPTION_PAGE& c : long_description_pages())
    {
        SCOPED_TRACE(c.page);
        fs::remove_all(root());
        serve(LONG_DESCRIPTION, c.server);
        const std::string program = install(UNDER_SCRIPT);
        const std::string looked = work + "/looked";
        fs::remove(looked);
        CHILD& child = start_script(program, c.before + tab + "until focus description\n" + look +
                                                 "note description focused\n" + tab + look +
                                                 "note second tab\nuntil file " + looked + "\nquit\n");
        const std::string out_path = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(child.wait_for_output("note second tab done")) << read_or_empty(out_path);
        const std::string out = read_or_empty(out_path);
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
        {
            const WINDOW_PICTURE seen =
                picture_of_window(work, 800, c.downloading, [](const WINDOW_PICTURE&) { return true; });
            if (!seen.shot.pixels.empty())
                xwd_file::write_png(seen.shot, seen.window.x, seen.window.y, seen.window.width, seen.window.height,
                                    std::string(pictures) + "/launcher_window_description_tab_" + c.page + ".png");
        }
        hx_testing::write_file(looked, "");
        const size_t focused = out.find("note description focused");
        ASSERT_NE(focused, std::string::npos) << out;
        const std::string then = out.substr(0, focused);
        const std::string description = last_report(then, "script: description ");
        int position = -1, maximum = -1;
        ASSERT_EQ(std::sscanf(description.c_str(), "scroll %d of %d", &position, &maximum), 2) << description;
        EXPECT_GT(maximum, 0) << "the description does not scroll: " << description;
        EXPECT_EQ(position, maximum) << "not at its first line with the focus: " << description;
        EXPECT_TRUE(contains(description, ", no selection,")) << description;
        EXPECT_EQ(last_report(then, "script: focus "), "description");
        EXPECT_EQ(last_report(out.substr(0, out.find("note second tab")), "script: focus "),
                  "www.quendale.com")
            << out;
        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
    }
}

namespace
{
    // The pixels of the description box's edge, two rows or columns deep
    // on each side (top, bottom, left, right: room for a ring of one or
    // two pixels), that stand out from the same pixels in another picture
    // by 3:1 or more, the pixels of skip left out; and the strongest such
    // pair. everywhere: at least a whole line of them along each side.
    struct EDGE_CHANGE
    {
        static constexpr int DEPTH = 2;
        int pixels[4] = {};
        uint32_t before = 0, after = 0;
        double ratio = 0;

        bool everywhere(const RECT& box) const
        {
            return pixels[0] >= box.w && pixels[1] >= box.w && pixels[2] >= box.h && pixels[3] >= box.h;
        }
        bool nowhere() const { return pixels[0] + pixels[1] + pixels[2] + pixels[3] == 0; }
        std::string describe(const RECT& box) const
        {
            char text[240];
            std::snprintf(text, sizeof text,
                          "apart by 3:1: top %d, bottom %d of 2 x %d; left %d, right %d of 2 x %d; strongest #%06x "
                          "to #%06x: %.2f:1",
                          pixels[0], pixels[1], box.w, pixels[2], pixels[3], box.h, before, after, ratio);
            return text;
        }
    };

    EDGE_CHANGE edge_change(const WINDOW_PICTURE& from, const WINDOW_PICTURE& to, const RECT& box,
                            const RECT& skip = {})
    {
        EDGE_CHANGE change;
        if (from.shot.pixels.empty() || to.shot.pixels.empty())
            return change;
        const int d = EDGE_CHANGE::DEPTH;
        const RECT sides[4] = {{box.x, box.y, box.w, d},
                               {box.x, box.y + box.h - d, box.w, d},
                               {box.x, box.y, d, box.h},
                               {box.x + box.w - d, box.y, d, box.h}};
        for (int side = 0; side < 4; ++side)
            for (int y = sides[side].y; y < sides[side].y + sides[side].h; ++y)
                for (int x = sides[side].x; x < sides[side].x + sides[side].w; ++x)
                {
                    if (x >= skip.x && x < skip.x + skip.w && y >= skip.y && y < skip.y + skip.h)
                        continue;
                    const uint32_t before = from.at(x, y), after = to.at(x, y);
                    const double ratio = contrast(before, after);
                    change.pixels[side] += ratio >= 3.0;
                    if (ratio > change.ratio)
                    {
                        change.before = before;
                        change.after = after;
                        change.ratio = ratio;
                    }
                }
        return change;
    }
}

// The description holds the keyboard focus after a Tab, mid-download and
// on the finished page: a ring along its edge stands out from its
// unfocused look by 3:1 or more on every side, the scrollbar's too, while
// the view, the first lines and the selection stay as they were;
// with the next Tab the focus moves on to the link and the ring goes.
TEST_F(LauncherWindow, AFocusedDescriptionIsRingedUntilTheFocusMovesOn)
{
    const std::string tab = "key " + std::to_string(host::KEY::TAB) + "\n";
    const std::string look = LOOK_AFTER_THE_TICK;
    for (const DESCRIPTION_PAGE& c : long_description_pages())
    {
        SCOPED_TRACE(c.page);
        fs::remove_all(root());
        serve(LONG_DESCRIPTION, c.server);
        const std::string program = install(UNDER_SCRIPT);
        const std::string seen[3] = {work + "/unfocused_seen", work + "/focused_seen", work + "/link_seen"};
        for (const std::string& file : seen)
            fs::remove(file);
        CHILD& child = start_script(
            program, c.before + "until label www.quendale.com\n" + look + "note unfocused\nuntil file " + seen[0] +
                         "\n" + tab + "until focus description\n" + look + "note description focused\nuntil file " +
                         seen[1] + "\n" + tab + "until focus www.quendale.com\n" + look +
                         "note link focused\nuntil file " + seen[2] + "\nquit\n");
        const std::string out_path = work + "/run" + std::to_string(runs) + ".out";

        ASSERT_TRUE(child.wait_for_output("note unfocused done")) << read_or_empty(out_path);
        std::string out = read_or_empty(out_path);
        const std::string description = last_report(out, "script: description ");
        RECT box;
        const size_t box_at = description.find(", box at ");
        ASSERT_NE(box_at, std::string::npos) << description;
        ASSERT_EQ(std::sscanf(description.c_str() + box_at, ", box at %d %d size %d %d", &box.x, &box.y, &box.w,
                              &box.h),
                  4)
            << description;
        ASSERT_GT(box.w, 100) << description;
        ASSERT_GT(box.h, 100) << description;
        const RECT link = reported(out, "label www.quendale.com");
        ASSERT_GT(link.w, 10) << out;
        const WINDOW_PICTURE unfocused =
            picture_of_window(work, 800, c.downloading, [](const WINDOW_PICTURE&) { return true; });
        hx_testing::write_file(seen[0], "");

        ASSERT_TRUE(child.wait_for_output("note description focused done")) << read_or_empty(out_path);
        EDGE_CHANGE ring;
        const WINDOW_PICTURE focused = picture_of_window(work, 800, c.downloading, [&](const WINDOW_PICTURE& now) {
            ring = edge_change(unfocused, now, box);
            return ring.everywhere(box);
        });
        hx_testing::write_file(seen[1], "");
        out = read_or_empty(out_path);
        const size_t focused_at = out.find("note description focused");
        ASSERT_NE(focused_at, std::string::npos) << out;
        EXPECT_EQ(last_report(out.substr(0, focused_at), "script: focus "), "description");
        EXPECT_EQ(last_report(out.substr(0, focused_at), "script: description "), description)
            << "the view, the box or the selection changed with the focus";

        ASSERT_TRUE(child.wait_for_output("note link focused done")) << read_or_empty(out_path);
        // The focused link's own mark lies on the first line, at the top
        // edge: it is left out.
        EDGE_CHANGE left;
        const WINDOW_PICTURE on_link = picture_of_window(work, 800, c.downloading, [&](const WINDOW_PICTURE& now) {
            left = edge_change(unfocused, now, box, link);
            return left.nowhere();
        });
        hx_testing::write_file(seen[2], "");
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
            for (const auto& [picture, name] : {std::pair{&unfocused, "unfocused"}, std::pair{&focused, "focused"},
                                                std::pair{&on_link, "link_focused"}})
                if (!picture->shot.pixels.empty())
                    xwd_file::write_png(picture->shot, picture->window.x, picture->window.y, picture->window.width,
                                        picture->window.height,
                                        std::string(pictures) + "/launcher_window_description_ring_" + c.page + "_" +
                                            name + ".png");
        EXPECT_TRUE(ring.everywhere(box)) << "focused: " << ring.describe(box);
        EXPECT_GE(ring.ratio, 3.0) << ring.describe(box);
        EXPECT_TRUE(left.nowhere()) << "the link focused: " << left.describe(box);
        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
    }
}

// The client's program goes after the start-up's check, while "Launch
// Game" is offered: the click ends the launcher (status 1) with the
// reason in a box on the display, not only on stderr and in the log.
TEST_F(LauncherWindow, AProgramGoneBeforeTheClickIsToldInABox)
{
    serve();
    const std::string program = install(UNDER_SCRIPT);
    const std::string gone = work + "/program_gone";
    CHILD& child = start_script(program, "until button 4 at 399 66\nnote offered\nuntil file " + gone +
                                             "\nclick 0 399 66\n");
    ASSERT_TRUE(child.wait_for_output("note offered done")) << read_or_empty(work + "/run1.out");
    ASSERT_TRUE(fs::remove(add_ons() + "/client/app_7/quendale"));
    hx_testing::write_file(gone, "");
    const RUN_RESULT run = child.wait();
    EXPECT_EQ(run.status, 1) << launcher_e2e::describe(run);
    EXPECT_TRUE(contains(run.out, "script: alert [Quendale Launcher] [The file " + add_ons() +
                                      "/client/app_7/quendale dos not exist, the application cannot continue.]"))
        << run.out;
    EXPECT_FALSE(fs::exists(marker));
}

// The client's program made unstartable while "Launch Game" is offered:
// the click ends the launcher (status 1), the player is told in words in a
// box on the display, and standard error and the log give the path and
// the system's reason. The box promises a repair only where the next start
// makes one: a program that lost its execute permission is fetched again
// and started; one that the system refuses though it is executable (no
// format it knows, an interpreter that is not installed) passes the next
// start's check as well, nothing is fetched, and that start, straight from
// the splash with nothing to download, ends as the first did.
TEST_F(LauncherWindow, AClientThatCannotBeStartedIsToldWhetherTheNextStartRepairsIt)
{
    const std::string repaired = "The game could not be started: its program cannot be run.\n\nPlease start the "
                                 "launcher again, which repairs the game where it can.\nIf the game still does not "
                                 "start, please contact support.";
    const std::string not_repaired = "The game could not be started: its program cannot be run on this computer."
                                     "\n\nStarting the launcher again will not change this. Please contact support.";
    const struct
    {
        const char* name;
        const char* contents;  // written over the program; null: kept
        mode_t mode;
        const char* reason;
        bool fetched_again;
    } cases[] = {
        {"its execute permission gone", nullptr, 0644, "Permission denied (mode 0644)", true},
        {"no format the system knows", "\x7f" "ELF, but nothing a system starts", 0755, "Exec format error", false},
        {"an interpreter that is not installed", "#!/no/such/interpreter\nexit 0\n", 0755,
         "the interpreter its first line names, /no/such/interpreter, is missing (No such file or directory)", false},
    };
    serve();
    const std::string client = add_ons() + "/client/app_7/quendale";
    const std::string log_file = log_path();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove(marker);
        fs::remove(log_file);
        const std::string changed = work + "/program_changed_" + std::to_string(runs + 1);
        CHILD& child = start_script(install(UNDER_SCRIPT), "until button 4 at 399 66\nnote offered\nuntil file " +
                                                               changed + "\nclick 0 399 66\n");
        ASSERT_TRUE(child.wait_for_output("note offered done"))
            << read_or_empty(work + "/run" + std::to_string(runs) + ".out");
        if (c.contents)
            hx_testing::write_file(client, c.contents);
        ASSERT_EQ(chmod(client.c_str(), c.mode), 0);
        hx_testing::write_file(changed, "");
        const RUN_RESULT run = child.wait();
        const std::string reason = "the game client " + client + " cannot be started: " + c.reason;
        const std::string box = "script: alert [Quendale Launcher] [" + (c.fetched_again ? repaired : not_repaired) +
                                "]";
        EXPECT_EQ(run.status, 1) << launcher_e2e::describe(run);
        EXPECT_TRUE(contains(run.out, box)) << launcher_e2e::describe(run);
        EXPECT_TRUE(contains(run.err, reason)) << run.err;
        EXPECT_TRUE(contains(run_log(), reason)) << run_log();
        EXPECT_FALSE(contains(run.out + run.err, "unable to open"));
        EXPECT_FALSE(fs::exists(marker));

        // The next start, which starts the client on its own.
        const int asked_before = client_archive_requests();
        fs::remove(log_file);
        const RUN_RESULT next =
            run_script(install(UNDER_SCRIPT, "127.0.0.1", 1), "until page download\nuntil button 4\n");
        const std::string counted = "the installed client app version 7 in " + add_ons() +
                                    "/client/app_7 counts as not installed and is fetched again";
        EXPECT_EQ(contains(run_log(), counted), c.fetched_again) << run_log();
        EXPECT_EQ(client_archive_requests() > asked_before, c.fetched_again) << "the client's archive asked for";
        if (c.fetched_again)
        {
            EXPECT_EQ(next.status, 0) << launcher_e2e::describe(next);
            expect_client_started();
            continue;
        }
        EXPECT_EQ(next.status, 1) << launcher_e2e::describe(next);
        EXPECT_TRUE(contains(next.out, box)) << launcher_e2e::describe(next);
        EXPECT_TRUE(contains(next.err, reason)) << next.err;
        EXPECT_TRUE(contains(run_log(), reason)) << run_log();
        EXPECT_FALSE(fs::exists(marker));
    }
}

namespace
{
    // Where the finished page's regular texts stand in the default skin
    // (window 0, 800 x 500): the add-on panel's four labels with their
    // values, the description's one line, and the check box's label. Each
    // rectangle holds its text and blank skin around it.
    struct TEXT_AREA
    {
        const char* text;
        RECT area;
    };
    const TEXT_AREA FINISHED_PAGE_TEXTS[] = {
        {"Add On Name 3D Match View", {138, 161, 160, 16}},
        {"Type Miscellaneous", {138, 184, 160, 16}},
        {"Build Number 2", {138, 206, 160, 16}},
        {"Size 5.2 kb", {138, 228, 160, 16}},
        {"Watch matches in 3D", {300, 283, 200, 16}},
        {"Launch the game when the download is complete", {68, 468, 260, 16}},
    };

    // The pixels of an area that stand apart from blank as a letter's do.
    int ink_against(const WINDOW_PICTURE& seen, const RECT& area, uint32_t blank)
    {
        int ink = 0;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x)
            {
                const uint32_t p = seen.at(x, y);
                int apart = 0;
                for (int shift : {0, 8, 16})
                    apart += std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                      static_cast<int>((blank >> shift) & 0xFF));
                ink += apart > 60;
            }
        return ink;
    }

    // The pixels of an area that stand apart from its most common colour
    // (the skin behind the text) as a letter's do.
    int ink_in(const WINDOW_PICTURE& seen, const RECT& area)
    {
        std::map<uint32_t, int> counts;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x)
                ++counts[seen.at(x, y)];
        uint32_t blank = 0;
        int most = 0;
        for (const auto& [colour, count] : counts)
            if (count > most)
                blank = colour, most = count;
        return ink_against(seen, area, blank);
    }
}

namespace
{
    // A skin whose fonts are not all its own to draw with, as a player's
    // installation may have it: its default font damaged, or no "fonts"
    // folder of its own, with or without its skin.bin (which names that
    // folder, and is made again from the skin's sources with the fonts of
    // the data folder, as a missing one is), or a "fonts" folder that holds
    // no font, which is taken as none.
    enum class FONTS
    {
        DEFAULT_DAMAGED,
        NONE_OF_ITS_OWN,
        NONE_OF_ITS_OWN_SKIN_FILE_KEPT,
        OWN_FOLDER_EMPTY,
    };
    struct FONTS_CASE
    {
        const char* name;
        FONTS fonts;
    };
    const FONTS_CASE FONTS_CASES[] = {
        {"default_font_damaged", FONTS::DEFAULT_DAMAGED},
        {"no_fonts_of_its_own", FONTS::NONE_OF_ITS_OWN},
        {"no_fonts_of_its_own_skin_file_kept", FONTS::NONE_OF_ITS_OWN_SKIN_FILE_KEPT},
        {"own_font_folder_empty", FONTS::OWN_FOLDER_EMPTY},
    };

    void plant_fonts_case(const std::string& work, const FONTS_CASE& c, uint32_t seed)
    {
        const std::string skin = work + "/install/data/skins/viredudi";
        if (c.fonts == FONTS::DEFAULT_DAMAGED)
            hx_testing::write_file(skin + "/fonts/FreeSans.otf", hx_testing::noise_bytes(200000, seed));
        else
            fs::remove_all(skin + "/fonts");
        if (c.fonts == FONTS::OWN_FOLDER_EMPTY)
            fs::create_directory(skin + "/fonts");
        if (c.fonts == FONTS::NONE_OF_ITS_OWN)
            fs::remove(skin + "/skin.bin");
    }

    // What the log says of the case's fonts: the damaged font once, with
    // what draws in its place; otherwise no font refused.
    void expect_fonts_told(const std::string& work, const FONTS_CASE& c, const std::string& log)
    {
        const std::string skin = work + "/install/data/skins/viredudi";
        if (c.fonts == FONTS::DEFAULT_DAMAGED)
        {
            EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: the font " + skin +
                                                    "/fonts/FreeSans.otf cannot be used: "
                                                    "it is damaged or no font; its texts are drawn with FreeSansBold "
                                                    "instead\n"),
                      1)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 1) << log;
        }
        else
            EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 0) << log;
        EXPECT_EQ(hx_testing::count_of(log, "cannot draw any text"), 0) << log;
    }

    // The start that loads the skin as planted makes it again, once: the
    // launcher's repair where its skin.bin is missing, the skin loader
    // where the one kept names the folder that is gone.
    void expect_made_again(const std::string& work, const FONTS_CASE& c, const std::string& log)
    {
        const std::string skin = work + "/install/data/skins/viredudi";
        EXPECT_EQ(hx_testing::count_of(log, "the skin viredudi was generated again in "),
                  c.fonts == FONTS::NONE_OF_ITS_OWN ? 1 : 0)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: the fonts of " + skin +
                                                "/skin.bin cannot be loaded: the folder " + skin +
                                                "/fonts is missing; the skin is made again from its sources\n"),
                  c.fonts == FONTS::NONE_OF_ITS_OWN_SKIN_FILE_KEPT ? 1 : 0)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: the font folder " + skin +
                                                "/fonts holds no font (.otf file); the shared fonts in " + work +
                                                "/install/data/fonts are used in its place\n"),
                  c.fonts == FONTS::OWN_FOLDER_EMPTY ? 1 : 0)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "could not be made"), 0) << log;
    }
}

// The finished page keeps its labels, values, description and the check
// box's label with the skin's default font (FreeSans, which draws every
// text of the page but the bold ones) damaged, drawn with another font of
// the skin, and the log names the font, why and what draws in its place:
// a page with only its bold words, and nothing said, was what a player
// met. A skin without fonts of its own is made with the data folder's
// and draws in them, whether its skin.bin is gone too or kept (naming the
// folder that is gone), and so is one whose "fonts" folder is empty: each
// ended the run as a corrupt installation, and does not at the start after
// either, which reads the skin.bin made.
TEST_F(LauncherWindow, TheFinishedPageKeepsItsWordsWhenTheSkinsFontsAreNotAllItsOwn)
{
    serve("", R"({"mode": "parts", "part_size": 4096})");
    for (const FONTS_CASE& c : FONTS_CASES)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(work + "/install");
        fs::remove_all(root());
        fs::remove(log_path());
        fs::remove(marker);
        const std::string program = install(UNDER_SCRIPT);
        plant_fonts_case(work, c, 88172645u);
        const std::string looked = work + "/looked_" + c.name;
        CHILD& child =
            start_script(program, "until button 4 at 399 66\nnote finished\nuntil file " + looked + "\nquit\n");
        const std::string out = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(child.wait_for_output("note finished done")) << read_or_empty(out);

        std::vector<int> ink(std::size(FINISHED_PAGE_TEXTS));
        const WINDOW_PICTURE seen = picture_of_window(work, 800, false, [&](const WINDOW_PICTURE& now) {
            bool all = true;
            for (size_t i = 0; i < ink.size(); ++i)
            {
                ink[i] = ink_in(now, FINISHED_PAGE_TEXTS[i].area);
                all = all && ink[i] >= 20;
            }
            return all;
        });
        hx_testing::write_file(looked, "");
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
            if (!seen.shot.pixels.empty())
                xwd_file::write_png(seen.shot, seen.window.x, seen.window.y, seen.window.width, seen.window.height,
                                    std::string(pictures) + "/launcher_window_finished_page_" + c.name + ".png");
        ASSERT_FALSE(seen.shot.pixels.empty()) << "the window was never seen at 800 pixels wide";
        for (size_t i = 0; i < ink.size(); ++i)
            EXPECT_GE(ink[i], 20) << "\"" << FINISHED_PAGE_TEXTS[i].text << "\": no text drawn";

        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
        expect_fonts_told(work, c, run_log());
        expect_made_again(work, c, run_log());
        if (c.fonts == FONTS::DEFAULT_DAMAGED)
            continue;
        const std::string skin_file = read_or_empty(work + "/install/data/skins/viredudi/skin.bin");
        EXPECT_TRUE(contains(skin_file, "$APPDATA/fonts")) << "the skin file names the data folder's fonts";

        // The next start reads that skin file as it is, and draws.
        fs::remove(log_path());
        fs::remove(marker);
        const RUN_RESULT next = run_script(program, "until button 4 at 399 66\nquit\n");
        EXPECT_EQ(next.status, 0) << launcher_e2e::describe(next);
        EXPECT_FALSE(contains(next.err, "appears to be corrupt")) << next.err;
        EXPECT_EQ(hx_testing::count_of(run_log(), "generating the skin"), 0) << run_log();
        EXPECT_EQ(hx_testing::count_of(run_log(), "made again"), 0) << run_log();
        expect_fonts_told(work, c, run_log());
    }
}

// The same on the splash, which loads the skin's default font before the
// skin, as the skin finds and stands in for it: its status box still shows
// the connection's words, and the log says once what draws for a damaged
// font. No server answers and the shipped waits between attempts hold the
// splash up while it is seen.
TEST_F(LauncherWindow, TheSplashKeepsItsWordsWhenTheSkinsFontsAreNotAllItsOwn)
{
    const SCOPED_ENVIRONMENT shipped_waits{{RETRY_VARIABLE, nullptr}};
    port = closed_port();
    for (const FONTS_CASE& c : FONTS_CASES)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(work + "/install");
        fs::remove(log_path());
        const std::string program = install(UNDER_SCRIPT);
        plant_fonts_case(work, c, 2463534242u);
        const std::string looked = work + "/looked_" + c.name;
        CHILD& child = start_script(program, "until page splash\nnote splash\nuntil file " + looked + "\nquit\n");
        const std::string out = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(child.wait_for_output("note splash done")) << read_or_empty(out);

        // The status box's first rows: "Connect attempt 1 of 10..." and
        // what follows it.
        const RECT first_rows{230, 25, 195, 40};
        int ink = 0;
        WINDOW_PICTURE seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S / 3);
        while (std::chrono::steady_clock::now() < end)
        {
            WINDOW_PICTURE now{find_splash_window(work), shoot(work)};
            if (now.window.viewable && now.shot.error.empty())
            {
                seen = std::move(now);
                ink = ink_in(seen, first_rows);
                if (ink >= 20)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        hx_testing::write_file(looked, "");
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
            if (!seen.shot.pixels.empty())
                xwd_file::write_png(seen.shot, seen.window.x, seen.window.y, seen.window.width, seen.window.height,
                                    std::string(pictures) + "/launcher_window_splash_" + c.name + ".png");
        ASSERT_FALSE(seen.shot.pixels.empty()) << "the splash was never seen at 446 pixels wide";
        EXPECT_GE(ink, 20) << "the splash's status box drew no words";

        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
        expect_fonts_told(work, c, run_log());
    }
}

namespace
{
    // The pixels of the text's ink in the columns right of a cell, over its
    // rows, against the blank left of the centred line.
    int ink_right_of(const WINDOW_PICTURE& seen, const RECT& cell, int columns)
    {
        return ink_against(seen, {cell.x + cell.w, cell.y, columns, cell.h}, seen.at(cell.x - 2, cell.y));
    }
}

// A slanted word of the description on the finished page, "tell", its
// first cell as wide as its advances: the top right of its last "l" is
// drawn past the cell, as a player reads it. In italic mark-up with the
// skin's fonts sound, and as plain text when FreeSans and FreeSansBold
// cannot be used and a slanted font of the skin stands in for them. Both
// lost the tip of every word's last slanted letter ("teli").
TEST_F(LauncherWindow, ASlantedWordsLastLetterIsDrawnWhole)
{
    const struct
    {
        const char* name;
        const char* content;
        std::vector<std::string> damaged;  // fonts of the skin written over with noise
    } cases[] = {
        {"italic", "--match-description '<:style_on#italic>tell'", {}},
        {"stand_in", "--match-description 'tell'", {"FreeSans", "FreeSansBold"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove_all(work + "/install");
        serve(c.content, R"({"mode": "parts", "part_size": 4096})");
        const std::string program = install(UNDER_SCRIPT);
        for (const std::string& font : c.damaged)
            hx_testing::write_file(work + "/install/data/skins/viredudi/fonts/" + font + ".otf",
                                   hx_testing::noise_bytes(200000, 88172645u));
        const std::string looked = work + "/looked";
        fs::remove(looked);
        CHILD& child =
            start_script(program, "until button 4 at 399 66\nnote finished\nuntil file " + looked + "\nquit\n");
        const std::string out_path = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(child.wait_for_output("note finished done")) << read_or_empty(out_path);
        const std::string description = last_report(read_or_empty(out_path), "script: description ");
        ASSERT_TRUE(contains(description, "tell")) << description;
        RECT cell;
        ASSERT_EQ(std::sscanf(description.c_str(), "scroll %*d of %*d, first cell at %d %d size %d %d", &cell.x,
                              &cell.y, &cell.w, &cell.h),
                  4)
            << description;
        ASSERT_GT(cell.w, 10) << description;

        int ink = 0;
        const WINDOW_PICTURE seen = picture_of_window(work, 800, false, [&](const WINDOW_PICTURE& now) {
            ink = ink_right_of(now, cell, 3);
            return ink >= 2;
        });
        hx_testing::write_file(looked, "");
        if (const char* pictures = std::getenv("WM_PICTURE_DIR"))
            if (!seen.shot.pixels.empty())
                xwd_file::write_png(seen.shot, seen.window.x, seen.window.y, seen.window.width, seen.window.height,
                                    std::string(pictures) + "/launcher_window_slanted_word_" + c.name + ".png");
        ASSERT_FALSE(seen.shot.pixels.empty()) << "the window was never seen at 800 pixels wide";
        EXPECT_GE(ink, 2) << "no ink right of the last letter's advance; " << description;
        const RUN_RESULT run = child.wait();
        EXPECT_EQ(run.status, 0) << launcher_e2e::describe(run);
    }
}
