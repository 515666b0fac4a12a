// WM_SCREEN_OBJECT: the base of everything shown in a window. This is the
// part the window manager reads (the object's window, whether it is shown,
// its area, the modal count); the tree, the polling operations and drawing
// complete it.
#pragma once

#include "tarn_libs/modules/code/winman/wm_mesg.h"
#include "tarn_libs/platform/code/llist.h"

#include <cstdint>

class WM_SCREEN_OBJECT
{
public:
    using HANDLE_CALLBACK = WM_MESG (*)(WM_SCREEN_OBJECT* sender, void* data1, void* data2);
    using FOCUS_CALLBACK = void (*)(WM_SCREEN_OBJECT* object, void* data);

    // shown and draw_pending from visible; a window of -1 is 0.
    WM_SCREEN_OBJECT(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    virtual ~WM_SCREEN_OBJECT();
    WM_SCREEN_OBJECT(const WM_SCREEN_OBJECT&) = delete;
    WM_SCREEN_OBJECT& operator=(const WM_SCREEN_OBJECT&) = delete;

    // Shown objects on the window's modal list; for an area other than -1
    // only those whose area is -1 or below, or equals area. 0 without a
    // window manager.
    int16_t get_active_modal_object_count(int16_t area) const;

    char window = 0;
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    uint8_t activated = 0;
    uint8_t shown = 0;
    uint8_t draw_pending = 0;
    uint8_t drawn = 0;
    uint8_t owned_elsewhere = 0;
    uint8_t close_requested = 0;
    uint8_t lost_focus = 0;
    PTRLLIST children;
    WM_SCREEN_OBJECT* parent = nullptr;
    int16_t area = -1;
    uint32_t kind_flags = 0;
    HANDLE_CALLBACK handle_callback = nullptr;
    HANDLE_CALLBACK alt_handle_callback = nullptr;
    int32_t alt_handle_mode = 2;
    void* handle_data1 = nullptr;
    void* handle_data2 = nullptr;
    void* alt_data1 = nullptr;
    void* alt_data2 = nullptr;
    uint8_t return_key_down = 0;
    FOCUS_CALLBACK focus_callback = nullptr;
    void* focus_data = nullptr;
    uint8_t allowed_focus = 0;
    uint32_t focus_time = 0;
};
