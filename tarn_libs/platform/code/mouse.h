// MOUSE: the process's pointer, button and wheel state in static data,
// written by the event code and polled by the window manager through MOUSE
// objects, which carry no data. Main thread only.
#pragma once

#include <cstdint>

class MOUSE
{
public:
    MOUSE() = default;
    ~MOUSE() = default;

    // Buttons 1 to 32 (1 left, 2 right, 3 middle). Releasing 4 or 5 calls
    // the left or right navigation hook when it is set. Any button number
    // counts as pointer activity.
    static void process_mouse_button(int16_t button, uint8_t pressed);

    static uint32_t buttons;  // bit n - 1 while button n is held
    static int16_t x, y;      // window coordinates; -1 before the first
    static int32_t wheel_pos; // vertical steps, positive up; readers reset it
    static uint32_t last_event_time;  // calendar seconds (time()) of the last movement, turn or click
    static uint8_t pointer_displayed;
};

extern void (*handle_navigation_left_callback)();
extern void (*handle_navigation_right_callback)();
