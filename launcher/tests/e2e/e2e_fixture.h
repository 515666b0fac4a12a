// Whole-program scenarios of the launcher: the built program (or
// launcher_under_script, the same program with a script of clicks) copied
// beside a copy of the staged data, run as a child process in a fresh HOME
// against the loopback patch server on 127.0.0.1, every run bounded in
// time (a run that overstays is killed by its pid and the test fails).
#pragma once

#include "testing/held_port.h"
#include "testing/ordinary_user.h"
#include "testing/patch_server_process.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The sanitizer builds run the programs several times slower. GCC says it
// builds one by a macro; clang, which builds them here, only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HX_E2E_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HX_E2E_SANITIZED 1
#endif
#endif

namespace launcher_e2e
{
    namespace fs = std::filesystem;

#ifdef HX_E2E_SANITIZED
    constexpr int RUN_LIMIT_S = 150;
#else
    constexpr int RUN_LIMIT_S = 60;
#endif
    constexpr const char* CLUSTER = "e2e";
    constexpr const char* MARKER_VARIABLE = "QUENDALE_CLIENT_MARKER";
    // The longest wait between two connection attempts of launcher_under_script.
    constexpr const char* RETRY_VARIABLE = "HX_CONNECT_RETRY_LONGEST_MS";

    // The launcher that runs a script of clicks and reports what it saw.
    inline const std::string UNDER_SCRIPT = HX_LAUNCHER_UNDER_SCRIPT;

    inline bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // The script's report that a wait for the condition ended.
    inline std::string reached(int line, const std::string& condition)
    {
        return "script: line " + std::to_string(line) + ": until " + condition + " done";
    }

    inline std::string source_path(const std::string& relative)
    {
        return hx_testing::source_root() + "/" + relative;
    }

