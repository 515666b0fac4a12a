// Runs the headless driver program as a child process against the loopback
// patch server, in this test's temporary HOME: its exit status, its peak
// resident memory, and the files a run leaves anywhere under that HOME.
#pragma once

#include "autopatch/shared/tests/patch_server_fixture.h"
#include "testing/said_once.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A sanitizer build, where each run of the driver costs several times as
// much: the suites that start it at many kill points start it at fewer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HX_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HX_SANITIZED_BUILD 1
#endif
#endif

namespace autopatch_test
{
    // The driver's own folders: it names its installation with --cluster.
    inline std::string driver_root(const std::string& cluster)
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::string base = data && *data ? data : hx_testing::temp_home() + "/.local/share";
        return base + "/Halvercroft/Quendale/" + cluster;
    }
    inline std::string driver_add_ons(const std::string& cluster) { return driver_root(cluster) + "/add_ons"; }
    inline std::string driver_temp(const std::string& cluster) { return driver_root(cluster) + "/temp"; }

    // Every regular file and link under a folder (links not followed).
    inline std::set<std::string> files_under(const std::string& folder)
    {
        std::set<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (!it->is_directory(error) || it->is_symlink(error))
                found.insert(it->path().string());
        return found;
    }

    inline bool is_inside(const std::string& path, const std::string& folder)
    {
        return path.rfind(folder + "/", 0) == 0;
    }

    // The command that runs what follows it in a mount namespace of its
    // own (in a user namespace too when the tests do not run as root),
    // where it may mount a tmpfs; empty when this machine allows neither.
    inline std::vector<std::string> mount_namespace()
    {
        std::vector<std::string> command = geteuid() == 0
                                               ? std::vector<std::string>{"unshare", "-m", "--propagation", "private"}
                                               : std::vector<std::string>{"unshare", "-Urm"};
        std::string probe;
        for (const std::string& word : command)
            probe += word + " ";
        const std::string probe_folder = hx_testing::make_temp_dir("mount_probe");
        if (std::system((probe + "sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\"' '" + probe_folder +
                         "' >/dev/null 2>&1")
                            .c_str()) != 0)
            return {};
        return command;
    }

    // The command that runs what follows it with a read-only disk (a small
    // tmpfs) at folder, which setup (shell commands, the folder as "$0")
    // fills first; empty when this machine can mount none.
    inline std::vector<std::string> on_a_read_only_disk(const std::string& folder, const std::string& setup)
    {
        std::vector<std::string> command = mount_namespace();
        if (command.empty())
            return {};
        std::filesystem::create_directories(folder);
        for (const std::string& word :
             {std::string("sh"), std::string("-c"),
              "mount -t tmpfs -o size=64k tmpfs \"$0\" && " + setup +
                  " && mount -o remount,ro \"$0\" || exit 125; exec \"$@\"",
              folder})
            command.push_back(word);
        return command;
    }

    struct DRIVER_RESULT
    {
        int exit_status = -1;  // the driver's status; -1 when killed or not started
        int signal = 0;        // the signal that ended it
        long peak_kb = 0;      // peak resident memory
        uint32_t elapsed_ms = 0;
    };

    // A started driver; wait() or kill_now() end it.
    class DRIVER
    {
    public:
        // timeout_s is the driver's own limit, for a run that hangs; an
        // ASan build on a busy machine needs minutes for a whole run. A
        // wrapper is a command that runs the driver (its arguments follow).
        // The connection attempts follow one another without a wait, so that
        // a server that refuses ends the run in a moment. program is the
        // driver's file: a copy of it elsewhere has its folder there.
        DRIVER(uint16_t port, const std::string& cluster, uint32_t tick_ms = 0, uint32_t timeout_s = 300,
               const std::vector<std::string>& wrapper = {}, const std::string& program = AUTOPATCH_RUN_PATH)
            : program(program)
        {
            start = get_ms_count();
            const std::string log = driver_root(cluster) + ".log";
            std::filesystem::create_directories(driver_root(cluster));
            // The child must not write this process's buffered output again.
            std::fflush(nullptr);
            pid = fork();
            if (pid == 0)
            {
                if (!freopen(log.c_str(), "a", stdout))
                    _exit(126);
                const std::string port_text = std::to_string(port);
                const std::string tick_text = std::to_string(tick_ms);
                const std::string timeout_text = std::to_string(timeout_s);
                std::vector<std::string> argv = wrapper;
                for (const std::string& word : {program, std::string("--host"),
                                                std::string("127.0.0.1"), std::string("--port"), port_text,
                                                std::string("--cluster"), cluster, std::string("--tick-ms"), tick_text,
                                                std::string("--timeout-s"), timeout_text,
                                                std::string("--retry-ms"), std::string("0")})
                    argv.push_back(word);
                std::vector<char*> args;
                for (std::string& word : argv)
                    args.push_back(word.data());
                args.push_back(nullptr);
                execvp(args[0], args.data());
                _exit(127);
            }
        }
        ~DRIVER()
        {
            if (pid > 0)
                kill_now();
        }
        DRIVER(const DRIVER&) = delete;
        DRIVER& operator=(const DRIVER&) = delete;

        // Waits for the end of the run.
        DRIVER_RESULT wait()
        {
            DRIVER_RESULT result;
            while (!ended(result))
                usleep(1000);
            return result;
        }
        // Kills the driver as a crash would, without warning.
        DRIVER_RESULT kill_now()
        {
            if (pid > 0)
                kill(pid, SIGKILL);
            return reap(0);
        }
        // True once the driver has ended (it is then reaped into result).
        bool ended(DRIVER_RESULT& result)
        {
            if (pid <= 0)
                return true;
            sample_peak();
            DRIVER_RESULT seen = reap(WNOHANG);
            if (pid > 0)
                return false;
            result = seen;
            return true;
        }

        pid_t pid = -1;

    private:
        std::string program;
        DRIVER_RESULT reap(int options)
        {
            DRIVER_RESULT result;
            if (pid <= 0)
                return result;
            int status = 0;
            rusage usage{};
            pid_t done;
            do
                done = wait4(pid, &status, options, &usage);
            while (done < 0 && errno == EINTR);
            if (done == 0)
                return result;
            pid = -1;
            if (done < 0)
                return result;
            if (WIFEXITED(status))
                result.exit_status = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            // The rusage peak counts the pages this process had when it
            // forked; the driver's own high-water mark is the true figure.
            result.peak_kb = peak_kb > 0 ? peak_kb : usage.ru_maxrss;
            result.elapsed_ms = get_ms_count() - start;
            return result;
        }

        // Reads the driver's resident high-water mark while it runs.
        void sample_peak()
        {
            // Until it has started the driver, the child is a copy of this
            // process, with this process's mark.
            std::error_code error;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) !=
                std::filesystem::path(program))
                return;
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmHWM:", 0) == 0)
                    peak_kb = std::max(peak_kb, std::atol(line.c_str() + 6));
        }

        uint32_t start = 0;
        long peak_kb = 0;
    };

    // The driver's console (its log here) gives its stop's cause in its
    // "Cause: " line alone, with all it knows: no line of the engine's
    // before it says the same words.
    inline ::testing::AssertionResult cause_said_once(const std::string& console)
    {
        const size_t at = console.find("\nCause: ");
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no cause is given:\n" << console;
        const std::string line = console.substr(at + 1, console.find('\n', at + 1) - at - 1);
        const std::string words = hx_testing::cause_words(line);
        const int lines = hx_testing::lines_holding(console, words);
        if (lines == 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << lines << " lines hold the cause's words \"" << words << "\":\n"
                                             << console;
    }
}
