// What the console of the launcher program, kept in one file as
// "launcher >out 2>&1" keeps it, says of a patch run that stopped: why,
// once, whether the error page follows or the installed client is started.
#include "launcher/tests/e2e/e2e_fixture.h"

#include "testing/ordinary_user.h"

#include <cstdlib>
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
         "downloading app version 8 failed: the unpacking folder <add_ons>/client/.app_8.staging cannot be made: "
         "Permission denied."},
        {"no_port", FAULT::NO_PORT, "", "{}", 1, "Unable to connect to the Quendale auto download server.",
         "the patch run failed: no connection is attempted: the server port is 0; "},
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
        EXPECT_EQ(hx_testing::count_of(run_log(), " " + line.substr(std::string("launcher: ").size())), 1)
            << run_log();
        writable_again();
    }
}

