// WM_PAGE_BASE: a page written as a class. setup requests the page as the
// next page of an area with static callbacks that forward to the page's
// virtual operations; the history entry then owns the page object.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_mesg.h"

#include <cstdint>

class WM_PAGE_MANAGER;
class WM_SCREEN_OBJECT;

class WM_PAGE_BASE
{
public:
    WM_PAGE_BASE() = default;
    virtual ~WM_PAGE_BASE() = default;
    WM_PAGE_BASE(const WM_PAGE_BASE&) = delete;
    WM_PAGE_BASE& operator=(const WM_PAGE_BASE&) = delete;

    // Forward to the page's area (-1: the page manager's current area).
    virtual void add_object(WM_SCREEN_OBJECT* object, uint8_t relative);
    virtual void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative);
    virtual int16_t get_width();
    virtual int16_t get_height();
    virtual void create(WM_PAGE_MANAGER& pm) = 0;
    virtual WM_MESG handle(WM_SCREEN_OBJECT*, void*, void*) { return 0; }
    virtual WM_MESG monitor() { return 0; }
    virtual void objects_deleting() {}
    virtual uint8_t operator==(WM_PAGE_BASE& other) { return unique == other.unique; }

    // Requests this page as the next page of area (-1: the current one).
    void setup(int32_t area, WM_PAGE_MANAGER& pm, uint8_t keep, uint8_t wants_monitor, uint32_t unique);

    static void create_callback(WM_PAGE_MANAGER& pm);
    static void destroy_callback(void*& data);
    static WM_MESG monitor_callback(WM_PAGE_MANAGER& pm);
    static void objects_deleting_callback(WM_PAGE_MANAGER& pm);
    static uint8_t data_compare_func(void* a, void* b);
    // The handle callback pages give their controls.
    static WM_MESG handle_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2);

    uint32_t unique = 0;
    int32_t area = -1;
    WM_PAGE_MANAGER* page_manager = nullptr;
};
