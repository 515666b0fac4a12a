// What a player meets when the installation is damaged, and what a player
// can send to support: a damaged skin file repaired on a real display
// (Xvfb) with only the log told, the log file that every run
// writes in the per-user log folder, with the error and its cause when a
// download fails, and the console kept in a file, which says the same as
// things happen.
#include "launcher/tests/e2e/e2e_fixture.h"
#include "launcher/tests/e2e/unusable_fonts.h"

#include "testing/noise.h"
#include "testing/ordinary_user.h"
#include "testing/said_once.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace launcher_e2e;

namespace
{
    class LauncherRecoveryAndLog : public LAUNCHER_E2E
    {
    protected:
        void damage_skin_file()
        {
            hx_testing::write_file(work + "/install/data/skins/viredudi/skin.bin",
                                   hx_testing::noise_bytes(4000, 88172645u));
        }

        // launcher_under_script started twice, one start after the other,
        // with the same script on a virtual X display, without the
        // off-screen driver: a real window, and an alert that would be
        // shown in a box. The display is one of its own
        // (scripts/with-display); the bound on both starts is generous for
        // a busy machine.
        std::vector<RUN_RESULT> run_twice_on_a_display(const std::string& program, const std::string& script)
        {
            const std::string script_path = work + "/display_script.txt";
            const std::string runner = work + "/display_runs.sh";
            hx_testing::write_file(script_path, script);
            hx_testing::write_file(runner, "for run in 1 2; do\n"
                                           "  \"$1\" --script \"$2\" >\"$3.$run.out\" 2>\"$3.$run.err\"\n"
                                           "  echo $? >\"$3.$run.status\"\n"
                                           "done\n");
            const std::string base = work + "/display";
            const RUN_RESULT whole =
                start({hx_testing::source_root() + "/scripts/with-display", "env", "-u", "SDL_VIDEODRIVER", "-u",
                       "TARN_HEADLESS", "ASAN_OPTIONS=detect_leaks=0", "sh", runner, program, script_path, base})
                    .wait(DISPLAY_RUNS_LIMIT_S);
            EXPECT_FALSE(whole.timed_out) << describe(whole);
            std::vector<RUN_RESULT> results(2);
            for (int run = 1; run <= 2; ++run)
            {
                RUN_RESULT& result = results[static_cast<size_t>(run - 1)];
                const std::string name = base + "." + std::to_string(run);
                const std::string status = read_or_empty(name + ".status");
                result.status = status.empty() ? -1 : std::atoi(status.c_str());
                result.out = read_or_empty(name + ".out");
                result.err = read_or_empty(name + ".err");
            }
            return results;
        }
        static constexpr int DISPLAY_RUNS_LIMIT_S = 500;
    };
}

// A damaged skin file is repaired quietly: the first start makes it again
// from the skin's sources, says so in the log and goes on to the download
// page without a box (one would tell the player to re-install, which a
// repair that worked makes untrue, and hold the download behind it); the
// second start loads the repaired file. The download is held still by the
// server, so that both starts find the same page.
TEST_F(LauncherRecoveryAndLog, ADamagedSkinIsRepairedWithoutABoxAndBothStartsReachTheDownloadPage)
{
    HX_REQUIRE_TOOLS("Xvfb");
    serve("", R"({"mode": "stream", "faults": [{"kind": "stall_stream", "after": 3000, "times": -1}]})");
    const std::string program = install(UNDER_SCRIPT);
    damage_skin_file();
    const std::vector<RUN_RESULT> runs_made = run_twice_on_a_display(program, "until page download\nquit\n");
    const RUN_RESULT& first = runs_made[0];
    const RUN_RESULT& second = runs_made[1];
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_FALSE(contains(first.out, "script: alert")) << first.out;
    EXPECT_TRUE(contains(first.out, reached(1, "page download"))) << first.out;

    ASSERT_EQ(second.status, 0) << describe(second);
    EXPECT_FALSE(contains(second.out, "script: alert")) << second.out;
    EXPECT_TRUE(contains(second.out, reached(1, "page download"))) << second.out;
    EXPECT_FALSE(fs::exists(marker));
    const std::string log = read_or_empty(log_path());
    EXPECT_EQ(hx_testing::count_of(log, "the skin viredudi was generated again in "), 1) << log;
}

// A skin whose own "fonts" folder gives no font (empty, holding no .otf
// file, a link to fonts or to nothing, only damaged fonts or pipes) is one
// without it: the start goes on with the data folder's fonts to the game
// client's start, its skin.bin made again from the sources naming them,
// and the log says so in one line, where the corrupt-installation box
// ended the run. Each case installs anew: a start with nothing to
// download starts the client from the splash, before the skin is loaded.
TEST_F(LauncherRecoveryAndLog, AFontFolderThatGivesNoFontIsTakenAsNoneAndTheClientStarts)
{
    serve();
    for (const UNUSABLE_FONTS& c : UNUSABLE_FONT_CASES)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(work + "/install");
        fs::remove_all(work + "/planted_fonts");
        fs::remove_all(root());
        fs::remove(log_path());
        fs::remove(marker);
        const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
        const std::string skin = work + "/install/data/skins/viredudi";
        c.plant(skin + "/fonts");

        const RUN_RESULT run = run_once({program});
        ASSERT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        EXPECT_FALSE(contains(run.err, "appears to be corrupt")) << run.err;
        const std::string log = run_log();
        EXPECT_EQ(hx_testing::count_of(log, " " + shared_fonts_line(skin + "/fonts", c) + "\n"), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: "), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, "cannot draw any text"), 0) << log;
        EXPECT_TRUE(contains(read_or_empty(skin + "/skin.bin"), "$APPDATA/fonts")) << "names the data folder's fonts";
    }
}

