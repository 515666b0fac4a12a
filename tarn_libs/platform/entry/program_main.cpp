// The C entry point of the system's programs (the launcher, the starter):
// the platform's keyboard object that lives as long as the program, and the
// entry over the desktop's events and the core runtime's start-up. Programs
// link this object library; test executables, which have a main of their
// own, do not.
#include "tarn_libs/platform/code/hxcore_support.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/platform_main.h"

#include "host/alert_box.h"
#include "host/events.h"

namespace
{
    // Made before main runs, so the typed-character queue exists for the
    // whole run. (The mouse's state needs no object: it has no storage.)
    KEYBOARD keyboard;
}

int platform_main(int argc, char** argv)
{
    // A player who started the program from the desktop sees its alerts,
    // also those before the first window.
    host::use_desktop_alert_box();
    // Only SDL's events (and with them SIGINT and SIGTERM as quit
    // requests): video starts with the first window, so a program that
    // opens none, the starter or the data generation, needs no display.
    host::start_events();
    const CORE_RUNTIME_CALLS core{initialise_hxcore, startup_hxcore, shutdown_hxcore};
    const int status = run_platform_main(argc, argv, host::desktop_events(), core);
    host::stop_desktop();
    return status;
}

int main(int argc, char** argv)
{
    return platform_main(argc, argv);
}
