// A virtual X display of a test's own: Xvfb at 1024 x 768, 24 bits, with a
// black root window, for as long as the object lives, started as
// scripts/with-display starts one for a command. Xvfb picks the display
// number itself (-displayfd: the first one whose sockets it can take,
// taken atomically by binding them), so no two tests can pick the same.
// -noreset: otherwise the server resets whenever its last client leaves,
// and a client that connects meanwhile (a launcher starting as xwininfo
// or an earlier launcher ends) is dropped unanswered.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher_e2e
{
    class VIRTUAL_DISPLAY
    {
    public:
        // Xvfb's own messages go to log_path.
        explicit VIRTUAL_DISPLAY(const std::string& log_path)
        {
            // Closed on exec, so that no other program started meanwhile
            // holds the pipe open; Xvfb's end is kept open for Xvfb alone.
            int ready[2];
            if (pipe2(ready, O_CLOEXEC) != 0)
            {
                error = "no pipe";
                return;
            }
            const std::string fd = std::to_string(ready[1]);
            pid = fork();
            if (pid == 0)
            {
                close(ready[0]);
                const int in = open("/dev/null", O_RDONLY);
                const int out = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || out < 0)
                    _exit(126);
                dup2(in, 0);
                dup2(out, 1);
                dup2(out, 2);
                fcntl(ready[1], F_SETFD, 0);
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten",
                       "tcp", "-noreset", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(ready[1]);
            // Xvfb writes its display number once it takes clients, and the
            // pipe ends if it ends first: however long a loaded machine
            // takes, that is what is waited for, not a time.
            std::string number;
            while (pid > 0 && number.find('\n') == std::string::npos)
            {
                char buffer[16];
                const ssize_t n = read(ready[0], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                number.append(buffer, static_cast<size_t>(n));
            }
            close(ready[0]);
            if (number.empty() || number.find('\n') == std::string::npos)
            {
                error = "Xvfb did not start (see " + log_path + ")";
                return;
            }
            display = ":" + number.substr(0, number.find('\n'));
        }

        ~VIRTUAL_DISPLAY()
        {
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
                {
                }
            }
        }
        VIRTUAL_DISPLAY(const VIRTUAL_DISPLAY&) = delete;
        VIRTUAL_DISPLAY& operator=(const VIRTUAL_DISPLAY&) = delete;

        // The Xvfb's process.
        pid_t server_pid() const { return pid; }

        // ":N" once it takes clients; empty with error set otherwise.
        std::string display;
        std::string error;

    private:
        pid_t pid = -1;
    };
}
