// What the console of the launcher program, kept in one file as
// "launcher >out 2>&1" keeps it, says of a patch run that stopped: why,
// once, whether the error page follows or the installed client is started.
#include "launcher/tests/e2e/e2e_fixture.h"
#include "testing/said_once.h"
#include "testing/test_support.h"

#include "testing/ordinary_user.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace launcher_e2e;

namespace
{
    class LauncherStopConsole : public LAUNCHER_E2E
    {
    protected:
        // The engine installs the client (version 7) once; each case starts
        // from a copy of that installation, or from none.
        void install_client_once()
        {
            serve();
            ASSERT_NO_FATAL_FAILURE(install_with_engine());
            installed = work + "/installed_root";
            fs::copy(root(), installed, fs::copy_options::recursive);
        }
        void start_from(bool with_client)
        {
            fs::remove_all(root());
            fs::remove_all(std::string(std::getenv("XDG_STATE_HOME")) + "/log");
            fs::remove(marker);
            if (with_client)
                fs::copy(installed, root(), fs::copy_options::recursive);
        }
        // The work folder handed to an ordinary user, with folder below it
        // made read-only for that user; argv runs program as that user.
        void as_ordinary_user_with_read_only(const std::string& folder, const std::string& program,
                                             std::vector<std::string>& argv)
        {
            if (geteuid() == 0)
                HX_REQUIRE_TOOLS("setpriv");
            ASSERT_TRUE(hx_testing::hand_to_ordinary_user(fs::path(home->home()).parent_path().string()));
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
            read_only = folder;
            argv = hx_testing::ordinary_user_command();
            argv.push_back(program);
        }
        void writable_again()
        {
            if (!read_only.empty())
                chmod(read_only.c_str(), 0755);
            read_only.clear();
        }
        void TearDown() override
        {
            writable_again();
            LAUNCHER_E2E::TearDown();
        }

        std::string installed, read_only;
    };

    // Makes path immutable (chattr +i) while it lives; held is false where
    // that is refused (not root, a file system without the flag).
    struct IMMUTABLE
    {
        explicit IMMUTABLE(const std::string& path) : path(path)
        {
            held = std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
        }
        ~IMMUTABLE()
        {
            if (held)
                std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
        }
        IMMUTABLE(const IMMUTABLE&) = delete;
        IMMUTABLE& operator=(const IMMUTABLE&) = delete;
        std::string path;
        bool held = false;
    };

    // The console's line of a run that failed before the installed client
    // is started, and where it stands in the console.
    size_t failed_run_line(const std::string& console, std::string& line)
    {
        const std::string start = "launcher: the patch run ended with error ";
        const size_t at = console.find(start);
        line = at == std::string::npos ? std::string() : console.substr(at, console.find('\n', at) + 1 - at);
        return at;
    }
}

// A patch run that fails where a client is installed starts that client.
// The console said only the client's own "started": no word that the run
// had failed, nor why; the log had the code without its cause. Now one
// line, the same in the log, says the code, its text and the cause, before
// the client starts.
TEST_F(LauncherStopConsole, AFailedRunSaysWhyBeforeTheInstalledClientStarts)
{
    enum class FAULT
    {
        BAD_ARCHIVE_CRC,      // the newer client's archive fails its CRC-32 check
        CLIENT_NOT_WRITABLE,  // add_ons/client the player may not write into (an ordinary user)
        NO_PORT,              // launcher.cfg names port 0
    };
    const struct
    {
        const char* name;
        FAULT fault;
        const char* content;
        const char* server;
        int code;
        const char* text;  // the code's text
        // The cause's start after "Cause: ", "<add_ons>" standing for that
        // folder; the rest of it is the run's (a CRC, the settings' words).
        const char* cause;
    } cases[] = {
        {"bad_archive_crc", FAULT::BAD_ARCHIVE_CRC, "--app-version 8",
         R"({"mode": "stream", "faults": [{"kind": "bad_archive_crc", "times": -1}]})", 3,
         "The downloaded file appears to be corrupt. Please restart and try again.",
         "installing app version 8 failed: the archive's CRC-32 is "},
        {"client_not_writable", FAULT::CLIENT_NOT_WRITABLE, "--app-version 8", R"({"mode": "parts"})", 6,
         "Extracting the new files failed. This could be because the file was corrupted during download.",
         "preparing the download of app version 8 failed: the folder <add_ons>/client, where app version 8 is "
         "installed, cannot take its install: Permission denied."},
        {"no_port", FAULT::NO_PORT, "", "{}", 1, "Unable to connect to the Quendale auto download server.",
         "the patch run failed: no connection is attempted: <settings> names no server: it holds PORT_NUMBER 0, "
         "which is no port."},
    };
    ASSERT_NO_FATAL_FAILURE(install_client_once());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start_from(true);
        stop_server();
        ASSERT_NO_FATAL_FAILURE(serve(c.content, c.server));
        if (c.fault == FAULT::NO_PORT)
            port = 0;
        const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
        std::vector<std::string> argv = {program};
        if (c.fault == FAULT::CLIENT_NOT_WRITABLE)
        {
            ASSERT_NO_FATAL_FAILURE(as_ordinary_user_with_read_only(add_ons() + "/client", program, argv));
        }
        std::string cause = c.cause;
        if (const size_t at = cause.find("<add_ons>"); at != std::string::npos)
            cause.replace(at, 9, add_ons());
        if (const size_t at = cause.find("<settings>"); at != std::string::npos)
            cause.replace(at, 10, config_path());

        const RUN_RESULT run = start_on_one_console(argv).wait();
        ASSERT_EQ(run.status, 0) << describe(run);
        expect_client_started();
        const std::string console = read_or_empty(work + "/run" + std::to_string(runs) + ".out");
        std::string line;
        const size_t said = failed_run_line(console, line);
        ASSERT_NE(said, std::string::npos) << console;
        EXPECT_EQ(hx_testing::count_of(console, "the patch run ended with error "), 1) << console;
        const std::string opening = "launcher: the patch run ended with error " + std::to_string(c.code) + ": " +
                                    c.text + " Cause: " + cause;
        EXPECT_EQ(line.rfind(opening, 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(". (the installed client is started)\n")) << line;
        EXPECT_LT(said, console.find("game client " + add_ons() + "/client/app_7/quendale started\n")) << console;
        // The log's line says the same.
        const std::string log = run_log();
        EXPECT_EQ(hx_testing::count_of(log, " " + line.substr(std::string("launcher: ").size())), 1) << log;
        // The cause in that line alone, in the log as on the console: the
        // log's error line said it too.
        const std::string words = hx_testing::cause_words(cause);
        EXPECT_EQ(hx_testing::lines_holding(console, words), 1) << console;
        EXPECT_EQ(hx_testing::lines_holding(log, words), 1) << log;
        writable_again();
    }
}

