// WM_SCREEN_OBJECT: the base of everything shown in a window. It gives
// every object a rectangle in window coordinates, a tree of children, a
// handle callback, and the three operations the per-frame polling pass runs
// over the tree: update (time), monitor (input) and check_for_redraw
// (drawing inside the window's dirty region). An object can also put
// objects on its window's modal list (dialogs, menus, hint pop-ups), which
// are monitored first and drawn last.
//
// Promises:
// - Main thread only; the frame clock and the outermost-call flags are
//   shared, unlocked statics.
// - Every walk of a children list or a modal list reaches each object still
//   on the list, also when the step removes or deletes the object, or walks
//   the same list again (walks run over a snapshot, checked against the
//   list before each step).
// - Without a window manager queries answer 0 or null and the actions that
//   need one do nothing.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_mesg.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/llist.h"

#include <cstdint>

class WM_BUTTON;
class WM_FLOATING_MENU;
class WM_MENU;
class WM_PAGE_MANAGER;
class WM_SCRIPT;

// What an object is to a floating menu, as one of its rows or as the
// object that opened it; each of these controls fills in its own part
// (WM_SCREEN_OBJECT::menu_item), so the menu asks the object instead of
// testing its kind. Every part is null for any other object.
struct WM_MENU_ITEM
{
    WM_BUTTON* button = nullptr;       // a push entry or a sub-menu row
    WM_MENU* sub_menu = nullptr;       // a sub-menu row
    WM_SCRIPT* label = nullptr;        // a text row, or a separator (no text)
    WM_FLOATING_MENU* menu = nullptr;  // the floating menu it stands for in a
                                       // chain of menus: itself, or a
                                       // sub-menu row's pop-up
};

enum SCROBJ_ARROW_TYPE : int32_t
{
    SCROBJ_ARROW_UP = 0,
    SCROBJ_ARROW_DOWN = 1,
    SCROBJ_ARROW_LEFT = 2,
    SCROBJ_ARROW_RIGHT = 3,
};

class WM_SCREEN_OBJECT
{
public:
    using HANDLE_CALLBACK = WM_MESG (*)(WM_SCREEN_OBJECT* sender, void* data1, void* data2);
    using FOCUS_CALLBACK = void (*)(WM_SCREEN_OBJECT* object, void* data);
    // Answers whether the walk goes on.
    using FOCUS_VISIT = bool (*)(WM_SCREEN_OBJECT* object, void* data);

    // Kind bits of kind_flags.
    static constexpr uint32_t KIND_MANAGER = 0x1, KIND_BUTTON = 0x2, KIND_MENU = 0x4, KIND_IMAGE = 0x8,
                              KIND_SCRIPT = 0x10, KIND_DIALOG = 0x20, KIND_SCROLLBAR = 0x40, KIND_GRID = 0x80,
                              KIND_LIST_BOX = 0x100, KIND_PROGRESS_BAR = 0x200, KIND_ANIMATION = 0x800,
                              KIND_FLOATING_MENU = 0x2000, KIND_TOOLKIT_FRAME = 0x4000,
                              KIND_CALL_WHILE_HELD = 0x8000;
    static constexpr int16_t NEVER_HINT = 32767;

