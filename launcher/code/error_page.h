// ERROR_PAGE: window 0's page when the patch run failed and no installed
// client can be started: the problem in words, a link to the support
// site's article on it, and "Ok", which ends the launcher.
//
// Main thread only. The controls belong to the page's area.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_base.h"

#include <cstddef>
#include <cstdint>

class TEXT_BOX;
class WM_BUTTON;

class ERROR_PAGE : public WM_PAGE_BASE
{
public:
    // Queued as the next page of the manager's current area.
    ERROR_PAGE(WM_PAGE_MANAGER& manager, int32_t code);
    ~ERROR_PAGE() override = default;

    void create(WM_PAGE_MANAGER& manager) override;
    // Every event asks the main window to close.
    WM_MESG handle(WM_SCREEN_OBJECT* sender, void* data1, void* data2) override;

    // The message shown for code, with its colour tags and support link.
    static void compose_message(int32_t code, char* text, size_t capacity);

    int32_t error_code;
    // Set by create.
    TEXT_BOX* message_box = nullptr;
    WM_BUTTON* ok_button = nullptr;
};
