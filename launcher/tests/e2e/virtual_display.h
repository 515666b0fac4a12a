// A virtual X display of a test's own: Xvfb at 1024 x 768, 24 bits, with a
// black root window, for as long as the object lives. Xvfb picks the
// display number itself (-displayfd: the first free one from 0, taken
// atomically by its lock file), so it needs no turn under the lock that
// "xvfb-run -a" users share: they choose from 99 up a number they only
// believe free, and that range is left to them.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace launcher_e2e
{
    class VIRTUAL_DISPLAY
    {
    public:
        static constexpr int START_LIMIT_MS = 60000;

        // Xvfb's own messages go to log_path.
        explicit VIRTUAL_DISPLAY(const std::string& log_path)
        {
            int ready[2];
            if (pipe(ready) != 0)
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
                execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-br", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(ready[1]);
            // Xvfb writes its display number once it takes clients.
            std::string number;
            pollfd wait_for{ready[0], POLLIN, 0};
            while (pid > 0 && number.find('\n') == std::string::npos && poll(&wait_for, 1, START_LIMIT_MS) > 0)
            {
                char buffer[16];
                const ssize_t n = read(ready[0], buffer, sizeof buffer);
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

        // ":N" once it takes clients; empty with error set otherwise.
        std::string display;
        std::string error;

    private:
        pid_t pid = -1;
    };
}