// A skin whose fonts' folder is gone and whose sources cannot make it
// again (no style sets): its skin.bin is read as it stands and draws with
// the data folder's fonts, said in the log, and the start goes on to the
// game client's, where the corrupt-installation box ended it.
TEST_F(LauncherRecoveryAndLog, ASkinFileReadAsItStandsDrawsWithTheSharedFonts)
{
    serve();
    const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
    const std::string skin = work + "/install/data/skins/viredudi";
    fs::remove_all(skin + "/fonts");
    fs::remove_all(skin + "/style_sets");

    const RUN_RESULT run = run_once({program});
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_FALSE(contains(run.err, "appears to be corrupt")) << run.err;
    const std::string log = run_log();
    EXPECT_EQ(hx_testing::count_of(log, " GUI_SKIN: the skin viredudi could not be made from its sources; " + skin +
                                            "/skin.bin is read as it stands\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, " GUI_SKIN: none of the fonts of " + skin +
                                            "/skin.bin can be loaded; the fonts in " + work +
                                            "/install/data/fonts are used in their place\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 0) << log;
    EXPECT_EQ(hx_testing::count_of(log, "cannot draw any text"), 0) << log;
}

// Only where no font can be had at all, the skin's own folder giving none
// and the data folder's fonts gone too, would every page show without a
// word: the shipped program, without a display, ends as when the skin
// cannot be made at all. The box's text is on standard error (as every
// box's is without a display), the run ends with status 1, and the log
// names both folders and what is wrong with each. No server is named, so
// the error page, the first page to need the skin, comes at once.
TEST_F(LauncherRecoveryAndLog, ASkinWithNoFontAnywhereEndsTheRunWithTheCorruptInstallationText)
{
    const std::string text = "This program installation appears to be corrupt or missing some files. Please "
                             "re-install and try again.";
    const std::string skin = work + "/install/data/skins/viredudi";
    const std::string fonts = skin + "/fonts";
    const std::string shared = work + "/install/data/fonts";
    const struct
    {
        const char* why;
        bool own_folder_empty;  // else gone
        std::string reason;
    } cases[] = {
        {"its folder empty", true, no_font_anywhere_line(fonts, UNUSABLE_FONT_CASES[0])},
        {"its folder gone", false,
         "the skin viredudi cannot draw any text: its font folder " + fonts +
             " is missing, and the shared font folder " + shared + " is missing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(work + "/install");
        fs::remove(log_path());
        const std::string program = install(HX_LAUNCHER_PROGRAM, "");
        fs::remove_all(fonts);
        if (c.own_folder_empty)
            fs::create_directory(fonts);
        fs::remove_all(shared);
        const std::string skin_file = read_or_empty(skin + "/skin.bin");

        const RUN_RESULT run = run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(hx_testing::count_of(run.err, "Quendale Launcher: " + text + "\n"), 1) << run.err;
        EXPECT_EQ(hx_testing::count_of(run.err, text), 1) << run.err;
        const std::string log = read_or_empty(log_path());
        EXPECT_EQ(hx_testing::count_of(log, " " + c.reason + "\n"), 1) << log;
        // The skin file loaded, as it stands where the sources could not
        // make the skin without fonts: the launcher had nothing to repair.
        EXPECT_FALSE(contains(log, "generating the skin viredudi again")) << log;
        EXPECT_EQ(read_or_empty(skin + "/skin.bin"), skin_file);
    }
}

// A launcher without its data folder (started from the desktop, not by the
// starter, which would install it again) or without the splash's animation
// tells the player in the corrupt-installation box, whose text is on
// standard error without a display; the log and standard error keep the
// line that says which picture and where. The run ends with status 1, as
// before, when it ended without a word to a player who sees no standard
// error. The walk for the data folder goes up to "/": no "data" may stand
// above the installation.
TEST_F(LauncherRecoveryAndLog, ALauncherWithoutItsPicturesEndsWithTheCorruptInstallationBox)
{
    const std::string text = "This program installation appears to be corrupt or missing some files. Please "
                             "re-install and try again.";
    const struct
    {
        const char* why;
        const char* removed;  // under the installation
        const char* line;     // ends with the folder looked in
        const char* folder;   // under the installation: without data, the installation's own
    } cases[] = {
        {"no data folder", "data", "Couldn't load splash screen image from ", ""},
        {"no animation picture", "data/please_wait_animation.png", "Couldn't load animation image from ", "/data"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(work + "/install");
        const std::string program = install(HX_LAUNCHER_PROGRAM, "");
        for (fs::path above = fs::path(work + "/install").parent_path(); above != above.root_path();
             above = above.parent_path())
            ASSERT_FALSE(fs::exists(above / "data")) << above;
        fs::remove_all(work + "/install/" + c.removed);

        const RUN_RESULT run = run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(hx_testing::count_of(run.err, "Quendale Launcher: " + text + "\n"), 1) << run.err;
        const std::string line = c.line + fs::canonical(work + "/install").string() + c.folder + "\n";
        EXPECT_EQ(hx_testing::count_of(run.err, "launcher: " + line), 1) << run.err;
        const std::string log_file = log_file_said(run.err);
        ASSERT_FALSE(log_file.empty()) << run.err;
        const std::string log = read_or_empty(log_file);
        EXPECT_EQ(hx_testing::count_of(log, " ending: " + line), 1) << log_file << "\n" << log;
        fs::remove(log_file);
    }
}

// A launcher with no data folder of its own, none at or above its folder
// or only somebody else's above it (no splash picture; its settings name
// another installation), ends as it starts: nothing is made in the data
// home, and one line on standard error and in the log says where the data
// folder was looked for, before the splash's line and the box's text.
// Before, it made an installation of no settings there (the add-ons
// record, "client", "temp/downloads", the lock; under the other
// installation's name with somebody's data), and said only that the
// splash picture could not be loaded from a folder where none belongs.
TEST_F(LauncherRecoveryAndLog, ALauncherWithoutADataFolderOfItsOwnMakesNothingAndSaysWhereItLooked)
{
    const std::string text = "This program installation appears to be corrupt or missing some files. Please "
                             "re-install and try again.";
    const std::string someones = work + "/data";
    const struct
    {
        const char* why;
        bool someones_above;  // somebody's "data" beside the installation, with settings of theirs
    } cases[] = {
        {"no data folder at or above the program", false},
        {"somebody else's data folder above the program", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(work + "/install");
        fs::remove_all(someones);
        const std::string program = install(HX_LAUNCHER_PROGRAM, "");
        fs::remove_all(work + "/install/data");
        for (fs::path above = fs::path(work).parent_path(); above != above.root_path(); above = above.parent_path())
            ASSERT_FALSE(fs::exists(above / "data")) << above;
        if (c.someones_above)
        {
            fs::create_directories(someones + "/config");
            hx_testing::write_file(someones + "/config/launcher.cfg", "CLUSTER_ID\n\ttheirs\n");
        }
        const std::string data_home = std::string(std::getenv("XDG_DATA_HOME")) + "/Halvercroft";
        fs::remove_all(data_home);

        const RUN_RESULT run = run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_FALSE(fs::exists(data_home)) << describe(run);
        const std::string folder = fs::canonical(work + "/install").string();
        const std::string looked =
            c.someones_above ? "no data folder of this launcher's was found at or above " + folder +
                                   ": the first \"data\" there, " + fs::canonical(someones).string() +
                                   ", holds no splash_screen.jpg\n"
                             : "no data folder was found at or above " + folder +
                                   ": looked for \"data\" in it and in each folder above it, up to /\n";
        const std::string splash = "Couldn't load splash screen image from " +
                                   fs::canonical(c.someones_above ? someones : folder).string() + "\n";
        // Each once, in this order: where the data folder was looked for,
        // then the splash's line, then the box's text.
        const std::vector<std::string> said = {"launcher: " + looked, "launcher: " + splash,
                                               "Quendale Launcher: " + text + "\n"};
        for (size_t i = 0; i < said.size(); ++i)
        {
            EXPECT_EQ(hx_testing::count_of(run.err, said[i]), 1) << said[i] << "\n" << run.err;
            EXPECT_TRUE(i == 0 || run.err.find(said[i - 1]) < run.err.find(said[i])) << run.err;
        }
        EXPECT_EQ(hx_testing::count_of(run.err, text), 1) << run.err;
        // The log of no installation: the other installation's name was
        // not read.
        const std::string log_file = log_file_said(run.err);
        EXPECT_EQ(log_file, std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/launcher.log");
        const std::string log = read_or_empty(log_file);
        EXPECT_EQ(hx_testing::count_of(log, " " + looked), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, " ending: " + splash), 1) << log;
        EXPECT_LT(log.find(looked), log.find(splash)) << log;
        fs::remove(log_file);
    }
}

// A launcher installed so deep that its folder, or its data folder, has a
// longer path than a folder the programs hold (2047 bytes): the run ends as
// without a data folder, making nothing, and standard error and the log say
// which folder is too long to use and by how much. Before, the program's
// folder was taken for "/" ("no data folder was found at or above /", and
// a "/data" there would have been taken for its own), a data folder too
// long was walked past to the folders above, and paths cut to fit named
// other files.
TEST_F(LauncherRecoveryAndLog, AFolderTooDeepToUseIsSaidAsSuch)
{
    const struct
    {
        const char* why;
        size_t folder_length;  // the program's folder's path, in bytes
        const char* too_long;  // below the program's folder: the folder said to be too long
    } cases[] = {
        {"the program's folder", 2100, ""},
        {"its data folder", 2045, "/data"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Names of up to 150 bytes, to the length wanted.
        std::string folder = fs::canonical(work).string() + "/deep";
        fs::remove_all(folder);
        while (c.folder_length - folder.size() > 151)
            folder += "/" + std::string(150, 'd');
        folder += "/" + std::string(c.folder_length - folder.size() - 1, 'e');
        ASSERT_EQ(folder.size(), c.folder_length);
        const std::string program = install_at(folder);
        const std::string data_home = std::string(std::getenv("XDG_DATA_HOME")) + "/Halvercroft";
        fs::remove_all(data_home);

        const RUN_RESULT run = run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_FALSE(fs::exists(data_home)) << describe(run);
        const std::string too_long = folder + c.too_long;
        const std::string said = (*c.too_long ? "" : "the program's folder ") + too_long +
                                 " is too long to use: " + std::to_string(too_long.size()) +
                                 " bytes, more than 2047\n";
        EXPECT_EQ(hx_testing::count_of(run.err, "launcher: " + said), 1) << run.err;
        EXPECT_EQ(hx_testing::count_of(run.err, "launcher: Couldn't load splash screen image from " + folder + "\n"),
                  1)
            << run.err;
        EXPECT_FALSE(contains(run.err, "at or above")) << run.err;
        const std::string log = read_or_empty(log_file_said(run.err));
        EXPECT_EQ(hx_testing::count_of(log, " " + said), 1) << log;
        fs::remove(log_file_said(run.err));
    }
}

// A launcher whose folder and whose player's folders lie below a folder
// named with control characters (an escape sequence, a bell, a carriage
// return, a line end, DEL and a C1 control) and UTF-8 letters, ending at
// its first step (no data folder of its own): each line it says on
// standard error, from the first, which names the log file or says why
// there is none, names the paths in their UTF-8 and each control character
// as the log shows it, one "?", and so does the log; no byte of either but
// a line's own end is a control character. Before, the log's path reached
// the terminal as it stood at every start, its escape sequence and its
// line end with it.
TEST_F(LauncherRecoveryAndLog, PathsWithControlCharactersAreSaidAsTheLogShowsThem)
{
    const std::string name = "h\x1b[31m-bell\x07-cr\r-lf\n-del\x7f-c1\xC2\x9B-j\xC3\xBCrgen-\xE6\x97\xA5";
    const std::string shown = "h?[31m-bell?-cr?-lf?-del?-c1?-j\xC3\xBCrgen-\xE6\x97\xA5";
    const std::string odd = fs::canonical(work).string() + "/" + name;
    const std::string odd_shown = fs::canonical(work).string() + "/" + shown;
    const std::string home_folder = odd + "/home";
    const std::string state = home_folder + "/.local/state";
    const SCOPED_ENVIRONMENT odd_home{{"HOME", home_folder.c_str()},
                                      {"XDG_CONFIG_HOME", (home_folder + "/.config").c_str()},
                                      {"XDG_DATA_HOME", (home_folder + "/.local/share").c_str()},
                                      {"XDG_CACHE_HOME", (home_folder + "/.cache").c_str()},
                                      {"XDG_STATE_HOME", state.c_str()}};
    const std::string program = install_at(odd + "/install", HX_LAUNCHER_PROGRAM, "");
    fs::remove_all(odd + "/install/data");
    const std::string ending =
        "launcher: no data folder was found at or above " + odd_shown +
        "/install: looked for \"data\" in it and in each folder above it, up to /\n"
        "launcher: Couldn't load splash screen image from " +
        odd_shown +
        "/install\n"
        "Quendale Launcher: This program installation appears to be corrupt or missing some files. Please "
        "re-install and try again.\n";
    const struct
    {
        const char* why;
        bool log_opens;
    } cases[] = {
        {"the log opens", true},
        {"the log's folder cannot be made: a file stands at the state home", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(state);
        fs::create_directories(fs::path(state).parent_path());
        if (!c.log_opens)
            hx_testing::write_file(state, "a file");

        const RUN_RESULT run = run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 1) << describe(run);
        const std::string first = c.log_opens ? "launcher: log file " + odd_shown +
                                                    "/home/.local/state/log/Halvercroft/Quendale/launcher.log\n"
                                              : "launcher: no log file: cannot make " + odd_shown +
                                                    "/home/.local/state/log: Not a directory\n";
        EXPECT_EQ(run.err, first + ending);
        const std::string log = c.log_opens ? read_or_empty(state + "/log/Halvercroft/Quendale/launcher.log") : "";
        EXPECT_EQ(c.log_opens, contains(log, " no data folder was found at or above " + odd_shown + "/install: "))
            << log;
        for (const std::string* stream : {&run.err, &run.out, &log})
        {
            EXPECT_EQ(std::count_if(stream->begin(), stream->end(),
                                    [](char b) {
                                        return (static_cast<unsigned char>(b) < 0x20 && b != '\n') || b == 0x7F;
                                    }),
                      0)
                << *stream;
            EXPECT_EQ(hx_testing::count_of(*stream, "\xC2\x9B"), 0) << *stream;
        }
        // A line end inside a line would start a line of no level.
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("TRACE: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0) << line;
    }
}

// A skin whose "fonts" folder is gone while its skin.bin, which names that
// folder, is kept: the skin is made again from its sources with the data
// folder's fonts, the log says why, and the run goes through the download
// to the game client's start (AUTO_LAUNCH 1), where the player sat
// through the download only for the corrupt-installation box to end the
// run without the client. The next start reads the skin.bin made.
TEST_F(LauncherRecoveryAndLog, ASkinWhoseFontFolderIsGoneIsMadeAgainAndTheClientStarts)
{
    serve();
    const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
    const std::string skin = work + "/install/data/skins/viredudi";
    fs::remove_all(skin + "/fonts");

    const RUN_RESULT run = run_once({program});
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_FALSE(contains(run.err, "appears to be corrupt")) << run.err;
    std::string log = run_log();
    EXPECT_EQ(hx_testing::count_of(log, " GUI_SKIN: the fonts of " + skin + "/skin.bin cannot be loaded: the folder " +
                                            skin + "/fonts is missing; the skin is made again from its sources\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 0) << log;
    EXPECT_EQ(hx_testing::count_of(log, "cannot draw any text"), 0) << log;
    EXPECT_TRUE(contains(read_or_empty(skin + "/skin.bin"), "$APPDATA/fonts")) << "names the data folder's fonts";

    fs::remove(log_path());
    fs::remove(marker);
    const RUN_RESULT next = run_once({program});
    ASSERT_EQ(next.status, 0) << describe(next);
    expect_client_started();
    log = run_log();
    EXPECT_EQ(hx_testing::count_of(log, "made again"), 0) << log;
    EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 0) << log;
}

// A skin file that is no file (a pipe, a folder) or that cannot be read
// (a link to nothing): one line of the log names it with what is wrong,
// where the refusal of the open and the repair's own reason ("damaged or
// foreign") made two. Made again from the skin's sources, the run goes on
// to its page; without them, the corrupt-installation text is on standard
// error once (the box's line, not a second one of the launcher's own) and
// the run ends with status 1.
TEST_F(LauncherRecoveryAndLog, ASkinFileThatIsNoFileIsNamedOnceWithWhatIsWrong)
{
    const std::string text = "This program installation appears to be corrupt or missing some files. Please "
                             "re-install and try again.";
    const struct
    {
        const char* why;
        bool sources;  // the skin's sources beside it, to make it again from
        const char* kind;  // mkfifo, mkdir or a link to nothing
        const char* reason;  // after the file's path in the log's line
    } cases[] = {
        {"a pipe, with the sources", true, "pipe", " is a pipe (FIFO), not a regular file"},
        {"a pipe, without them", false, "pipe", " is a pipe (FIFO), not a regular file"},
        {"a folder, with the sources", true, "folder", " is a folder holding 1 item, not a regular file"},
        {"a link to nothing, without the sources", false, "link", " cannot be read: No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(work + "/install");
        fs::remove(log_path());
        // No server named: the error page, the first page to need the skin,
        // comes at once; the scripted launcher leaves it.
        const std::string program = install(c.sources ? UNDER_SCRIPT : HX_LAUNCHER_PROGRAM, "");
        const std::string skin = work + "/install/data/skins/viredudi";
        const std::string file = skin + "/skin.bin";
        fs::remove(file);
        if (c.kind == std::string("pipe"))
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (c.kind == std::string("folder"))
            fs::create_directories(file + "/inside");
        else
            fs::create_symlink(skin + "/nothing_here", file);
        if (!c.sources)
            fs::remove(skin + "/skin.cfg");

        const RUN_RESULT run = c.sources ? run_script(program, "until page error\nquit\n") : run_once({program});
        EXPECT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, c.sources ? 0 : 1) << describe(run);
        const std::string log = read_or_empty(log_path());
        EXPECT_EQ(hx_testing::count_of(log, " the skin viredudi could not be loaded: " + file + c.reason + "\n"), 1)
            << log;
        EXPECT_EQ(hx_testing::count_of(log, "not a regular file"), c.kind == std::string("link") ? 0 : 1) << log;
        EXPECT_FALSE(contains(log, "damaged or foreign")) << log;
        if (c.sources)
        {
            EXPECT_EQ(hx_testing::count_of(log, " the skin viredudi was generated again in "), 1) << log;
            // The skin file made again takes its name: what stood there is
            // gone, a folder kept aside with what it holds, and the next
            // start reads the file without a repair.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << log;
            if (c.kind == std::string("folder"))
            {
                EXPECT_TRUE(fs::exists(file + ".moved-aside/inside")) << log;
                EXPECT_EQ(hx_testing::count_of(log, "moved " + file + " aside to " + file +
                                                        ".moved-aside: a folder holding 1 item stood where the "
                                                        "skin file goes"),
                          1)
                    << log;
            }
            fs::remove(log_path());
            const RUN_RESULT next = run_script(program, "until page error\nquit\n");
            EXPECT_EQ(next.status, 0) << describe(next);
            EXPECT_FALSE(contains(read_or_empty(log_path()), "could not be loaded")) << read_or_empty(log_path());
            continue;
        }
        EXPECT_EQ(hx_testing::count_of(run.err, "Quendale Launcher: " + text + "\n"), 1) << run.err;
        EXPECT_EQ(hx_testing::count_of(run.err, text), 1) << run.err;
        EXPECT_EQ(hx_testing::count_of(log, " ending: " + text + "\n"), 1) << log;
    }
}

// A pipe at one of the skin's fonts is refused without a wait (the font
// library's own open waited on it for good, at every start, holding the
// installation) and the run ends as it does with that font missing: the
// font's texts are drawn with another font of the skin, the update is
// installed and the client started, and the log names the font and what
// stands there, once. FreeSans is the splash's font as well as the skin's
// default: the splash tells it, and the skin's load does not again. A
// missing font whose skin.bin is gone too is told the same, once, by the
// skin made again from its sources, whose style sets name it; and so it is
// at the next start that loads the skin (the client deleted, so that the
// skin is loaded for the download page), which reads that skin.bin. Before,
// the skin.bin made then held no word of the font, and every later start
// drew its texts with the stand-in without a line (but for FreeSans, which
// the splash tells).
TEST_F(LauncherRecoveryAndLog, APipeAtAnyOfTheSkinsFontsEndsTheRunAsThatFontMissingDoes)
{
    serve("", R"({"mode": "parts", "part_size": 4096})");
    const struct
    {
        const char* font;
        const char* stand_in;  // the skin's default font, or the first that loads when it is the one
    } fonts[] = {
        {"FreeSans", "FreeSansBold"},
        {"FreeSansBold", "FreeSans"},
        {"FreeSansOblique", "FreeSans"},
        {"FreeSansBoldOblique", "FreeSans"},
    };
    enum class PLANTED
    {
        MISSING,
        PIPE,
        MISSING_SKIN_FILE_GONE,
    };
    for (const auto& f : fonts)
        for (const PLANTED planted : {PLANTED::MISSING, PLANTED::PIPE, PLANTED::MISSING_SKIN_FILE_GONE})
        {
            const bool pipe = planted == PLANTED::PIPE;
            SCOPED_TRACE(std::string(f.font) + (pipe                                         ? " a pipe"
                                                : planted == PLANTED::MISSING_SKIN_FILE_GONE ? " missing, no skin.bin"
                                                                                             : " missing"));
            fs::remove_all(work + "/install");
            fs::remove_all(root());
            fs::remove(log_path());
            fs::remove(marker);
            const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
            const std::string file = work + "/install/data/skins/viredudi/fonts/" + f.font + ".otf";
            ASSERT_TRUE(fs::remove(file));
            if (pipe)
            {
                ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
            }
            if (planted == PLANTED::MISSING_SKIN_FILE_GONE)
            {
                ASSERT_TRUE(fs::remove(work + "/install/data/skins/viredudi/skin.bin"));
            }

            const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
            ASSERT_FALSE(run.timed_out) << describe(run);
            EXPECT_EQ(run.status, 0) << describe(run);
            expect_client_started();
            const std::string reason = pipe ? "it is a pipe (FIFO), not a regular file" : "it is missing";
            const std::string told = " GUI_SKIN: the font " + file + " cannot be used: " + reason +
                                     "; its texts are drawn with " + f.stand_in + " instead\n";
            const std::string log = read_or_empty(log_path());
            EXPECT_EQ(hx_testing::count_of(log, told), 1) << log;
            EXPECT_EQ(hx_testing::count_of(log, "cannot be used"), 1) << log;
            EXPECT_FALSE(contains(log, "cannot draw any text")) << log;
            EXPECT_EQ(hx_testing::count_of(log, "the skin viredudi was generated again in "),
                      planted == PLANTED::MISSING_SKIN_FILE_GONE ? 1 : 0)
                << log;
            if (pipe)
            {
                EXPECT_TRUE(fs::is_fifo(file)) << "the pipe is left as it stands";
            }
            if (planted != PLANTED::MISSING_SKIN_FILE_GONE)
                continue;

            SCOPED_TRACE("the next start");
            fs::remove(log_path());
            fs::remove_all(add_ons() + "/client");
            const RUN_RESULT next = run_script(program, "until page download\nquit\n");
            ASSERT_FALSE(next.timed_out) << describe(next);
            EXPECT_EQ(next.status, 0) << describe(next);
            const std::string next_log = read_or_empty(log_path());
            EXPECT_EQ(hx_testing::count_of(next_log, "the skin viredudi was generated again in "), 0) << next_log;
            EXPECT_EQ(hx_testing::count_of(next_log, told), 1) << next_log;
            EXPECT_EQ(hx_testing::count_of(next_log, "cannot be used"), 1) << next_log;
        }
}

// A font folder the launcher may not read (mode 000) gives no font, as an
// empty one: the start goes on with the data folder's fonts, and the log's
// one line gives the system's reason for the folder, not "holds no font".
// Root reads any folder: there the launcher runs in a user namespace of its
// own, where root is no one special and the folder's mode holds for it too.
TEST_F(LauncherRecoveryAndLog, AFontFolderThatCannotBeReadIsNamedWithTheSystemsReason)
{
    std::vector<std::string> argv;
    if (geteuid() == 0)
    {
        if (std::system("unshare -U true >/dev/null 2>&1") != 0)
            HX_SKIP_WITHOUT_FIXTURE("no user namespace can be made here: a folder of mode 000 is no obstacle to root");
        argv = {"unshare", "-U"};
    }
    serve();
    argv.push_back(install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1));
    const std::string fonts = work + "/install/data/skins/viredudi/fonts";
    ASSERT_EQ(chmod(fonts.c_str(), 0), 0);
    const RUN_RESULT run = run_once(argv);
    chmod(fonts.c_str(), 0755);

    EXPECT_FALSE(run.timed_out) << describe(run);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_FALSE(contains(run.err, "appears to be corrupt")) << run.err;
    const std::string log = read_or_empty(log_path());
    EXPECT_EQ(hx_testing::count_of(log, " GUI_SKIN: the font folder " + fonts +
                                            " cannot be read: Permission denied; the shared fonts in " + work +
                                            "/install/data/fonts are used in its place\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, "GUI_SKIN: "), 1) << log;
    EXPECT_FALSE(contains(log, "holds no font")) << log;
    EXPECT_FALSE(contains(log, "cannot draw any text")) << log;
}

// A run that installs everything: its path on stderr, and in the file the
// settings read, the connection, the validation answer's count and each
// download with its size and rate.
TEST_F(LauncherRecoveryAndLog, ARunTellsItsStoryInTheLogFile)
{
    serve("--client-bytes 40000", R"({"mode": "parts", "part_size": 4096})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until page download\nuntil worker finished\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.err, "launcher: log file " + log_path() + "\n")) << run.err;
    const std::string log = read_or_empty(log_path());
    const std::string port_text = std::to_string(port);
    for (const std::string& line : std::vector<std::string>{
             "settings " + config_path() + ": AUTO_LAUNCH 0, THREAD_STACK_SIZE 4096, APPLICATION_NAME Quendale, "
                                           "CLUSTER_ID e2e",
             "add-ons folder " + add_ons(),
             "connecting to 127.0.0.1 port " + port_text + ", attempt 1 of 10",
             "connected to 127.0.0.1 port " + port_text,
             "validation answer: 3 add-ons to install",
             "downloading app version 7 (0 bytes held from before)",
             "installed app version 7 in " + add_ons() + "/client/app_7: archive of ",
             "installed viredudi version ",
             "exiting threads",
         })
        EXPECT_EQ(hx_testing::count_of(log, " " + line), 1) << line << "\n" << log;
    // Every line carries the prefix of the log functions.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("TRACE: GW-1 ", 0), 0u) << line;
    // The size and the rate of the client's archive.
    const size_t at = log.find("installed app version 7");
    unsigned long long size = 0, received = 0;
    double seconds = -1, rate = -1;
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(log.c_str() + log.find(": archive of ", at),
                          ": archive of %llu bytes, %llu received in %lf s (%lf KB/s)", &size, &received, &seconds,
                          &rate),
              4)
        << log.substr(at, 200);
    EXPECT_GT(size, 40000u);
    EXPECT_EQ(received, size);
    EXPECT_GE(seconds, 0.0);
    EXPECT_GT(rate, 0.0);
}

// A failed download: the log names the error and its cause, so that a
// folder that cannot be written is not taken for a damaged download. The
// cause is said once, by the page's line: the error's line and a line of
// its own said it before.
TEST_F(LauncherRecoveryAndLog, AFailedDownloadLeavesTheErrorAndItsCauseInTheLog)
{
    struct CASE
    {
        const char* why;
        const char* script;
        bool client_of_another_layout;  // an "app" folder in the add-ons' "client" folder
        int error;
        std::vector<std::string> lines;
        const char* cause;  // words of the cause, in one line of the log
    } cases[] = {
        {"the client's archive fails its CRC",
         R"({"faults": [{"kind": "bad_archive_crc", "path": "app"}]})",
         false,
         3,
         {"installing app version 7 failed with error 3 (The downloaded file appears to be corrupt. Please restart "
          "and try again.)\n",
          "the patch run ended with error 3: The downloaded file appears to be corrupt.",
          " Cause: installing app version 7 failed: the archive's CRC-32 is "},
         "the archive's CRC-32 is "},
        {"the client's folder holds an install of another layout",
         "{}",
         true,
         6,
         {"the patch run ended with error 6: Extracting the new files failed.",
          " Cause: preparing the download of app version 7 failed: "},
         "/add_ons/client/app is an install of another layout"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(root());
        fs::remove(log_path());
        if (c.client_of_another_layout)
            fs::create_directories(add_ons() + "/client/app");
        serve("", c.script);
        const std::string program = install(UNDER_SCRIPT);
        const RUN_RESULT run = run_script(program, "until page error\nafter 200\nquit\n");
        ASSERT_EQ(run.status, 0) << describe(run);
        EXPECT_TRUE(contains(run.out, "script: error code " + std::to_string(c.error) + "\n")) << run.out;
        const std::string log = read_or_empty(log_path());
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
        EXPECT_EQ(hx_testing::lines_holding(log, c.cause), 1) << log;
        EXPECT_FALSE(contains(log, "installed app")) << log;
    }
}

// The engine's own lines, which it also says on the console, carry the time
// stamp of every line too: support orders them with the rest. Here the
// first connection ends before the add-on list is validated (the server
// answers with a frame too large to be one), and the next one goes on.
TEST_F(LauncherRecoveryAndLog, TheEnginesOwnLinesCarryTheTimeStampOfEveryLine)
{
    serve("", R"({"ping_interval_ms": 0, "idle_timeout_ms": 300, "actions": [{"on": "1200", "replace": true,
                  "send": {"frame_length": 10485760, "payload_hex": "00"}}]})");
    const std::string program = install(UNDER_SCRIPT);
    const RUN_RESULT run = run_script(program, "until page download\nuntil worker finished\nquit\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    const std::string log = read_or_empty(log_path());
    const std::regex stamped("TRACE: GW-1 [0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [0-9]+ "
                             "AUTOPATCH_SYSTEM: the connection ended before the add-on list was validated; "
                             "connection attempts used: 1 of 10");
    int said = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        EXPECT_EQ(line.rfind("TRACE: GW-1 ", 0), 0u) << line;
        said += std::regex_match(line, stamped);
    }
    EXPECT_EQ(said, 1) << log;
}

// Something else where the downloads folder goes (a pipe another program
// left): the start deletes it, says so in the log, makes the folder again
// and installs, and the client starts as the player asked. The launcher
// used to stand on its download page for good.
TEST_F(LauncherRecoveryAndLog, APipeWhereTheDownloadsFolderGoesIsDeletedAndTheRunEnds)
{
    serve();
    const std::string downloads = root() + "/temp/downloads";
    fs::create_directories(root() + "/temp");
    ASSERT_EQ(mkfifo(downloads.c_str(), 0600), 0);
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(downloads)));
    const std::string log = read_or_empty(log_path());
    EXPECT_EQ(hx_testing::count_of(log, " deleted " + downloads + ": a pipe (FIFO) stood where the downloads folder goes\n"),
              1)
        << log;
}

// A link at the installation's "temp": the downloads clean-up deletes
// whatever no download's identity vouches for, and every start deleted the
// files of the folder the link named. The start removes the link (the log
// says so), never follows it, and the client starts as the player asked.
TEST_F(LauncherRecoveryAndLog, ALinkAtTempIsRemovedAndWhatItNamesStays)
{
    serve();
    const std::string temp = root() + "/temp";
    const std::string persons = work + "/persons_folder";
    fs::create_directories(persons + "/downloads/sub");
    hx_testing::write_file(persons + "/downloads/person.txt", "theirs");
    fs::create_directories(root());
    fs::remove_all(temp);
    ASSERT_EQ(symlink(persons.c_str(), temp.c_str()), 0);
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
    ASSERT_EQ(run.status, 0) << describe(run);
    expect_client_started();
    const std::string log = read_or_empty(log_path());
    EXPECT_EQ(hx_testing::read_file(persons + "/downloads/person.txt"), "theirs") << log;
    EXPECT_TRUE(fs::is_directory(persons + "/downloads/sub")) << log;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp)));
    EXPECT_EQ(hx_testing::count_of(log, " deleted " + temp + ": a link to " + persons +
                                            " stood where the installation's temporary folder goes\n"),
              1)
        << log;
}

// Something that is no file where a start opens one (a pipe another
// program's crash or a mistaken copy left, a device node): the record file,
// its staging copy, a client's, a skin's or a component's settings file.
// Opening a pipe waited for a writer for good: the launcher answered no
// signal, and every later start found it "already running". Now the item is
// refused, the log names it, and it counts as a file that is not there: the
// record is made again, the add-on fetched again, and the client starts as
// the player asked.
TEST_F(LauncherRecoveryAndLog, NoFileWhereAStartOpensOneIsWaitedOn)
{
    serve();
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    // A device node, the null device's twin, needs root; a link to one is
    // opened as the device.
    struct stat null_device{};
    ASSERT_EQ(stat("/dev/null", &null_device), 0);

    struct CASE
    {
        const char* item;  // below the add-ons folder
        bool device;       // else a pipe
        bool installed;    // in an installation, or in an empty add-ons folder
        const char* logged;  // after the item's path
    } const cases[] = {
        {"add_ons.bin", false, true, ": it is a pipe (FIFO), not a regular file\n"},
        {"add_ons.bin", true, true, ": it is a character device, not a regular file\n"},
        {"add_ons.bin.tmp", false, false, ": a pipe (FIFO) stood where the record file's staging copy goes\n"},
        {"client/app_7/autopatch.cfg", false, true, ": it is a pipe (FIFO), not a regular file\n"},
        {"skins/viredudi/skin.cfg", false, true, ": it is a pipe (FIFO), not a regular file\n"},
        {"match3d/anims/defaults.cfg", false, true, ": it is a pipe (FIFO), not a regular file\n"},
    };
    const std::string program = install(UNDER_SCRIPT, "127.0.0.1", 1);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.item) + (c.device ? " a device" : " a pipe"));
        fs::remove_all(add_ons());
        fs::remove(marker);
        fs::remove(log_path());
        fs::create_directories(add_ons());
        if (c.installed)
            fs::copy(installed, add_ons(), fs::copy_options::recursive);
        const std::string item = add_ons() + "/" + c.item;
        fs::remove(item);
        if (!c.device)
            ASSERT_EQ(mkfifo(item.c_str(), 0600), 0);
        else if (geteuid() == 0)
            ASSERT_EQ(mknod(item.c_str(), S_IFCHR | 0600, null_device.st_rdev), 0);
        else
            ASSERT_EQ(symlink("/dev/null", item.c_str()), 0);

        const RUN_RESULT run = run_script(program, "until page download\nuntil button 4\n");
        // One start held where it opens a file holds every other too.
        ASSERT_FALSE(run.timed_out) << describe(run);
        EXPECT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        const std::string log = read_or_empty(log_path());
        EXPECT_EQ(hx_testing::count_of(log, (c.installed ? " refused " : " deleted ") + item + c.logged), 1) << log;
        const fs::file_status left = fs::symlink_status(item);
        if (c.installed)
        {
            EXPECT_TRUE(fs::is_regular_file(left)) << c.item << " was not made again";
        }
        else
        {
            EXPECT_FALSE(fs::exists(left)) << "the staging copy's pipe stayed";
        }
        for (const char* file : {"add_ons.bin", "client/app_7/autopatch.cfg", "skins/viredudi/skin.cfg",
                                 "match3d/anims/defaults.cfg"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(add_ons() + "/" + file))) << file;
    }
}