    // shown and draw_pending from visible; a window of -1 is 0.
    WM_SCREEN_OBJECT(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    virtual ~WM_SCREEN_OBJECT();
    WM_SCREEN_OBJECT(const WM_SCREEN_OBJECT&) = delete;
    WM_SCREEN_OBJECT& operator=(const WM_SCREEN_OBJECT&) = delete;

    // ---- virtual operations
    virtual void request_draw(uint8_t modals, uint8_t children);
    virtual void hide(uint8_t modals, uint8_t children);
    virtual WM_MESG monitor();
    virtual WM_MESG update(uint8_t modals);
    virtual uint8_t is_in_it(int16_t px, int16_t py);
    virtual uint8_t is_in_me(int16_t px, int16_t py);
    virtual uint8_t is_in_child(int16_t px, int16_t py);
    virtual WM_SCREEN_OBJECT* find_object_at_pos(int16_t px, int16_t py);
    virtual uint8_t find_object(WM_SCREEN_OBJECT* object);
    virtual void move(int16_t new_x, int16_t new_y);
    virtual void resize(int16_t new_width, int16_t new_height, uint8_t children);
    virtual void set_area(int16_t new_area);
    virtual uint8_t is_dragging() { return 0; }
    virtual void add_object(WM_SCREEN_OBJECT* object, uint8_t relative);
    virtual void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative);
    virtual uint8_t can_have_focus() { return get_allowed_focus(); }
    virtual void take_focus(uint8_t forward);
    virtual void set_activated(uint8_t flag);
    virtual int16_t get_x() { return x; }
    virtual int16_t get_y() { return y; }
    virtual int16_t get_width() { return width; }
    virtual int16_t get_height() { return height; }
    virtual uint8_t hide_on_screen_refresh() { return 0; }
    virtual void check_for_redraw();
    virtual void check_modal_redraw();
    virtual uint8_t is_in_redraw_area();
    virtual uint8_t is_obscuring(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    virtual void draw_object() {}
    // The window manager asks the node rather than testing its kind, so it
    // names no control. A page change closes the window's modal objects
    // that close with it (a dialog fades out, then goes); others stay.
    virtual void close_for_page_change() {}
    // A page refresh asked for while this object is its window's active
    // dialog: 1 when the object keeps it for later (a dialog that defers
    // its page's refreshes), 0 to refresh now.
    virtual uint8_t keep_page_refresh() { return 0; }
    // The objects the focus walk visits after the children, in order, until
    // visit answers false (a grid's cells in rows in view).
    virtual void visit_focus_cells(FOCUS_VISIT, void*) {}
    // A running hint handed on by the control the pointer just left: the
    // start times for this object's text and icon hint slots and that
    // control's corner. Labels and buttons take it; every other object
    // ignores it, and its own hint waits its whole delay.
    virtual void take_hint_over(uint32_t, uint32_t, int16_t, int16_t) {}
    virtual WM_MENU_ITEM menu_item() { return {}; }

    // ---- queries and actions
    uint8_t get_visible(uint8_t check_parents) const;
    uint8_t get_allowed_focus();
    uint8_t has_focus();
    int16_t get_modal_object_count() const;
    // Shown objects on the window's modal list; for an area other than -1
    // only those whose area is -1 or below, or equals area. 0 without a
    // window manager.
    int16_t get_active_modal_object_count(int16_t area) const;
    int16_t get_active_modal_object_area() const;
    uint8_t is_modal_object() const;
    void add_modal_object(WM_SCREEN_OBJECT* object, uint8_t relative);
    void remove_modal_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative);
    void clear_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children);
    void mark_entire_redraw_area();
    // Clamped to the window; a rectangle that is empty after clamping (wholly
    // outside the window) is dropped.
    void mark_redraw_subarea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t margin);
    IMAGE* get_back_buffer(char window_index);
    WM_PAGE_MANAGER* get_page_manager();
    uint8_t is_obscured(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t by_modals);
    void force_draw_object();
    void draw_arrow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, SCROBJ_ARROW_TYPE type,
                    uint8_t enabled, int16_t gap_x, int16_t gap_y);
    void give_focus_to_prev_object();
    void give_focus_to_next_object();
    static void update_now_ms();
    // Rebuilds flashing_flags from now_ms.
    static void update_flashing_flags();

    // ---- fields
    char window = 0;
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    // Columns of text ink the object draws past its left and right edges
    // (the slanted last letter of a label fitted to its text), within the
    // clip its parent draws it in. Counted in when the object is marked
    // for redrawing and when a redraw is tested against it, so that its
    // ink is neither left behind nor cut off by a neighbour's redraw.
    int16_t ink_left = 0, ink_right = 0;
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
    // The two numbers of a skin "callback" tag, for the GUI toolkit.
    int32_t user_value1 = 0;
    int32_t user_value2 = 0;

    // ---- statics
    static uint32_t now_ms;
    static uint16_t flashing_flags;
    static int16_t hint_delay_time;
    static uint8_t checking_modal_redraw;
    static COLOUR outline_colour;
    static WM_STYLE_SET hint_style_set;
    static IMAGE up_arrow_image, down_arrow_image, left_arrow_image, right_arrow_image;
    static IMAGE disabled_up_arrow_image, disabled_down_arrow_image, disabled_left_arrow_image,
        disabled_right_arrow_image;
    // Counts removals from any children or modal list; a walk whose count is
    // unchanged skips re-checking its snapshot against the list.
    static uint32_t list_edits;
};

// Every WM_SCREEN_OBJECT* on list, in order, copied before a walk, so a
// step may remove, delete or walk again without disturbing the walk. Only
// as a local: snapshots of a thread end in the reverse order of their
// making.
class WM_OBJECT_SNAPSHOT
{
public:
    explicit WM_OBJECT_SNAPSHOT(const PTRLLIST* list);
    ~WM_OBJECT_SNAPSHOT();
    WM_OBJECT_SNAPSHOT(const WM_OBJECT_SNAPSHOT&) = delete;
    WM_OBJECT_SNAPSHOT& operator=(const WM_OBJECT_SNAPSHOT&) = delete;

    int32_t size() const { return count; }
    // The object at i when it is still on the list, else null.
    WM_SCREEN_OBJECT* at(int32_t i) const;

private:
    const PTRLLIST* list;
    size_t base;  // where this snapshot starts on the thread's stack
    int32_t count = 0;
    uint32_t edits;
};

// Is pointer on the list.
bool wm_list_contains(const PTRLLIST* list, const void* pointer);
