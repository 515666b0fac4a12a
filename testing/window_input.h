// Input for tests that drive a window: events built the way the desktop
// sends them and handed to the platform's event path, so they reach the
// mouse, keyboard and typed-character state as real input does. A fixture
// derives from it and names the window the events are for.
#pragma once

#include "tarn_libs/platform/code/linux/platform_state.h"

#include "host/events.h"

#include <cstdint>
#include <cstdio>

class WINDOW_INPUT
{
protected:
    virtual ~WINDOW_INPUT() = default;
    // The handle of the window the events are for.
    virtual void* input_window() = 0;

    void send(host::EVENT event)
    {
        event.window = input_window();
        dispatch_event(event);
    }
    void move_to(int px, int py)
    {
        host::EVENT e;
        e.kind = host::EVENT_KIND::MOUSE_MOTION;
        e.x = px;
        e.y = py;
        send(e);
    }
    void press(int px, int py) { mouse_button(host::EVENT_KIND::MOUSE_DOWN, px, py); }
    void release(int px, int py) { mouse_button(host::EVENT_KIND::MOUSE_UP, px, py); }
    void key(int32_t code, bool down = true)
    {
        host::EVENT e;
        e.kind = down ? host::EVENT_KIND::KEY_DOWN : host::EVENT_KIND::KEY_UP;
        e.key = code;
        send(e);
    }
    void type(const char* text)
    {
        host::EVENT e;
        e.kind = host::EVENT_KIND::TEXT_INPUT;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        send(e);
    }

private:
    void mouse_button(host::EVENT_KIND kind, int px, int py)
    {
        host::EVENT e;
        e.kind = kind;
        e.button = host::MOUSE_BUTTON_LEFT;
        e.x = px;
        e.y = py;
        send(e);
    }
};
