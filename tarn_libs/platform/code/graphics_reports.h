// Where the colour, image and font code sends its problems: the fatal-error
// form (alert "Error", then the process ends) and the platform debug stream.
// Kept in one place so the drawing code does not depend on how either is
// delivered.
#pragma once

namespace GRAPHICS_REPORTS
{
    // Shows the note alert "Error" with message, then ends the process
    // ("Application was unable to continue"). Never returns.
    [[noreturn]] void fatal_error(const char* message);

    // Writes one problem line to the platform debug stream (a no-op unless
    // that stream has an option set).
    void write_to_platform_debug_stream(const char* text);

    // Test seam: also hands every debug-stream line to sink (null removes it).
    using DEBUG_SINK = void (*)(const char* text);
    DEBUG_SINK set_debug_sink(DEBUG_SINK sink);
}
