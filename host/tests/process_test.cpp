// Starting programs without a shell.
#include "host/process.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Reaps the child, so no test leaves a zombie, and gives its exit code. A child ended by a
    // signal gives -1, so a crash or a kill can't pass for an exit code of 0.
    int wait_for(int child)
    {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

// The shell reports on itself, one line for each property: folder, argument, open descriptors,
// blocked signals and session. The parent first spoils what a child would inherit (an extra
// descriptor, a blocked signal), so a clean report shows that the spawn cleaned up.
TEST(HostProcess, ChildGetsOnlyItsArgumentsAndACleanState)
{
    const std::string folder = hx_testing::make_temp_dir("spawn");
    const std::string report = folder + "/report";
    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaked = open("/dev/null", O_RDONLY);
    // Below 3 it would stand in for a standard descriptor, which the child has anyway, and the
    // listing below would prove nothing.
    ASSERT_GE(leaked, 3);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // A blocked-signal mask survives both fork and exec, so without a reset in the spawn the
    // child's SigBlk line would not be all zeros.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

    host::SPAWN_REQUEST request;
    request.program = "/bin/sh";
    // The "sh" after the script becomes $0, which makes the odd text $1. Passed through a second
    // shell it would be split at the blank and would create "pwned". The report has a relative
    // name, so it lands in the folder only if the working folder was set. Field 6 of a process's
    // stat line is its session id, and $$ is the shell's own pid.
    request.argv = {"sh", "-c",
                    "{ pwd; echo \"$1\"; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
                    "grep SigBlk /proc/self/status; cut -d' ' -f6 /proc/$$/stat; } > report",
                    "sh", "a b;$(touch pwned)"};
    request.working_folder = folder;
    request.new_session = true;
    const int child = host::spawn_process(request);
    ASSERT_GT(child, 0);
    EXPECT_EQ(wait_for(child), 0);
    // Undone only after the child has ended, so both were in place for the whole spawn; later
    // tests in this process get the signal unblocked again.
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    close(leaked);

    const std::string text = hx_testing::read_file(report);
    EXPECT_EQ(text.substr(0, text.find('\n')), folder);
    EXPECT_NE(text.find("\na b;$(touch pwned)\n"), std::string::npos) << text;
    EXPECT_FALSE(hx_testing::path_exists(folder + "/pwned"));
    // With the descriptor leaked at 3, ls would open its folder at 4 and the line would read "0 1
    // 2 3 4 ". The blank before the line end comes from tr, which turns every line end into one.
    EXPECT_NE(text.find("\n0 1 2 3 \n"), std::string::npos) << text;  // 3: ls's own listing
    EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
    // A session's id is the pid of the process that started it, so the child's own pid here means
    // it leads a new session.
    EXPECT_NE(text.find("\n" + std::to_string(child) + "\n"), std::string::npos) << "own session: " << text;
}

TEST(HostProcess, AnEnvironmentGivenIsTheChildsWhole)
{
    const std::string folder = hx_testing::make_temp_dir("spawn-environment");
    // HOME must be set here: otherwise the child would print "none" even if it had inherited our
    // environment.
    ASSERT_NE(std::getenv("HOME"), nullptr);
    host::SPAWN_REQUEST request;
    request.program = "/bin/sh";
    // ${HOME-none} gives "none" only when HOME is unset, not when it is empty. The blank in "a b"
    // shows that each entry is passed whole.
    request.argv = {"sh", "-c", "echo \"$HX_ONE|$HX_TWO|${HOME-none}\" > report"};
    request.working_folder = folder;
    request.environment = std::vector<std::string>{"HX_ONE=a b", "HX_TWO=2"};
    const int child = host::spawn_process(request);
    ASSERT_GT(child, 0);
    EXPECT_EQ(wait_for(child), 0);
    EXPECT_EQ(hx_testing::read_file(folder + "/report"), "a b|2|none\n");
}

TEST(HostProcess, FailuresAndTheTestSeam)
{
    // A program that can't be started comes back as a negative errno from the spawn itself, not as
    // a child that exits with an error. The first request gives a path, the second a bare name to
    // look up in PATH.
    host::SPAWN_REQUEST missing;
    missing.program = "/nonexistent/program";
    EXPECT_EQ(host::spawn_process(missing), -ENOENT);
    missing.program = "surely-not-a-command-here";
    missing.search_path = true;
    EXPECT_EQ(host::spawn_process(missing), -ENOENT);

    // Static, so that the lambda reaches it without a capture.
    static std::vector<std::string> seen;
    const host::SPAWNER previous = host::set_spawner([](const host::SPAWN_REQUEST& r) {
        seen = r.argv;
        return 4242;
    });
    host::SPAWN_REQUEST request;
    request.program = "x";
    request.argv = {"x", "y"};
    EXPECT_EQ(host::spawn_process(request), 4242);
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
    // Put back before the test ends: a later test would otherwise get 4242 and wait for a process
    // that is no child of ours. The last check would give 4242 too if the replacement were still
    // in place.
    host::set_spawner(previous);
    EXPECT_EQ(host::spawn_process(missing), -ENOENT);
}

// The name and the "#!" line play no part in "plain", which lacks the execute bits. A link answers
// for its target, and a folder is refused although its own mode bits may include execute, which
// there means search.
TEST(HostProcess, ExecutableFiles)
{
    const std::string folder = hx_testing::make_temp_dir("exec");
    hx_testing::write_file(folder + "/plain", "x");
    hx_testing::write_file(folder + "/tool", "#!/bin/sh\n");
    chmod((folder + "/tool").c_str(), 0755);
    symlink((folder + "/tool").c_str(), (folder + "/link").c_str());
    EXPECT_FALSE(host::is_executable_file(folder + "/plain"));
    EXPECT_TRUE(host::is_executable_file(folder + "/tool"));
    EXPECT_TRUE(host::is_executable_file(folder + "/link"));
    EXPECT_FALSE(host::is_executable_file(folder));
    EXPECT_FALSE(host::is_executable_file(folder + "/missing"));
}

TEST(HostProcess, InputFromDevNullOnRequest)
{
    const std::string folder = hx_testing::make_temp_dir("spawn_input");
    // Our own standard input is a pipe, so an inherited one shows.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Keeps the real standard input for the end of the test; descriptor 0 is shared by all that
    // runs in this process.
    const int saved = dup(0);
    ASSERT_EQ(dup2(pipe_ends[0], 0), 0);

    struct CASE
    {
        bool null_input;
        const char* start_of_input;
    } cases[] = {{true, "/dev/null"}, {false, "pipe:"}};
    for (const CASE& c : cases)
    {
        host::SPAWN_REQUEST request;
        request.program = "/bin/sh";
        // The link behind descriptor 0 names what the input is. readlink inherits it from the
        // shell, which got it from the spawn.
        request.argv = {"sh", "-c", "readlink /proc/self/fd/0 > input"};
        request.working_folder = folder;
        request.null_input = c.null_input;
        const int child = host::spawn_process(request);
        ASSERT_GT(child, 0);
        EXPECT_EQ(wait_for(child), 0);
        // A search backwards from position 0 can match only at the start, so 0 means "begins
        // with". The whole text can't be compared: a pipe's name goes on with a number that
        // differs from run to run.
        EXPECT_EQ(hx_testing::read_file(folder + "/input").rfind(c.start_of_input, 0), 0u)
            << hx_testing::read_file(folder + "/input");
    }
    dup2(saved, 0);
    close(saved);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// The interpreter a script's first line names, as the system reads that
// line: the name ends at a blank, a line end or a zero byte, a "\r" is
// part of it, and a name that runs past the part the system reads is none.
// Only a regular file is read: a pipe would hold the reader.
TEST(HostProcess, TheInterpreterAScriptNames)
{
    const std::string folder = hx_testing::make_temp_dir("interpreter");
    // The two long rows bracket the part that is read: one name ends at byte 253 with its line end
    // at 254, the other runs to byte 303. The binary row gives its length, since a plain C string
    // would stop at the first zero byte, and its literal is split because the E would otherwise
    // count as a hex digit of \x7f.
    const struct
    {
        const char* name;
        std::string start;
        std::string interpreter;
    } cases[] = {
        {"plain", "#!/no/such/interpreter\necho\n", "/no/such/interpreter"},
        {"argument", "#! \t/usr/bin/env python3\n", "/usr/bin/env"},
        {"crlf", "#!/bin/sh\r\nexit 0\r\n", "/bin/sh\r"},
        {"at_the_end", "#!/no/such", "/no/such"},
        {"relative", "#!tool -x\n", "tool"},
        {"no_name", "#!  \nexit 0\n", ""},
        {"no_script", "echo hello\n", ""},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), ""},
        {"empty", "", ""},
        {"ends_in_the_read", "#!/" + std::string(250, 'a') + "\n" + std::string(100, 'x'), "/" + std::string(250, 'a')},
        {"runs_past_the_read", "#!/" + std::string(300, 'a') + "\n", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        hx_testing::write_file(path, c.start);
        EXPECT_EQ(host::script_interpreter(path), c.interpreter);
    }
    // The target does name an interpreter, so an empty answer can only come from the link itself.
    ASSERT_EQ(symlink((folder + "/plain").c_str(), (folder + "/link").c_str()), 0);
    EXPECT_EQ(host::script_interpreter(folder + "/link"), "") << "a link is not followed";
    EXPECT_EQ(host::script_interpreter(folder + "/missing"), "");
    EXPECT_EQ(host::script_interpreter(folder), "");
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(host::script_interpreter(folder + "/pipe"), "");
}
