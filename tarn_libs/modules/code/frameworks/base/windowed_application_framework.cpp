// The windowed framework's statics, its minimum-size accessors and the
// skin accessor: what the window manager and the GUI modules read of the
// framework, without the window manager or the skin themselves.
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"

DISPLAY_SETTINGS WINDOWED_APPLICATION_FRAMEWORK::default_display_settings{60, 32, 1024, 768};
OPEN_GRAPHICS_SIZES WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions{1024, 758};
WINDOWED_APPLICATION_FRAMEWORK* WINDOWED_APPLICATION_FRAMEWORK::running = nullptr;
bool WINDOWED_APPLICATION_FRAMEWORK::constructed_before = false;

// The framework's type information is emitted with its window operations in
// the library above, out of reach of the window manager that links this
// file; the undefined-behaviour sanitizer's type check on member access
// would need it here. The pointer is the constructor's own this.
#define NO_TYPE_CHECK __attribute__((no_sanitize("vptr")))

WINDOWED_APPLICATION_FRAMEWORK* WINDOWED_APPLICATION_FRAMEWORK::get_running()
{
    return running;
}

NO_TYPE_CHECK GUI_SKIN* WINDOWED_APPLICATION_FRAMEWORK::get_global_gui_skin()
{
    return running ? running->gui_skin : nullptr;
}

NO_TYPE_CHECK OPEN_GRAPHICS_SIZES WINDOWED_APPLICATION_FRAMEWORK::get_min_window_size()
{
    if (WINDOWED_APPLICATION_FRAMEWORK* framework = get_running())
        return framework->min_window_size;
    return initial_min_window_dimensions;
}

NO_TYPE_CHECK void WINDOWED_APPLICATION_FRAMEWORK::set_min_window_size(OPEN_GRAPHICS_SIZES size)
{
    if (WINDOWED_APPLICATION_FRAMEWORK* framework = get_running())
        framework->min_window_size = size;
}

NO_TYPE_CHECK void WINDOWED_APPLICATION_FRAMEWORK::update_initial_min_window_dimensions()
{
    if (WINDOWED_APPLICATION_FRAMEWORK* framework = get_running())
        framework->min_window_size = initial_min_window_dimensions;
}

void WINDOWED_APPLICATION_FRAMEWORK::set_default_display_settings(DISPLAY_SETTINGS settings)
{
    default_display_settings = settings;
}
