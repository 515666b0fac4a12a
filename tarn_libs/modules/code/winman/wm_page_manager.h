// WM_PAGE_MANAGER: one window's areas of pages and its polling pass. This
// is the part the window manager creates, runs and deletes; the areas,
// pages and the pass's steps complete it.
#pragma once

#include "tarn_libs/modules/code/winman/wm_mesg.h"

#include <cstdint>

class WM_PAGE_MANAGER
{
public:
    // Fewer than one area is fatal. keyboard_buffer_size becomes the size
    // of the shared typed-character buffer.
    WM_PAGE_MANAGER(int16_t areas, int32_t keyboard_buffer_size, char window);
    ~WM_PAGE_MANAGER();
    WM_PAGE_MANAGER(const WM_PAGE_MANAGER&) = delete;
    WM_PAGE_MANAGER& operator=(const WM_PAGE_MANAGER&) = delete;

    // The window's polling pass; with blit set it presents the window at
    // its end.
    WM_MESG monitor(uint8_t blit);

    int16_t area_count = 0;
    int16_t current_area = 0;
    uint32_t fade_time = 700;
    char window = 0;
};
