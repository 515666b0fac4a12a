// The SDL message box behind host::show_alert, shown by a process of its
// own. SDL shows an X11 box in a fork of the calling process: that fork
// would keep every descriptor of the program (an installation's lock among
// them) and outlive the program when it is killed, and the program would
// answer neither its signals nor the desktop while the box is up.
#include "host/alert_box.h"
#include "host/alert_text.h"

#include "host/process.h"
#include "host/shell.h"
#include "host/video.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host
{
    namespace
    {
        // The box's process finds its texts and the process that asked for
        // it in its environment.
        constexpr const char* PARENT_VARIABLE = "HX_ALERT_BOX_PARENT";
        constexpr const char* TITLE_VARIABLE = "HX_ALERT_BOX_TITLE";
        constexpr const char* MESSAGE_VARIABLE = "HX_ALERT_BOX_MESSAGE";
        constexpr const char* VARIABLE_PREFIX = "HX_ALERT_BOX_";

        // About 420 pixels in the box's font: a support address on one
        // line made a box wider than a 1024-pixel screen.
        constexpr size_t BOX_COLUMNS = 60;

        // How long the wait for the box sleeps between two pumps at most:
        // the desktop's ping is answered well within its patience.
        constexpr int PUMP_EVERY_MS = 100;

        bool set(const char* variable)
        {
            const char* value = std::getenv(variable);
            return value && *value;
        }

        // A box can be shown, and a person can close it: never on the
        // off-screen drivers, never without a display to show it on.
        // Before video starts, SDL shows the box on its own connection.
        bool box_can_be_seen()
        {
            if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
                return !is_off_screen_driver(SDL_GetCurrentVideoDriver());
            if (is_off_screen_driver(std::getenv("SDL_VIDEODRIVER")))
                return false;
            return set("DISPLAY") || set("WAYLAND_DISPLAY");
        }

        // ---- the box's own process

        pid_t box_process = 0;

        // SDL's own fork, which shows an X11 box, goes with the box's
        // process as that goes with the program.
        void end_with_box_process()
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != box_process)
                _exit(1);
        }

        // Runs before main (and before the program's own static objects are
        // made) in a process started by start_box_process: it shows the box
        // and ends there.
        __attribute__((constructor(101))) void run_as_box_process()
        {
            const char* parent = std::getenv(PARENT_VARIABLE);
            if (!parent)
                return;
            // Killed as the program ends; a program that ended before this
            // line has nobody left to tell.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != static_cast<pid_t>(std::strtol(parent, nullptr, 10)))
                _exit(0);
            const char* title = std::getenv(TITLE_VARIABLE);
            const char* message = std::getenv(MESSAGE_VARIABLE);
            const std::string title_text = title ? title : "";
            const std::string message_text = message ? message : "";
            // A helper SDL starts for the box (a dialog program on Wayland)
            // is no box process.
            unsetenv(PARENT_VARIABLE);
            unsetenv(TITLE_VARIABLE);
            unsetenv(MESSAGE_VARIABLE);
            box_process = getpid();
            pthread_atfork(nullptr, nullptr, end_with_box_process);
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title_text.c_str(), message_text.c_str(), nullptr);
            _exit(0);
        }

        // ---- the program's side

        // The program's own file started afresh through the process
        // service (no descriptor of the program's but 0, 1 and 2, default
        // signal handling); its pid, or a negated errno when it could not
        // be started.
        int start_box_process(const char* title, const char* message)
        {
            SPAWN_REQUEST request;
            request.program = "/proc/self/exe";
            request.argv = {program_invocation_name};
            std::vector<std::string>& environment = request.environment.emplace();
            for (char** entry = environ; *entry; ++entry)
                if (std::string_view(*entry).rfind(VARIABLE_PREFIX, 0) != 0)
                    environment.emplace_back(*entry);
            environment.push_back(std::string(PARENT_VARIABLE) + "=" + std::to_string(getpid()));
            environment.push_back(std::string(TITLE_VARIABLE) + "=" + title);
            environment.push_back(std::string(MESSAGE_VARIABLE) + "=" + wrap_alert_text(message, BOX_COLUMNS));
            return spawn_process(request);
        }

        // A quit request (a signal's QUIT, made inside the pump) waits in
        // SDL's queue. The pump also lets the program's windows answer the
        // desktop, its ping among it; what they are sent meanwhile waits in
        // the queue as it waited on the display's connection before.
        bool quit_requested()
        {
            if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
                return false;
            SDL_PumpEvents();
            return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
        }

        // Until the player closes the box, or a quit request ends it; the
        // request is left for the program.
        void wait_for_box(pid_t box)
        {
            // <sys/pidfd.h> of glibc 2.36 declares it without C linkage.
            const int watch = static_cast<int>(syscall(SYS_pidfd_open, box, 0));
            for (;;)
            {
                int status = 0;
                const pid_t done = waitpid(box, &status, WNOHANG);
                if (done == box || (done < 0 && errno != EINTR))
                    break;
                if (quit_requested())
                {
                    kill(box, SIGKILL);
                    while (waitpid(box, &status, 0) < 0 && errno == EINTR)
                    {
                    }
                    break;
                }
                // Woken by the box's end, by a signal, or to pump again.
                pollfd end{watch, POLLIN, 0};
                poll(&end, watch >= 0 ? 1 : 0, PUMP_EVERY_MS);
            }
            if (watch >= 0)
                close(watch);
        }

        void show_box(const char* title, const char* message)
        {
            const int box = start_box_process(title, message);
            // Not started (no /proc): the text is on stderr, as show_alert
            // always puts it.
            if (box > 0)
                wait_for_box(box);
        }
    }

    void use_desktop_alert_box()
    {
        set_desktop_alert_box(box_can_be_seen, show_box);
    }
}
