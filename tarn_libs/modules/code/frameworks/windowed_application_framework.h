// The windowed application framework's statics that the window manager
// reads before the framework itself exists: the default display setting,
// the program's minimum window size and putting it back to its initial
// value. The framework's window operations (the platform's window events
// forwarded to the window manager) complete this class.
#pragma once

#include "tarn_libs/platform/code/tarn_windowed_application.h"

class WINDOWED_APPLICATION_FRAMEWORK : public TARN_WINDOWED_APPLICATION
{
public:
    ~WINDOWED_APPLICATION_FRAMEWORK() override = default;

    // The running application as a windowed framework; null when there is
    // no application object or it is not one.
    static WINDOWED_APPLICATION_FRAMEWORK* get_running();

    // The running framework's minimum window size; the initial 1024 x 758
    // without one, so that the window manager sizes its main window the
    // same with or without a framework. The setter does nothing without one.
    static OPEN_GRAPHICS_SIZES get_min_window_size();
    static void set_min_window_size(OPEN_GRAPHICS_SIZES size);
    // The running framework's minimum back to initial_min_window_dimensions;
    // nothing without one.
    static void update_initial_min_window_dimensions();
    static void set_default_display_settings(DISPLAY_SETTINGS settings);

    // 60 Hz, 32 bits, 1024 x 768 at program start.
    static DISPLAY_SETTINGS default_display_settings;
    // 1024 x 758 at program start.
    static OPEN_GRAPHICS_SIZES initial_min_window_dimensions;

protected:
    WINDOWED_APPLICATION_FRAMEWORK() = default;

    // The smallest window the program accepts.
    OPEN_GRAPHICS_SIZES min_window_size{1024, 758};
};
