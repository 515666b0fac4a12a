// The mouse cursor's shape.
//
// Promises: while SDL video is up and the run is not headless, the SDL
// system cursor of the shape is shown (a shape SDL cannot make is silently
// not shown); otherwise the shape is only remembered. Every call counts as
// one change, so callers that want to skip repeats must do it themselves.
// Main thread only.
#pragma once

#include <cstdint>

namespace host
{
    enum class CURSOR_SHAPE
    {
        ARROW,
        POINTING_HAND,
        OPEN_HAND,
        CLOSED_HAND,
        IBEAM,
        RESIZE_LEFT_RIGHT
    };

    void set_cursor(CURSOR_SHAPE shape);
    CURSOR_SHAPE current_cursor();
    // Calls of set_cursor so far in this process.
    uint32_t cursor_changes();
}
