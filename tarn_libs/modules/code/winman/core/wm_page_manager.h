// WM_PAGE_MANAGER: one window's areas of pages, its background and its
// polling pass. Once per tick the window manager calls monitor: page
// changes, update of every object, drawing of the dirty regions, keyboard
// focus, monitor of the objects (modal objects first), the result's action,
// drawing again and presentation.
//
// Promises:
// - Main thread only.
// - A pass that changes nothing draws nothing and presents nothing: no
//   region is added, no pixel copied.
// - Area indices from callers are checked: one outside the areas is
//   ignored.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/core/wm_mesg.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/keyboard.h"

#include <cstdint>

class WM_SCREEN_OBJECT;

class WM_PAGE_MANAGER
{
public:
    // Fewer than one area is fatal. keyboard_buffer_size becomes the size
    // of the shared typed-character buffer.
    WM_PAGE_MANAGER(int16_t areas, int32_t keyboard_buffer_size, char window);
    ~WM_PAGE_MANAGER();
    WM_PAGE_MANAGER(const WM_PAGE_MANAGER&) = delete;
    WM_PAGE_MANAGER& operator=(const WM_PAGE_MANAGER&) = delete;

    void shutdown();
    // The window's polling pass; with blit set it presents the window at
    // its end.
    WM_MESG monitor(uint8_t blit);
    // Draws the window's pending update regions.
    void check_for_draw();
    // Starts the close of every dialog on the window's modal list.
    void close_modal_dialogs();
    // Rebuilds the area's page (-1: the current area) at the next pass.
    void refresh_page_next_monitor(int32_t area);
    void handle_resize(int16_t new_width, int16_t new_height);
    IMAGE* get_background(uint8_t keep);
    void set_background(IMAGE& image, int16_t bx, int16_t by);
    void set_background_colour(COLOUR colour);
    void get_popup_area(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);
    WM_SCREEN_OBJECT* find_object_at_pos(int16_t px, int16_t py);

    // ---- areas
    // Null outside 0 .. area_count - 1.
    WM_AREA* get_area(int32_t index) const;
    WM_SCREEN_OBJECT* get_area_object(int32_t index) const;
    void set_current_area(int32_t index);

    // ---- pages
    void set_next_page(int32_t area, WM_SCREEN_INFO::CREATE create, WM_SCREEN_INFO::DESTROY destroy, void* data,
                       WM_SCREEN_INFO::MONITOR monitor, uint8_t keep, uint32_t unique,
                       WM_SCREEN_INFO::OBJECTS_DELETING objects_deleting);
    void change_page(int32_t area);
    void go_to_page(int32_t area);
    void set_next_page_to_history(int32_t area, int32_t index);
    void set_next_page_next_unique(int32_t area);
    void set_next_page_back_unique(int32_t area);
    uint8_t is_next_unique_valid(int32_t area);
    uint8_t is_back_unique_valid(int32_t area);
    void clear_history(int32_t area);
    // An index outside the used history, or the current one, is ignored.
    void delete_page_from_history(int32_t index, int32_t area);
    void* get_page_data_from_history(int32_t index, int32_t area);
    uint8_t is_page_data_valid(void* data);
    void setup_page(WM_SCREEN_INFO& info);

    // ---- transitions
    // Each runs to its end inside the call on the main thread, presenting
    // one frame per step for fade_time ms (a fade out and in: half each),
    // with the render manager told that the main thread renders. Every
    // frame counts as at least one millisecond, so a clock that stalls
    // ends a transition after fade_time + 1 frames; fade_time 0 shows the
    // end at once. Without a window manager nothing happens, the pages do
    // not change either.
    void mix_to_page(int32_t area);
    void fade_in_page(int32_t area);
    void fade_out_in_page(int32_t area);
    void fade_out_page();

    // ---- keyboard focus
    // One depth-first walk from obj, adding to the six results (cleared by
    // the caller): found (the focal object was passed), the first and last
    // object that can take the focus, the candidates just before and after
    // the focal object, and the candidate focused most recently. A hidden
    // object's descendants are not visited; the walk stops descending once
    // both neighbours are known.
    void find_focal_objects(WM_SCREEN_OBJECT* obj, uint8_t& found, WM_SCREEN_OBJECT*& first,
                            WM_SCREEN_OBJECT*& last, WM_SCREEN_OBJECT*& prev, WM_SCREEN_OBJECT*& next,
                            WM_SCREEN_OBJECT*& recent);
    // Each returns 1 when an object was asked to take the focus. The
    // object moves search the topmost shown modal object when one is shown
    // (the focus stays inside a dialog), else every area in index order,
    // and wrap around at both ends. The area steps do nothing while a
    // modal object is shown.
    uint8_t give_focus_to_next_object();
    uint8_t give_focus_to_prev_object();
    uint8_t give_focus_to_recent_object();
    uint8_t give_focus_to_next_area();
    uint8_t give_focus_to_prev_area();

    static int16_t monitor_delay_ms;

    // Held for the page manager's life: the shared key state and typed-
    // character queue last while some KEYBOARD exists, and the last one to
    // go frees them (the first one clears the keys).
    KEYBOARD keyboard;
    WM_AREA* current_area_object = nullptr;
    IMAGE background;
    WM_AREA** areas = nullptr;
    int16_t area_count = 0;
    int16_t current_area = 0;
    uint8_t fade_in_pages = 0;
    uint32_t fade_time = 700;
    int16_t simulated_mouse_x = -1, simulated_mouse_y = -1;
    uint8_t simulated_button = 0;
    uint8_t focus_back_requested = 0;
    uint8_t focus_forward_requested = 0;
    char window = 0;

private:
    // The steps of monitor, in its order.
    struct SAVED_POINTER
    {
        bool simulated = false;
        int16_t x = 0, y = 0;
        uint8_t button = 0;
    };
    // The simulated pointer, when set, replaces the real one for the pass;
    // what it replaced comes back with restore_pointer.
    SAVED_POINTER simulate_pointer();
    void restore_pointer(const SAVED_POINTER& real);
    // Tab, Shift+Tab and Control+Tab, and the focus moves asked for.
    void move_focus_on_request();
    // Whether the pages' monitor callbacks run this pass (monitor_delay_ms).
    static bool page_monitors_due();
    // Page changes and rebuilds asked for, and each area's update; changed
    // tells that something moved.
    WM_MESG update_areas(bool& changed);
    // The pages' monitor callbacks and their objects' monitor: every area,
    // or only the one holding the active modal object.
    WM_MESG monitor_areas(bool due);
    // The page action or answer of the pass carried out; what monitor
    // answers.
    WM_MESG act_on(WM_MESG result, bool skip_monitor, bool focal);

    // The page's objects go and its create callback builds them again.
    void rebuild_area(int32_t index, uint8_t all_modals);
    void change_every_area_from(int32_t index);

    struct FOCUS_SEARCH
    {
        uint8_t found = 0;
        WM_SCREEN_OBJECT *first = nullptr, *last = nullptr, *prev = nullptr, *next = nullptr, *recent = nullptr;
    };
    // The search over the window's focus root, with prev and next wrapped.
    FOCUS_SEARCH search_focus();
    // The search over one object alone.
    FOCUS_SEARCH search_focus_in(WM_SCREEN_OBJECT* root);
    uint8_t give_focus_to_area(int32_t start, int32_t step);
};