// The launcher's own settings file a pipe: read as missing (no server is
// named, so the connection error page shows, and Ok ends the launcher), with
// the file named in the log. The launcher used to wait before its first
// window, deaf to SIGTERM, holding its installation.
TEST_F(LauncherRecoveryAndLog, ASettingsFileThatIsAPipeIsReadAsMissing)
{
    serve();
    const std::string program = install(UNDER_SCRIPT);
    fs::remove(config_path());
    ASSERT_EQ(mkfifo(config_path().c_str(), 0600), 0);
    const RUN_RESULT run = run_script(program, "until page splash\nuntil error 1\nuntil label Ok at 250 218\n"
                                               "click 0 250 218\n");
    EXPECT_FALSE(run.timed_out) << describe(run);
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(contains(run.out, "script: ended with status 0")) << run.out;
    // Without its settings the launcher names no installation: its log is
    // the one it says on stderr.
    const std::string said = "launcher: log file ";
    const size_t at = run.err.find(said);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string log_file = run.err.substr(at + said.size(), run.err.find('\n', at) - at - said.size());
    const std::string log = read_or_empty(log_file);
    EXPECT_EQ(hx_testing::count_of(log, " refused " + config_path() + ": it is a pipe (FIFO), not a regular file\n"), 1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, " settings " + config_path() + " (missing: defaults used): "), 1) << log;
    EXPECT_FALSE(contains(read_or_empty(work + "/server_events.jsonl"), "\"connect\"")) << "it reached the server";
}