    inline std::string read_or_empty(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The log file a run named on standard error ("launcher: log file
    // PATH"); empty when it named none. Without settings naming a cluster,
    // the log is not in the cluster's folder that log_path() names.
    inline std::string log_file_said(const std::string& err)
    {
        const std::string said = "launcher: log file ";
        const size_t at = err.find(said);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + said.size();
        return err.substr(start, err.find('\n', start) - start);
    }

    using hx_testing::HELD_PORT;
    using hx_testing::SCOPED_ENVIRONMENT;

    struct RUN_RESULT
    {
        int status = -1;  // exit status; -1 when a signal ended it or it was killed
        int signal = 0;
        bool timed_out = false;
        std::string out, err;
    };

    // One run of a program (a name without "/" is looked for on PATH),
    // started at once; wait() or the destructor end it. With one_console
    // its standard error goes into its standard output's file, as
    // "program >file 2>&1" has it (err is then empty).
    class CHILD
    {
    public:
        CHILD(const std::vector<std::string>& argv, const std::string& log_base, bool one_console = false)
            : out_path(log_base + ".out"), err_path(log_base + ".err")
        {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            std::fflush(nullptr);
            pid = fork();
            if (pid == 0)
            {
                const int in = open("/dev/null", O_RDONLY);
                const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int err = one_console ? dup(out) : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || out < 0 || err < 0)
                    _exit(126);
                dup2(in, 0);
                dup2(out, 1);
                dup2(err, 2);
                // A program started from a shell's background job, or
                // beside a std::system() of another thread, would ignore
                // SIGINT and SIGQUIT as its parent then does: the tests
                // that end it by a signal want the player's terminal's.
                signal(SIGINT, SIG_DFL);
                signal(SIGQUIT, SIG_DFL);
                execvp(args[0], args.data());
                _exit(127);
            }
        }
        ~CHILD()
        {
            if (pid > 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        CHILD(const CHILD&) = delete;
        CHILD& operator=(const CHILD&) = delete;

        // Waits for the end, at most limit_s; past it the child is killed.
        RUN_RESULT wait(int limit_s = RUN_LIMIT_S)
        {
            RUN_RESULT result;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
            int status = 0;
            while (pid > 0)
            {
                const pid_t done = waitpid(pid, &status, WNOHANG);
                if (done == pid)
                {
                    pid = -1;
                    if (WIFEXITED(status))
                        result.status = WEXITSTATUS(status);
                    else if (WIFSIGNALED(status))
                        result.signal = WTERMSIG(status);
                    break;
                }
                if (done < 0 && errno != EINTR)
                    break;
                if (std::chrono::steady_clock::now() > end)
                {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    pid = -1;
                    result.timed_out = true;
                    result.signal = SIGKILL;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            result.out = read_or_empty(out_path);
            result.err = read_or_empty(err_path);
            return result;
        }

        // True once text appears in the child's standard output, within
        // limit_s; false when it ended or the time ran out first.
        bool wait_for_output(const std::string& text, int limit_s = RUN_LIMIT_S)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
            while (std::chrono::steady_clock::now() < end)
            {
                if (read_or_empty(out_path).find(text) != std::string::npos)
                    return true;
                // Ended (not reaped yet, wait() does that): nothing more comes.
                siginfo_t info{};
                if (pid <= 0 || (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid))
                    return read_or_empty(out_path).find(text) != std::string::npos;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        }

        pid_t pid = -1;

    private:
        std::string out_path, err_path;
    };

    inline std::string describe(const RUN_RESULT& run)
    {
        return "status " + std::to_string(run.status) + ", signal " + std::to_string(run.signal) +
               (run.timed_out ? " (timed out)" : "") + "\n--- stdout\n" + run.out + "\n--- stderr\n" + run.err;
    }

    // The settings file's entries in file order: an id line, then its value
    // line with a leading tab.
    inline std::vector<std::pair<std::string, std::string>> settings_entries(const std::string& text)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        std::istringstream lines(text);
        std::string key, value;
        while (std::getline(lines, key) && std::getline(lines, value))
            entries.emplace_back(key, value.empty() || value[0] != '\t' ? value : value.substr(1));
        return entries;
    }

    class LAUNCHER_E2E : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            HX_REQUIRE_TOOLS("python3");
            home = std::make_unique<hx_testing::FRESH_HOME>();
            work = home->home() + "/e2e";
            fs::create_directories(work);
            marker = work + "/marker";
            setenv(MARKER_VARIABLE, marker.c_str(), 1);
            // launcher_under_script makes its connection attempts without
            // the shipped program's half minute of waits between them, so
            // that a server that is not there fails in a moment. A test of
            // the waits unsets it.
            setenv(RETRY_VARIABLE, "0", 1);
        }
        void TearDown() override
        {
            children.clear();
            server.reset();
            held.clear();
            unsetenv(MARKER_VARIABLE);
            unsetenv(RETRY_VARIABLE);
            home.reset();
        }

        // Writes a content folder (scenario_content.py with its options)
        // and serves it with a script (JSON, "{}" for none), on listen_port
        // when one is given.
        void serve(const std::string& content_options = "", const std::string& script = "{}",
                   uint16_t listen_port = 0)
        {
            write_content(content_options);
            if (!::testing::Test::HasFatalFailure())
                start_server(script, listen_port);
        }
        void write_content(const std::string& content_options = "")
        {
            content = work + "/content";
            fs::remove_all(content);
            const std::string command = "'" + hx_testing::python() + "' -B -S " +
                                        source_path("launcher/tests/e2e/scenario_content.py") +
                                        " " + content + " " + content_options + " >" + work +
                                        "/content.log 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << read_or_empty(work + "/content.log");
        }
        // Serves the content written last, on a port held for the rest of
        // the test (listen_port's hold when closed_port() gave it).
        void start_server(const std::string& script = "{}", uint16_t listen_port = 0)
        {
            const std::string script_path = work + "/server_script.json";
            hx_testing::write_file(script_path, script);
            HELD_PORT& door = hold(listen_port);
            ASSERT_NE(door.port, 0) << "port " << listen_port << " could not be held: " << std::strerror(errno);
            ASSERT_TRUE(door.share(true));
            server = std::make_unique<PATCH_SERVER_PROCESS>(source_path("tools/patch_server/patch_server.py"), content,
                                                            script_path, work + "/server_events.jsonl",
                                                            work + "/server.log", door.port, hx_testing::python());
            ASSERT_TRUE(door.share(false));
            ASSERT_EQ(server->port, door.port) << read_or_empty(work + "/server.log");
            port = server->port;
        }
        // The port stays held: the launcher's connections to it are
        // refused until the test ends, whatever other tests start.
        void stop_server() { server.reset(); }

        // A port that nobody listens on, held until the test ends.
        uint16_t closed_port() { return hold(0).port; }
        // The hold of that port, a new one for port 0.
        HELD_PORT& hold(uint16_t wanted)
        {
            for (const std::unique_ptr<HELD_PORT>& h : held)
                if (wanted != 0 && h->port == wanted)
                    return *h;
            held.push_back(std::make_unique<HELD_PORT>(wanted));
            return *held.back();
        }

        // The program beside a copy of the staged data, as an installation
        // has it; launcher.cfg names the server.
        std::string install(const std::string& program = HX_LAUNCHER_PROGRAM, const std::string& host = "127.0.0.1",
                            int auto_launch = 0)
        {
            return install_at(work + "/install", program, host, auto_launch);
        }
        // The same in the folder base (made with its parents), which may
        // be named with any bytes a folder may have.
        std::string install_at(const std::string& base, const std::string& program = HX_LAUNCHER_PROGRAM,
                               const std::string& host = "127.0.0.1", int auto_launch = 0)
        {
            if (!fs::exists(base + "/data"))
            {
                fs::create_directories(base);
                fs::copy(LAUNCHER_DATA_PATH, base + "/data", fs::copy_options::recursive);
                fs::remove_all(base + "/data/config");
                fs::create_directories(base + "/data/config");
            }
            const std::string target = base + "/" + fs::path(program).filename().string();
            fs::copy_file(program, target, fs::copy_options::overwrite_existing);
            write_config(host, auto_launch, base + "/data/config/launcher.cfg");
            return target;
        }
        void write_config(const std::string& host, int auto_launch, const std::string& path = std::string())
        {
            hx_testing::write_file(path.empty() ? config_path() : path,
                                   "HOST_NAME\n\t" + host + "\nPORT_NUMBER\n\t" + std::to_string(port) +
                                       "\nCLUSTER_ID\n\t" + CLUSTER + "\nAUTO_LAUNCH\n\t" +
                                       std::to_string(auto_launch) + "\n");
        }
        std::string config_path() const { return work + "/install/data/config/launcher.cfg"; }

        // The engine alone installs what the server serves, as an earlier
        // launcher run would have.
        void install_with_engine()
        {
            CHILD& engine = start({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", std::to_string(port),
                                   "--cluster", CLUSTER, "--timeout-s", std::to_string(RUN_LIMIT_S)});
            const RUN_RESULT run = engine.wait();
            ASSERT_EQ(run.status, 0) << describe(run);
            ASSERT_TRUE(fs::exists(add_ons() + "/client/app_7/autopatch.cfg"));
        }

        // The installed client's folder moved to disk (below work/disk) and
        // linked at add_ons/client, then the disk taken away: a link to a
        // disk that is not mounted.
        void unmount_client_at(const std::string& disk)
        {
            fs::remove_all(work + "/disk");
            fs::create_directories(work + "/disk");
            fs::rename(add_ons() + "/client", disk);
            fs::create_directory_symlink(disk, add_ons() + "/client");
            fs::remove_all(work + "/disk.away");
            fs::rename(work + "/disk", work + "/disk.away");
        }
        // The work folder handed to an ordinary user, with add_ons/client
        // (client_not_writable) or launcher.cfg (else) that user may not
        // write or read; argv becomes the command that runs program as that
        // user. Root asks for setpriv first (HX_REQUIRE_TOOLS).
        void as_ordinary_user_without(bool client_not_writable, const std::string& program,
                                      std::vector<std::string>& argv)
        {
            if (client_not_writable)
                fs::create_directories(add_ons() + "/client");
            ASSERT_TRUE(hx_testing::hand_to_ordinary_user(fs::path(home->home()).parent_path().string()));
            // The folder the client's unpacking folder is made in, which
            // the player may not write into.
            if (client_not_writable)
                ASSERT_EQ(chmod((add_ons() + "/client").c_str(), 0555), 0);
            else
                ASSERT_EQ(chmod(config_path().c_str(), 0), 0);
            argv = hx_testing::ordinary_user_command();
            argv.push_back(program);
        }

        CHILD& start(const std::vector<std::string>& argv, bool one_console = false)
        {
            children.push_back(std::make_unique<CHILD>(argv, work + "/run" + std::to_string(++runs), one_console));
            return *children.back();
        }
        // A program whose standard output and error go into one file, as
        // support is asked to keep a launcher's console.
        CHILD& start_on_one_console(const std::vector<std::string>& argv) { return start(argv, true); }
        RUN_RESULT run_once(const std::vector<std::string>& argv) { return start(argv).wait(); }
        // launcher_under_script with a script.
        RUN_RESULT run_script(const std::string& program, const std::string& script)
        {
            return start_script(program, script).wait();
        }
        CHILD& start_script(const std::string& program, const std::string& script)
        {
            const std::string path = work + "/script" + std::to_string(runs + 1) + ".txt";
            hx_testing::write_file(path, script);
            return start({program, "--script", path});
        }

        // The per-user installation the cluster id names.
        std::string root() const
        {
            const char* data = std::getenv("XDG_DATA_HOME");
            return std::string(data && *data ? data : home->home() + "/.local/share") + "/Halvercroft/Quendale/" +
                   CLUSTER;
        }
        std::string add_ons() const { return root() + "/add_ons"; }
        // The launcher's log file, and what it holds.
        std::string log_path() const
        {
            return std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft/Quendale/" + CLUSTER +
                   "/launcher.log";
        }
        std::string run_log() const { return read_or_empty(log_path()); }

        // How many times the server has been asked for the client's archive
        // (1400, path "app") so far.
        int client_archive_requests() const
        {
            int count = 0;
            std::istringstream lines(read_or_empty(work + "/server_events.jsonl"));
            for (std::string line; std::getline(lines, line);)
                count += server_event_field(line, "id") == "1400" && server_event_field(line, "path") == "\"app\"";
            return count;
        }

        // The client's report of how it was started, once it appears (the
        // client runs on after the launcher ended); empty when it never
        // does within the limit.
        std::map<std::string, std::string> wait_for_marker(int limit_s = 20)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
            while (!fs::exists(marker) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::map<std::string, std::string> lines;
            std::istringstream in(read_or_empty(marker));
            std::string line;
            while (std::getline(in, line))
            {
                const size_t space = line.find(' ');
                if (space != std::string::npos)
                    lines[line.substr(0, space)] = line.substr(space + 1);
            }
            return lines;
        }
        // Checks the marker of a client started as the launcher starts it.
        void expect_client_started(const std::string& version_folder = "app_7")
        {
            auto lines = wait_for_marker();
            ASSERT_FALSE(lines.empty()) << "the client never wrote its marker";
            EXPECT_EQ(lines["argc"], "1") << "the client gets no arguments";
            EXPECT_EQ(lines["cwd"], fs::canonical(add_ons() + "/client/" + version_folder).string());
            EXPECT_EQ(lines["session_leader"], "1");
            EXPECT_EQ(lines["stdin"], "/dev/null");
        }

        // Every file under the fresh HOME, but the test's own folder.
        std::set<std::string> files_outside_work() const
        {
            std::set<std::string> found;
            for (auto it = fs::recursive_directory_iterator(home->home()); it != fs::recursive_directory_iterator();
                 ++it)
            {
                if (it->path().string().rfind(work, 0) == 0)
                {
                    if (it->is_directory())
                        it.disable_recursion_pending();
                    continue;
                }
                if (!it->is_directory() || it->is_symlink())
                    found.insert(it->path().string());
            }
            return found;
        }

        std::unique_ptr<hx_testing::FRESH_HOME> home;
        std::string work, marker, content;
        // Before the server: a server ends before its port is let go.
        std::vector<std::unique_ptr<HELD_PORT>> held;
        std::unique_ptr<PATCH_SERVER_PROCESS> server;
        uint16_t port = 0;
        std::vector<std::unique_ptr<CHILD>> children;
        int runs = 0;
    };
}
