// WM_WINDOW_MANAGER: the process-wide owner of the program's windows. Five
// slots by index (0 main, 1 and 2 child windows, 3 the desktop-alerts
// window, 4 the borderless splash window), each a WM_WINDOW_INFO; opening
// and re-opening windows with the fall-back between windowed and full-screen
// display; the focus bookkeeping between windows; each window's interaction
// state; the polling pass over all windows once per tick; presentation
// through the render manager.
//
// Promises:
// - Main thread only (event loop, tick and window events all run there).
// - Every look-up by window index answers "none" (null, 0, -1 x -1, or 1 for
//   the two monitored flags) while shutting down, for an index outside 0 to
//   4 and for an empty slot.
// - Nothing here talks to the desktop but through platform_windows.h and
//   TARN_WINDOWED_APPLICATION. Floating windows (3 and 4) are placed by this
//   manager: the platform leaves them off the screen until it moves them.
// - Settings keys are read and written only with an attached settings file;
//   the system attaches none.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_mesg.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>

class CONFIG_FILE;
class IMAGE;
class PTRLLIST;
class WM_DIALOG;
class WM_FLOATING_MENU;
class WM_PAGE_MANAGER;
class WM_SCREEN_OBJECT;

class WM_WINDOW_MANAGER
{
public:
    static constexpr int WINDOW_COUNT = 5;
    static constexpr char MAIN_WINDOW = 0, ALERTS_WINDOW = 3, BORDERLESS_WINDOW = 4;
    // Display modes.
    static constexpr uint8_t WINDOWED_ONLY = 0, WINDOWED = 1, FULL_SCREEN = 2;

    // ---- life cycle
    // Creates the manager when there is none.
    static void create();
    // Null when there is none or it is shutting down.
    static WM_WINDOW_MANAGER* get_instance();
    // Saves the settings (with an attached file), then destroys every
    // window record, closing its window.
    static void shutdown();
    // Frees the manager and everything it still holds.
    static void destroy();

    // ---- windows
    // A record for the window, or false (shutting down, a child window the
    // display mode or the alerts setting refuses, an index outside 0 to 4).
    // A maximum with a dimension of -1 becomes the desktop's size; a slot
    // already filled keeps its record and sizes and only gets a new back
    // buffer and page manager.
    uint8_t add_window(char index, int16_t areas, OPEN_GRAPHICS_SIZES size, OPEN_GRAPHICS_SIZES minimum,
                       OPEN_GRAPHICS_SIZES maximum);
    // Opens or re-opens the window. When the platform cannot open it, the
    // other display mode is tried after a warning (none on the process's
    // first draw); a second failure is fatal. no_window: the slot is empty;
    // display_changed: a fall-back happened.
    void draw_window(char index, uint8_t hidden, uint8_t& no_window, uint8_t& display_changed);
    void show_window(char index);
    // The alerts window slides up out of sight first.
    void hide_window(char index);
    void bring_window_to_front(char index);
    // Closes the window and frees its record; the slot becomes empty.
    void close_window(char index);
    void remove_window(char index);
    void close_child_windows();
    void set_window_info(char index, WM_WINDOW_INFO* info);
    // Slides the window 2 pixels per 10 ms to its target and blocks until
    // it is there; nothing for an empty slot.
    void move_window_to_target_positions(char index, uint8_t unused);
    void send_notification(char index);
    uint8_t show_alert_as_desktop_alert();

    // ---- look-ups
    WM_WINDOW_INFO* get_window_info(char index);
    WM_WINDOW* get_window(char index);
    WM_PAGE_MANAGER* get_page_manager(char index);
    void* get_window_handle(char index);
    // Null when there is no main window.
    WM_WINDOW* get_main_window();
    // The window with that handle (or back buffer); else the highest index
    // whose record has none yet, which is the window being opened while the
    // platform reports on it; 0 when neither, for null and while shutting
    // down.
    int32_t get_window_index(void* handle);
    int32_t get_window_index(IMAGE* back_buffer);
    uint8_t is_alerts_window(char index);
    uint8_t is_child_window(char index) const;
    uint8_t is_borderless_window(char index);
    uint8_t is_alerts_window_handle(void* handle);
    uint8_t is_window_data_saveable(char index) const;
    uint8_t can_create_child_window(char index) const;
    // The lowest window showing modal objects, else -1.
    int32_t get_modal_window_index();

    // ---- sizes
    void set_min_dimensions(char index, OPEN_GRAPHICS_SIZES minimum);
    void set_max_dimensions(char index, OPEN_GRAPHICS_SIZES maximum);
    // The window's minimum, each dimension at most the program's minimum
    // window size.
    OPEN_GRAPHICS_SIZES get_min_dimensions(char index);
    OPEN_GRAPHICS_SIZES get_max_dimensions(char index);
    OPEN_GRAPHICS_SIZES get_display_dimensions(char index);
    // The size pages lay out in: the display size, a dimension of -1
    // replaced by the minimum. False for an empty slot.
    bool get_layout_size(char index, int16_t& w, int16_t& h);
    void set_display_dimensions(char index, OPEN_GRAPHICS_SIZES size);

