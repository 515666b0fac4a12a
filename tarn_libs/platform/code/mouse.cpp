// Mouse state.
#include "tarn_libs/platform/code/mouse.h"

#include <ctime>

uint32_t MOUSE::buttons = 0;
int16_t MOUSE::x = -1;
int16_t MOUSE::y = -1;
int32_t MOUSE::wheel_pos = 0;
uint32_t MOUSE::last_event_time = 0;
uint8_t MOUSE::pointer_displayed = 1;

void (*handle_navigation_left_callback)() = nullptr;
void (*handle_navigation_right_callback)() = nullptr;

void MOUSE::process_mouse_button(int16_t button, uint8_t pressed)
{
    last_event_time = static_cast<uint32_t>(std::time(nullptr));
    if (button < 1 || button > 32)
        return;
    // Button 1 is bit 0 and button 32 is bit 31, which the unsigned 1u can hold.
    const uint32_t bit = 1u << (button - 1);
    if (pressed)
    {
        buttons |= bit;
        return;
    }
    // Cleared before the hooks run, so a hook that reads buttons sees this one released. A release
    // counts even without a recorded press.
    buttons &= ~bit;
    if (button == 4 && handle_navigation_left_callback)
        handle_navigation_left_callback();
    else if (button == 5 && handle_navigation_right_callback)
        handle_navigation_right_callback();
}
