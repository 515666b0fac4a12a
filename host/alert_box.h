// The desktop's message box for host::show_alert, over SDL. Programs that
// may show one (those with windows, and the starter) install it at start;
// a headless program never does and so links no SDL.
//
// Promises: once installed, a box is shown when a person can see and close
// it: SDL video up on a real driver, or, before the first window, DISPLAY
// or WAYLAND_DISPLAY set and SDL_VIDEODRIVER not asking for the dummy or
// off-screen driver. show_alert's other rules (main thread only, never
// with TARN_HEADLESS) hold as well.
#pragma once

namespace host
{
    void use_desktop_alert_box();
}
