// The SDL message box behind host::show_alert, shown by a process of its
// own. SDL shows an X11 box in a fork of the calling process: that fork
// would keep every descriptor of the program (an installation's lock among
// them) and outlive the program when it is killed, and the program would
// answer neither its signals nor the desktop while the box is up.
#include "host/alert_box.h"
#include "host/alert_text.h"

#include "host/events.h"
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

        // The input that the program's windows take no part in while a box
        // is up, as a modal box's parent takes none: presses of the
        // pointer's buttons, its wheel, keys and text. A click on the window
        // behind the box would otherwise be handled once the box has gone,
        // and a link clicked there would bring the box up again. Releases
        // and the pointer's moves pass: a button or key held when the box
        // came up is let go as the desktop saw it, and a release without
        // its press is nothing to the program's controls.
        void drop_input()
        {
            SDL_FlushEvent(SDL_KEYDOWN);
            SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
            SDL_FlushEvent(SDL_TEXTEDITING_EXT);
            SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
            SDL_FlushEvent(SDL_MOUSEWHEEL);
        }

        // The desktop asks to close one of the program's windows: the
        // program's own answer to that (for its main window, its end) is
        // not to wait behind a box.
        bool close_waiting()
        {
            const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
            if (count <= 0)
                return false;
            std::vector<SDL_Event> events(static_cast<size_t>(count));
            const int got = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
            return std::any_of(events.begin(), events.begin() + std::max(got, 0),
                               [](const SDL_Event& event) { return event.window.event == SDL_WINDOWEVENT_CLOSE; });
        }

        // The program's windows that the desktop uncovered since the last
        // pump (the box dragged across one): noted as the pump queues their
        // EXPOSED, which SDL keeps one of per window, so a look at the queue
        // cannot tell a new one from the one before. Only the main thread's
        // pump makes these.
        std::vector<Uint32> exposed;

        int note_exposed(void*, SDL_Event* event)
        {
            if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED &&
                std::find(exposed.begin(), exposed.end(), event->window.windowID) == exposed.end())
                exposed.push_back(event->window.windowID);
            return 1;
        }

        // One pump while a box is up: the program's windows answer the
        // desktop (its ping among it) and what they are sent waits in the
        // queue, but for the input dropped. An uncovered window shows
        // again what the program presented last, as it would draw it: the
        // program itself draws once the box has gone. True when a quit
        // request (a signal's QUIT, made inside the pump, or a window's
        // close) waits there: it is left for the program.
        bool pump_behind_box()
        {
            if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
                return false;
            exposed.clear();
            SDL_AddEventWatch(note_exposed, nullptr);
            SDL_PumpEvents();
            SDL_DelEventWatch(note_exposed, nullptr);
            drop_input();
            // A window without a surface of its own (none presented yet, or
            // resized since) is left to the program.
            for (const Uint32 id : exposed)
                if (SDL_Window* window = SDL_GetWindowFromID(id))
                    SDL_UpdateWindowSurface(window);
            return SDL_HasEvent(SDL_QUIT) == SDL_TRUE || close_waiting();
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
                if (pump_behind_box())
                {
                    kill(box, SIGKILL);
                    while (waitpid(box, &status, 0) < 0 && errno == EINTR)
                    {
                    }
                    break;
                }
                run_alert_wait_task();
                // Woken by the box's end, by a signal, or to pump again.
                pollfd end{watch, POLLIN, 0};
                poll(&end, watch >= 0 ? 1 : 0, PUMP_EVERY_MS);
            }
            if (watch >= 0)
                close(watch);
            // Input the display sent while the box was up, not pumped yet
            // (a click just before the box's OK), goes as the rest did.
            pump_behind_box();
        }

        void show_box(const char* title, const char* message)
        {
            // After a quit request the program is on its way out, and a box
            // would hold it there: the text is on stderr, as show_alert
            // always puts it. Input sent before the box is asked for goes as
            // what comes while it is up.
            if (desktop_quit_requested() || pump_behind_box())
                return;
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
