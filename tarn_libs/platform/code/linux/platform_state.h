// State shared by the program entry, the event handlers and the window code
// of the platform: one object, main thread only.
#pragma once

#include "host/events.h"

#include <cstdint>
#include <deque>

struct PLATFORM_STATE
{
    // Non-zero ends the event loop: set by a tick whose monitor() answered
    // false, and by quit requests with the answer of should_close().
    uint8_t window_aborted = 0;
    // Pixels were copied to a window since the last tick.
    uint8_t events_something_done = 0;
    // The first window opened while there is none; quit requests are
    // handled until it closes.
    void* main_window = nullptr;
    bool quit_handler_installed = false;
    // The window last brought to the front or given the focus.
    void* front_window = nullptr;
    // A request for attention that ends when a window is activated.
    bool attention_pending = false;
    void* attention_window = nullptr;
    // The pointer position last written to MOUSE.
    int32_t mouse_x = 0, mouse_y = 0;
    // Modifier sets that turn a left click into the right or middle button.
    uint16_t right_mouse_modifier = host::MODIFIER_CONTROL;
    uint16_t middle_mouse_modifier = host::MODIFIER_CONTROL | host::MODIFIER_SHIFT;
    // The desktop size at the first open_graphics.
    int16_t original_screen_x = -1, original_screen_y = -1;
    bool first_pass = true;
    // get_ms_count() of the last input event (the idle time's start).
    uint32_t last_input_ms = 0;
    // Events the event loop holds until a tick has seen the one before
    // them (platform_main.cpp). A window that closes meanwhile is taken
    // out of them, as the desktop names no window for an event of a
    // closed one.
    std::deque<host::EVENT> held_events;
};

PLATFORM_STATE& platform_state();

// Brings the window to the front and remembers it as the front window.
void select_window(void* window);
// Ends a request for attention that lasts until a window is activated.
void end_attention_request();

// Handles one event of the desktop (keys, text, pointer, windows, quit).
void dispatch_event(const host::EVENT& event);