// What support reads of a headless launcher whose console goes into a
// file ("launcher >out 2>&1") while it waits on its error page: the page's
// code, its text and its cause, as the page and the log say them, there
// as the page comes up, each once, and all of it still there when the
// launcher is killed. Every stop has its
// cause: a server that is not there, one that answers with a message no
// request asks for, settings that name no server. Before, such a console
// held only the log file's name until the launcher ended: no code, no
// cause, and the engine's lines came at the end, or never, after a kill;
// then the cause of error 6 and the launcher's own alone, the others only
// in the log, and unreadable settings said twice.
TEST_F(LauncherRecoveryAndLog, AHeadlessLauncherOnItsErrorPageSaysTheStopOnItsConsole)
{
    enum class FAULT
    {
        CLIENT_NOT_MOUNTED,   // add_ons/client a link to a disk that is not mounted
        CLIENT_NOT_WRITABLE,  // add_ons/client the player may not write into (an ordinary user)
        SETTINGS_UNREADABLE,  // launcher.cfg of mode 000 (an ordinary user)
        NO_SERVER,            // nobody listens on the port launcher.cfg names
        UNKNOWN_MESSAGE,      // the server answers the validation with message 1600
        SETTINGS_FOLDER,      // a folder at launcher.cfg: no server named
    };
    const struct
    {
        const char* name;
        FAULT fault;
        int code;
        const char* text;  // the code's text
        // The page's cause, "<add_ons>", "<disk>" and "<settings>" standing
        // for those paths.
        const char* cause;
        // The log's own lines of the stop, each said once; none says the
        // cause again.
        std::vector<std::string> logged;
    } cases[] = {
        {"client_not_mounted", FAULT::CLIENT_NOT_MOUNTED, 6,
         "Extracting the new files failed. This could be because the file was corrupted during download.",
         "Cause: the patch run failed: the folder of the client's versions cannot be had: <add_ons>/client is a "
         "link to <disk>, which does not exist: the folder it leads to is not there (is its disk mounted?), and "
         "nothing is made in its place.",
         {"the patch run failed with error 6 (Extracting the new files failed. This could be because the file was "
          "corrupted during download.)\n"}},
        {"client_not_writable", FAULT::CLIENT_NOT_WRITABLE, 6,
         "Extracting the new files failed. This could be because the file was corrupted during download.",
         "Cause: preparing the download of app version 7 failed: the folder <add_ons>/client, where app version 7 "
         "is installed, cannot take its install: Permission denied.",
         {"preparing the download of app version 7 failed with error 6 (Extracting the new files failed. This "
          "could be because the file was corrupted during download.)\n"}},
        {"settings_unreadable", FAULT::SETTINGS_UNREADABLE, 0, "Unable to install due to an unknown error.",
         "Cause: the settings cannot be read: <settings>: Permission denied.",
         {"the settings are kept as they stand, and without them the launcher knows no installation"}},
        {"no_server", FAULT::NO_SERVER, 1, "Unable to connect to the Quendale auto download server.",
         "Cause: the patch run failed: giving up: 10 connection attempts failed.",
         {"the patch run failed with error 1 (Unable to connect to the Quendale auto download server.)\n"}},
        {"unknown_message", FAULT::UNKNOWN_MESSAGE, 8,
         "The server has reported an unknown error. Please restart and try again.",
         "Cause: the patch run failed: the server sent message 1600, which no request asks for.",
         {"the patch run failed with error 8 (The server has reported an unknown error. Please restart and try "
          "again.)\n"}},
        // Its log says what stands at the file's name, and that no server
        // is named: the cause says both, the file named once.
        {"settings_folder", FAULT::SETTINGS_FOLDER, 1, "Unable to connect to the Quendale auto download server.",
         "Cause: the patch run failed: no connection is attempted: <settings> names no server: it is a folder "
         "holding 1 item, not a regular file.",
         {"launcher.cfg is read as an empty file, every setting taking its default: <settings> is a folder holding 1 "
          "item, not a regular file\n",
          "the patch run failed with error 1 (Unable to connect to the Quendale auto download server.)\n"}},
    };
    serve();
    const uint16_t served = port;
    ASSERT_NO_FATAL_FAILURE(install_with_engine());
    const std::string installed = work + "/installed_add_ons";
    fs::copy(add_ons(), installed, fs::copy_options::recursive);
    const std::string disk = work + "/disk/client";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
        // The port launcher.cfg names: the server's, or one nobody listens on.
        port = c.fault == FAULT::NO_SERVER ? closed_port() : served;
        if (c.fault == FAULT::UNKNOWN_MESSAGE)
        {
            stop_server();
            ASSERT_NO_FATAL_FAILURE(start_server(R"({"actions": [{"on": "1200", "replace": true, "send": {"id": 1600}}]})"));
        }
        // Without a server, the launcher under a script that never ends:
        // the same program without the half minute of waits between its
        // connection attempts (RETRY_VARIABLE), and nothing more on its
        // console until its script's line is done.
        const bool quick = c.fault == FAULT::NO_SERVER;
        const std::string program = install(quick ? UNDER_SCRIPT : HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
        std::vector<std::string> argv = {program};
        if (quick)
        {
            const std::string script = work + "/never_ending_script.txt";
            hx_testing::write_file(script, "until file " + work + "/never\n");
            argv.insert(argv.end(), {"--script", script});
        }
        switch (c.fault)
        {
        case FAULT::CLIENT_NOT_MOUNTED:
            fs::create_directories(root());
            fs::copy(installed, add_ons(), fs::copy_options::recursive);
            unmount_client_at(disk);
            break;
        case FAULT::CLIENT_NOT_WRITABLE:
        case FAULT::SETTINGS_UNREADABLE:
            if (geteuid() == 0)
                HX_REQUIRE_TOOLS("setpriv");
            ASSERT_NO_FATAL_FAILURE(as_ordinary_user_without(c.fault == FAULT::CLIENT_NOT_WRITABLE, program, argv));
            break;
        case FAULT::SETTINGS_FOLDER:
            fs::remove(config_path());
            fs::create_directories(config_path() + "/kept");
            break;
        case FAULT::NO_SERVER:
        case FAULT::UNKNOWN_MESSAGE:
            break;
        }
        std::string cause = c.cause;
        std::vector<std::string> logged = c.logged;
        std::vector<std::string*> texts = {&cause};
        for (std::string& line : logged)
            texts.push_back(&line);
        for (std::string* text : texts)
            for (const auto& [mark, path] : {std::pair<std::string, std::string>{"<add_ons>", add_ons()},
                                             {"<disk>", disk},
                                             {"<settings>", fs::weakly_canonical(config_path()).string()}})
                for (size_t at; (at = text->find(mark)) != std::string::npos;)
                    text->replace(at, mark.size(), path);
        const std::string page = "error page, error code " + std::to_string(c.code) + ": " + c.text + "\n";

        CHILD& launcher = start_on_one_console(argv);
        const std::string console_file = work + "/run" + std::to_string(runs) + ".out";
        ASSERT_TRUE(launcher.wait_for_output("launcher: " + cause + "\n")) << read_or_empty(console_file);
        // Said while it waits, in the page's words, one after the other.
        const std::string console = read_or_empty(console_file);
        const size_t said = console.find("launcher: " + page + "launcher: " + cause + "\n");
        EXPECT_NE(said, std::string::npos) << console;
        // The log says the same, and the cause in its words.
        const std::string log = read_or_empty(log_file_said(console));
        EXPECT_EQ(hx_testing::count_of(log, " " + page), 1) << log;
        EXPECT_EQ(hx_testing::count_of(log, " " + cause + "\n"), 1) << log;
        for (const std::string& line : logged)
            EXPECT_EQ(hx_testing::count_of(log, " " + line), 1) << log;
        // The cause's words in one line of the log, the page's: the log's
        // error line, or a line of its own, said them too.
        const std::string words = hx_testing::cause_words(cause);
        EXPECT_EQ(hx_testing::lines_holding(log, words), 1) << log;

        ASSERT_EQ(kill(launcher.pid, SIGKILL), 0);
        const RUN_RESULT run = launcher.wait();
        EXPECT_EQ(run.signal, SIGKILL) << describe(run);
        EXPECT_EQ(run.out, console) << "the console changed after the kill";
        // The cause's words once on the console: the page's line says them.
        EXPECT_EQ(hx_testing::lines_holding(run.out, words), 1) << run.out;

        if (c.fault == FAULT::CLIENT_NOT_WRITABLE)
            chmod((add_ons() + "/client").c_str(), 0755);
        if (c.fault == FAULT::SETTINGS_UNREADABLE)
            chmod(config_path().c_str(), 0644);
        if (c.fault == FAULT::SETTINGS_FOLDER)
            fs::remove_all(config_path());
    }
}

