// The desktop's message box for host::show_alert, over SDL. Programs that
// may show one (those with windows, and the starter) install it at start;
// a headless program never does and so links no SDL.
//
// Promises: once installed, a box is shown when a person can see and close
// it: SDL video up on a real driver, or, before the first window, DISPLAY
// or WAYLAND_DISPLAY set and SDL_VIDEODRIVER not asking for the dummy or
// off-screen driver. show_alert's other rules (main thread only, never
// with TARN_HEADLESS) hold as well.
//
// The box runs in a process of its own, the program's own file started
// afresh (it shows the box before main and ends): it holds none of the
// program's descriptors (an installation's lock, a log, the display's
// connection), and it ends when the program ends, however that ends. While
// it waits, the program pumps SDL's events, so that its windows keep
// answering the desktop and redraw; they take no input meanwhile, as a
// modal box's parent: presses of the pointer's buttons, the wheel, keys and
// text sent to them while the box is up (or queued when it is asked for)
// are dropped, never handled after it (releases and the pointer's moves
// pass); the parts of a window that the box uncovers show the window's last
// presented pixels again. The program's wait task (set_alert_wait_task,
// host/shell.h) runs after each pump. A quit request (SIGTERM, SIGINT, or the
// desktop's close of one of the program's windows) ends the box and stays
// queued, so the program ends as it does without a box. No box is shown
// once desktop_events() has handed out a QUIT, nor while a quit request
// waits in the queue: the text is on stderr only. A program
// started with HX_ALERT_BOX_PARENT in its environment is such a box
// process: it never reaches main (and ends at once when its parent is not
// the process named there).
#pragma once

namespace host
{
    void use_desktop_alert_box();
}
