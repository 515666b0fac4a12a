// The SDL message box behind host::show_alert.
#include "host/alert_box.h"

#include "host/shell.h"
#include "host/video.h"

#include <SDL.h>

#include <cstdlib>

namespace host
{
    namespace
    {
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

        void show_box(const char* title, const char* message)
        {
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, message, nullptr);
        }
    }

    void use_desktop_alert_box()
    {
        set_desktop_alert_box(box_can_be_seen, show_box);
    }
}