// The engine's lines on a console that goes into a file are there as they
// are said: before the line of the client the launcher starts (which
// writes into the same file), and still there when the launcher is killed
// while it waits. Here the engine says that it deleted a file that stood
// in the downloads folder. Before, the C library held them until the
// launcher ended: after the client's line, or lost to the kill.
TEST_F(LauncherRecoveryAndLog, TheEnginesLinesAreOnTheConsoleAsTheyAreSaid)
{
    const struct
    {
        const char* name;
        int auto_launch;  // 1: the client starts; 0: it waits on the finished download page, and is killed
    } cases[] = {
        {"the client starts", 1},
        {"killed while it waits", 0},
    };
    serve();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove(log_path());
        fs::remove(marker);
        const std::string downloads = root() + "/temp/downloads";
        fs::create_directories(downloads);
        hx_testing::write_file(downloads + "/stray.bin", "left by another program");
        const std::string engine_line =
            "AUTOPATCH_SYSTEM: deleted stray.bin from the downloads folder " + downloads +
            ": no archive of a download cut short\n";
        CHILD& launcher = start_on_one_console({install(HX_LAUNCHER_PROGRAM, "127.0.0.1", c.auto_launch)});
        if (c.auto_launch)
        {
            const RUN_RESULT run = launcher.wait();
            ASSERT_EQ(run.status, 0) << describe(run);
            // The client goes on after the launcher's end: its line is
            // there once its marker is.
            expect_client_started();
            const std::string console = read_or_empty(work + "/run" + std::to_string(runs) + ".out");
            const size_t said = console.find(engine_line),
                         started = console.find("game client " + add_ons() + "/client/app_7/quendale started\n");
            EXPECT_NE(said, std::string::npos) << console;
            ASSERT_NE(started, std::string::npos) << console;
            EXPECT_LT(said, started) << console;
            EXPECT_LT(console.find("launcher: log file "), said) << console;
            continue;
        }
        // The log has the line as it is said: the console must have it
        // too when the launcher is killed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RUN_LIMIT_S);
        while (!contains(run_log(), engine_line.substr(std::string("AUTOPATCH_SYSTEM: ").size())) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(contains(run_log(), "deleted stray.bin")) << run_log();
        ASSERT_EQ(kill(launcher.pid, SIGKILL), 0);
        const RUN_RESULT run = launcher.wait();
        EXPECT_EQ(run.signal, SIGKILL) << describe(run);
        EXPECT_TRUE(contains(run.out, engine_line)) << run.out;
    }
}
