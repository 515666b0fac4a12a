// The virtual displays of the real-window tests and scripts, started either
// way (VIRTUAL_DISPLAY in a test, scripts/with-display around a command):
// a client that connects just as the display's last other client leaves is
// served. An X server that resets when its last client leaves drops such a
// client before its connection is set up, and a launcher starting as an
// xwininfo poll or the previous launcher ended said "no display could be
// opened" on a running display. The moment is made every time, not waited
// for: the server is held stopped while the one client leaves and the next
// one connects and sends its set-up, and both reach it at once.
#include "launcher/tests/e2e/virtual_display.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using launcher_e2e::VIRTUAL_DISPLAY;

namespace
{
    // A display and the pid of the Xvfb behind it, by one of the two ways.
    class HELD_DISPLAY
    {
    public:
        virtual ~HELD_DISPLAY() = default;
        std::string display;  // ":N"
        pid_t xvfb = -1;
        std::string error;
    };

    class BY_FIXTURE : public HELD_DISPLAY
    {
    public:
        explicit BY_FIXTURE(const std::string& log) : held(log)
        {
            display = held.display;
            error = held.error;
            xvfb = held.server_pid();
        }
        // A server left stopped by a failed round would not end.
        ~BY_FIXTURE() override
        {
            if (xvfb > 0)
                kill(xvfb, SIGCONT);
        }

    private:
        VIRTUAL_DISPLAY held;
    };

    // scripts/with-display around a shell that reports DISPLAY on one pipe
    // and lasts until the other one is closed.
    class BY_SCRIPT : public HELD_DISPLAY
    {
    public:
        BY_SCRIPT()
        {
            int report[2], hold[2];
            if (pipe2(report, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0)
            {
                error = "no pipe";
                return;
            }
            const std::string script = hx_testing::source_root() + "/scripts/with-display";
            runner = fork();
            if (runner == 0)
            {
                dup2(report[1], 3);
                dup2(hold[0], 4);
                execl(script.c_str(), script.c_str(), "sh", "-c",
                      "echo \"$DISPLAY\" >&3; exec 3>&-; read -r _ <&4 || true", static_cast<char*>(nullptr));
                _exit(127);
            }
            close(report[1]);
            close(hold[0]);
            hold_open = hold[1];
            std::string line;
            char c;
            ssize_t n;
            while ((n = read(report[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
            {
                if (n == 1 && c == '\n')
                    break;
                if (n == 1)
                    line += c;
            }
            close(report[0]);
            if (runner < 0 || line.empty())
            {
                error = "scripts/with-display gave no display";
                return;
            }
            display = line;
            // Xvfb is the script's own child.
            std::ifstream children("/proc/" + std::to_string(runner) + "/task/" + std::to_string(runner) +
                                   "/children");
            pid_t child;
            while (children >> child)
            {
                std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                std::string name;
                if (std::getline(comm, name) && name == "Xvfb")
                    xvfb = child;
            }
            if (xvfb < 0)
                error = "no Xvfb under scripts/with-display";
        }

        ~BY_SCRIPT() override
        {
            if (xvfb > 0)
                kill(xvfb, SIGCONT);
            if (hold_open >= 0)
                close(hold_open);
            if (runner > 0)
                while (waitpid(runner, &status, 0) < 0 && errno == EINTR)
                {
                }
        }

    private:
        pid_t runner = -1;
        int hold_open = -1;
        int status = 0;
    };

    // A connection to the display's socket with the set-up request sent
    // (no authorisation: the display takes its own machine's clients).
    int connect_and_ask(const std::string& display)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // Byte order 'l', protocol 11.0, no authorisation name or data.
        const uint8_t request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request))
        {
            close(fd);
            return -1;
        }
        return fd;
    }

    // The first byte of the server's answer: 1 for a connection set up, 0
    // refused, -1 when the server closed the connection without one.
    int answer(int fd)
    {
        uint8_t first = 0;
        ssize_t n;
        while ((n = read(fd, &first, 1)) < 0 && errno == EINTR)
        {
        }
        return n == 1 ? first : -1;
    }

    // Stopped, not just sent the signal: a server still running would see
    // the one client leave before the other arrives.
    bool stop(pid_t pid)
    {
        if (kill(pid, SIGSTOP) != 0)
            return false;
        for (;;)
        {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t end = text.rfind(')');
            if (end == std::string::npos || end + 2 >= text.size())
                return false;
            if (text[end + 2] == 'T')
                return true;
            usleep(1000);
        }
    }
}

TEST(VirtualDisplay, AClientArrivingAsTheLastOneLeavesIsServed)
{
    HX_REQUIRE_TOOLS("Xvfb");
    const std::string work = hx_testing::make_temp_dir("virtual_display");
    struct WAY
    {
        const char* name;
        std::unique_ptr<HELD_DISPLAY> (*make)(const std::string& work);
    };
    const WAY ways[] = {
        {"VIRTUAL_DISPLAY", [](const std::string& w) -> std::unique_ptr<HELD_DISPLAY>
         { return std::make_unique<BY_FIXTURE>(w + "/xvfb.log"); }},
        {"scripts/with-display", [](const std::string&) -> std::unique_ptr<HELD_DISPLAY>
         { return std::make_unique<BY_SCRIPT>(); }},
    };
    // A server that resets drops the arriving client in most such rounds.
    constexpr int ROUNDS = 8;
    for (const WAY& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::unique_ptr<HELD_DISPLAY> held = way.make(work);
        ASSERT_TRUE(held->error.empty()) << held->error;
        // Each round's first client arrives as the last round's second
        // leaves, too.
        int dropped = 0;
        for (int round = 0; round < ROUNDS; ++round)
        {
            const int leaving = connect_and_ask(held->display);
            ASSERT_GE(leaving, 0) << "no connection to " << held->display;
            dropped += answer(leaving) != 1;
            ASSERT_TRUE(stop(held->xvfb));
            close(leaving);
            const int arriving = connect_and_ask(held->display);
            kill(held->xvfb, SIGCONT);
            ASSERT_GE(arriving, 0) << "no connection to " << held->display;
            dropped += answer(arriving) != 1;
            close(arriving);
        }
        EXPECT_EQ(dropped, 0) << "of " << 2 * ROUNDS << " clients, dropped as the last one left";
    }
}
