// WM_SCREEN_INFO, one entry of a page history, and WM_AREA, a part of a
// window that shows one page at a time and remembers up to 20 of them.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_mesg.h"

#include <cstdint>

class WM_PAGE_MANAGER;

class WM_SCREEN_INFO
{
public:
    using CREATE = void (*)(WM_PAGE_MANAGER&);
    using DESTROY = void (*)(void*& data);
    using MONITOR = WM_MESG (*)(WM_PAGE_MANAGER&);
    using COMPARE = uint8_t (*)(void* a, void* b);
    using OBJECTS_DELETING = void (*)(WM_PAGE_MANAGER&);

    // The destroy callback with the data, then emptied.
    void release();
    // Every field 0 and a fresh unique; the data is not released.
    void empty();
    // Callbacks, unique and data equal (data through this entry's compare
    // function when it has one); keep is not compared.
    bool operator==(const WM_SCREEN_INFO& other) const;

    CREATE create_callback = nullptr;
    DESTROY destroy_callback = nullptr;
    MONITOR monitor_callback = nullptr;
    COMPARE data_compare_func = nullptr;
    OBJECTS_DELETING objects_deleting_callback = nullptr;
    void* data = nullptr;
    uint8_t keep = 0;
    uint32_t unique = 0;
};

class WM_AREA
{
public:
    static constexpr int32_t HISTORY_SIZE = 20;

    explicit WM_AREA(char window);
    ~WM_AREA();
    WM_AREA(const WM_AREA&) = delete;
    WM_AREA& operator=(const WM_AREA&) = delete;

    // Drops the page's objects and the whole history; the pending next page
    // is emptied without releasing its data.
    void clear();
    WM_SCREEN_INFO& current() { return history[current_index]; }

    WM_MANAGER container;
    WM_SCREEN_INFO history[HISTORY_SIZE];
    WM_SCREEN_INFO next_page;
    int32_t current_index = 0;
    int32_t history_count = 1;
    int32_t target_index = -1;
    uint8_t clear_requested = 0;
    uint8_t reload_requested = 0;
    uint8_t rebuild_requested = 0;
    uint8_t change_requested = 0;
};