// Each cause of a stop said once on the console. The engine said some in a
// line of its own, then the page's cause (or now the failed run's line)
// said the same words again: a client folder on a disk that is not
// mounted, or an add-ons folder that is, a file at add_ons/client that
// cannot be cleared, an add-ons folder the player may not write into, a
// stream larger than the add-on list gives, a temporary folder that cannot
// be had, a name an install takes that nothing can move.
TEST_F(LauncherStopConsole, EachStopsCauseIsSaidOnceOnTheConsole)
{
    enum class FAULT
    {
        CLIENT_NOT_MOUNTED,    // add_ons/client a link to a disk that is not mounted
        ADD_ONS_NOT_MOUNTED,   // add_ons a link to a disk that is not mounted
        FILE_AT_CLIENT,        // a file at add_ons/client, in an add-ons folder the player may not write into
        ADD_ONS_NOT_WRITABLE,  // an empty add-ons folder the player may not write into
        STREAM_LARGER,         // the server streams more than its list gives
        TEMP_NOT_CLEARABLE,    // a file at temp, in an installation folder the player may not write into
        STAGING_IMMUTABLE,     // a person's folder at the newer client's unpacking name, immutable (root)
    };
    const struct
    {
        const char* name;
        FAULT fault;
        bool with_client;  // the client installed: it is started after the failed run
        const char* content;
        const char* server;
        // The cause's words, said once: "<root>", "<add_ons>" and "<disk>"
        // standing for those paths.
        const char* words;
    } cases[] = {
        {"client_not_mounted", FAULT::CLIENT_NOT_MOUNTED, false, "", "{}",
         "<add_ons>/client is a link to <disk>, which does not exist: the folder it leads to is not there (is its "
         "disk mounted?), and nothing is made in its place"},
        {"add_ons_not_mounted", FAULT::ADD_ONS_NOT_MOUNTED, false, "", "{}",
         "<add_ons> is a link to <disk>, which does not exist: the folder it leads to is not there (is its disk "
         "mounted?), and nothing is made in its place"},
        {"file_at_client", FAULT::FILE_AT_CLIENT, false, "", "{}",
         "<add_ons>/client is a file, in the way of the folder of the client's versions, and cannot be cleared: "
         "Permission denied"},
        {"add_ons_not_writable", FAULT::ADD_ONS_NOT_WRITABLE, false, "", "{}",
         "the folder <add_ons>/client cannot be made: Permission denied"},
        {"stream_larger", FAULT::STREAM_LARGER, false, "",
         R"({"mode": "stream", "faults": [{"kind": "endless_stream", "size": 4000000000}]})",
         "it offers a stream of 4000000000 bytes after the 0 held"},
        {"stream_larger_client_installed", FAULT::STREAM_LARGER, true, "--app-version 8",
         R"({"mode": "stream", "faults": [{"kind": "endless_stream", "size": 4000000000}]})",
         "it offers a stream of 4000000000 bytes after the 0 held"},
        {"temp_not_clearable", FAULT::TEMP_NOT_CLEARABLE, true, "", "{}",
         "<root>/temp is a file, in the way of the installation's temporary folder, and cannot be cleared: "
         "Permission denied"},
        {"staging_immutable", FAULT::STAGING_IMMUTABLE, true, "--app-version 8", R"({"mode": "parts"})",
         "<add_ons>/client/.app_8.staging is a folder holding 1 item (it holds no mark of the install), in the way "
         "of the unpacking folder of app version 8, and cannot be set aside: Operation not permitted"},
    };
    ASSERT_NO_FATAL_FAILURE(install_client_once());
    const std::string disk = work + "/disk/games";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start_from(c.with_client);
        stop_server();
        ASSERT_NO_FATAL_FAILURE(serve(c.content, c.server));
        const std::string program = install(HX_LAUNCHER_PROGRAM, "127.0.0.1", 1);
        std::vector<std::string> argv = {program};
        std::unique_ptr<IMMUTABLE> immutable;
        switch (c.fault)
        {
        case FAULT::CLIENT_NOT_MOUNTED:
        case FAULT::ADD_ONS_NOT_MOUNTED:
        {
            const std::string at = c.fault == FAULT::CLIENT_NOT_MOUNTED ? add_ons() + "/client" : add_ons();
            fs::create_directories(at);
            fs::remove_all(fs::path(disk).parent_path());
            fs::create_directories(fs::path(disk).parent_path());
            fs::rename(at, disk);
            fs::create_directory_symlink(disk, at);
            // The disk goes away.
            fs::remove_all(fs::path(disk).parent_path());
            break;
        }
        case FAULT::FILE_AT_CLIENT:
        case FAULT::ADD_ONS_NOT_WRITABLE:
            fs::create_directories(add_ons());
            if (c.fault == FAULT::FILE_AT_CLIENT)
                hx_testing::write_file(add_ons() + "/client", "a note");
            ASSERT_NO_FATAL_FAILURE(as_ordinary_user_with_read_only(add_ons(), program, argv));
            break;
        case FAULT::TEMP_NOT_CLEARABLE:
            fs::remove_all(root() + "/temp");
            hx_testing::write_file(root() + "/temp", "a note");
            ASSERT_NO_FATAL_FAILURE(as_ordinary_user_with_read_only(root(), program, argv));
            break;
        case FAULT::STAGING_IMMUTABLE:
            fs::create_directories(add_ons() + "/client/.app_8.staging");
            hx_testing::write_file(add_ons() + "/client/.app_8.staging/person.txt", "theirs");
            immutable = std::make_unique<IMMUTABLE>(add_ons() + "/client/.app_8.staging");
            if (!immutable->held)
            {
                HX_ROW_WITHOUT_FIXTURE(c.name, "chattr +i is refused here");
                continue;
            }
            break;
        case FAULT::STREAM_LARGER:
            break;
        }
        std::string words = c.words;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"<add_ons>", add_ons()},
                                         {"<root>", root()},
                                         {"<disk>", disk}})
            for (size_t at; (at = words.find(mark)) != std::string::npos;)
                words.replace(at, mark.size(), path);

        CHILD& launcher = start_on_one_console(argv);
        const std::string console_file = work + "/run" + std::to_string(runs) + ".out";
        // The line that says the cause: the failed run's before the client
        // starts, or the page's as it comes up (the page then waits, and
        // the launcher is killed).
        const std::string stop_line = c.with_client ? "launcher: the patch run ended with error " : "launcher: Cause: ";
        if (c.with_client)
        {
            const RUN_RESULT run = launcher.wait();
            ASSERT_EQ(run.status, 0) << describe(run);
            expect_client_started();
        }
        else
        {
            ASSERT_TRUE(launcher.wait_for_output(stop_line)) << read_or_empty(console_file);
            // Its end too.
            ASSERT_TRUE(launcher.wait_for_output(words)) << read_or_empty(console_file);
            ASSERT_EQ(kill(launcher.pid, SIGKILL), 0);
            launcher.wait();
        }
        const std::string console = read_or_empty(console_file);
        EXPECT_EQ(hx_testing::count_of(console, words), 1) << console;
        // Said by the stop's line.
        const size_t at = console.find(stop_line);
        ASSERT_NE(at, std::string::npos) << console;
        EXPECT_NE(console.substr(at, console.find('\n', at) - at).find(words), std::string::npos) << console;
        // The log, as support reads it, says it once too: no engine line
        // before it, no error line beside it.
        const std::string log = read_or_empty(log_file_said(console));
        EXPECT_EQ(hx_testing::lines_holding(log, words), 1) << log;
        writable_again();
    }
}