    // ---- back buffers and presentation
    IMAGE* get_back_buffer(char index);
    void* get_back_buffer_data(char index);
    void set_back_buffer_data(char index, void* data);
    void set_back_buffer_data(IMAGE* back_buffer, void* data);
    void blit_window(char index, uint8_t flag);
    void blit_window(WM_SCREEN_OBJECT* object, uint8_t flag);

    // ---- focus and per-window objects
    void set_window_as_focal_window(char index);
    void set_window_as_focal_window(void* handle);
    uint8_t set_to_window(char index);
    uint8_t is_object_on_focal_window(WM_SCREEN_OBJECT* object);
    uint8_t has_mouse_wheel_focus(WM_SCREEN_OBJECT* object);
    WM_SCREEN_OBJECT* get_focal_object(char index);
    void set_focal_object(char index, WM_SCREEN_OBJECT* object);
    uint8_t get_focal_object_monitored(char index);
    void set_focal_object_monitored(char index, uint8_t monitored);
    WM_SCREEN_OBJECT* get_right_mouse_object(char index);
    void set_right_mouse_object(char index, WM_SCREEN_OBJECT* object);
    WM_SCREEN_OBJECT* get_mouse_wheel_focus(char index);
    void set_mouse_wheel_focus(char index, WM_SCREEN_OBJECT* object);
    PTRLLIST* get_modal_screen_objects(char index);
    uint8_t get_monitor_modals(char index);
    void set_monitor_modals(char index, uint8_t monitor);
    WM_FLOATING_MENU* get_active_menu(char index);
    void set_active_menu(char index, WM_FLOATING_MENU* menu);
    WM_SCREEN_OBJECT* get_active_dialog(char index);
    void set_active_dialog(char index, WM_SCREEN_OBJECT* dialog);
    WM_REGION* get_is_in_me_region(char index);
    WM_REGION* get_update_region(char index);

    // ---- pending update regions
    void add_pending_update_region(char index, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                   int16_t margin);
    int32_t get_number_of_pending_update_regions(char index);
    // Null outside 0 to count - 1.
    WM_REGION* get_pending_update_region(char index, char i);
    void clear_pending_update_regions(char index);

    // ---- display
    uint8_t is_display_mode_supported(char mode) const;
    // Closes the child windows the new mode does not allow and redraws the
    // main window when full screen is entered or left; the result is
    // draw_window's no_window, or 1 without a redraw.
    uint8_t set_display_mode(char mode, char display_setting);
    uint8_t set_to_use_alternate_display_setting(int32_t display_setting);

    // ---- pass and settings
    // One polling pass over the windows; the main window's page-manager
    // result, 0 when it was not polled.
    WM_MESG monitor(uint8_t flag);
    // Not owned; null detaches.
    void attach_settings_file(CONFIG_FILE* file) { settings_file = file; }
    void save_all_data_to_config_file();
    uint8_t load_window_dimensions_from_config(char index, OPEN_GRAPHICS_SIZES& size, int16_t& x, int16_t& y,
                                               uint8_t& extended);

    static WM_WINDOW_MANAGER* instance;

    CONFIG_FILE* settings_file = nullptr;
    PTRARRAY windows;
    int8_t focal_window = -1;
    int8_t alerts_focus = -1;
    int8_t current_window = -1;
    uint8_t shutting_down = 0;
    uint8_t display_mode = WINDOWED;
    uint8_t full_screen_active = 0;
    uint8_t minimise_to_tray = 0;
    uint8_t desktop_alerts = 1;
    int8_t notification_count = 1;
    // The cursor kind the current pass asks for; applied at its end.
    uint8_t mouse_icon = 0;
    // Controls ask for a cursor kind here; the first ask of a pass (the
    // topmost object, monitored first) wins.
    void set_mouse_icon(uint8_t kind)
    {
        if (mouse_icon == 0)
            mouse_icon = kind;
    }
    PTRARRAY supported_display_settings;
    int8_t display_setting_index = -1;
    // Cleared by the first draw_window: that one falls back without a
    // warning.
    uint8_t first_draw = 1;

private:
    WM_WINDOW_MANAGER();
    ~WM_WINDOW_MANAGER();
    WM_WINDOW_MANAGER(const WM_WINDOW_MANAGER&) = delete;
    WM_WINDOW_MANAGER& operator=(const WM_WINDOW_MANAGER&) = delete;

    // The record in a slot, also while shutting down; null for a bad index.
    WM_WINDOW_INFO* slot(char index) const;
    // Frees the record of a slot and empties the slot.
    void free_slot(char index);
    void destroy_all_records();
    void read_display_keys();
};
