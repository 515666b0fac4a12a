// One window of the window manager: WM_WINDOW wraps the platform window
// (size limits, size, position, title, handle, state); WM_WINDOW_INFO is the
// manager's record for one window index, owning the WM_WINDOW, the back
// buffer and the page manager, with the window's interaction state and the
// pending update regions from which the page manager redraws only what
// changed. Main thread only.
#pragma once

#include "tarn_libs/platform/code/llist.h"
#include "tarn_libs/platform/code/platform_windows.h"

#include <cstdint>

class IMAGE;
class WM_DIALOG;
class WM_FLOATING_MENU;
class WM_PAGE_MANAGER;
class WM_SCREEN_OBJECT;

// A rectangle of window coordinates, edges included (a whole 800 x 500
// window is top 0, left 0, right 799, bottom 499). A left below 0 is empty.
struct WM_REGION
{
    int16_t top = -1;
    int16_t left = -1;
    int16_t right = -1;
    int16_t bottom = -1;
};

// A position or target on the screen; -1, -1 is "none".
struct WM_POINT
{
    int16_t x = -1;
    int16_t y = -1;
};

class WM_WINDOW
{
public:
    // Window states.
    static constexpr uint32_t NEVER_SHOWN = 0, SHOWN = 1, HIDDEN = 2, MINIMISED = 3;
    static constexpr int TITLE_SIZE = 100;  // 99 characters and the terminator

    WM_WINDOW(char window_index, OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES extended_minimum,
              OPEN_GRAPHICS_SIZES maximum, uint8_t extended);
    // Closes the platform window.
    ~WM_WINDOW();
    WM_WINDOW(const WM_WINDOW&) = delete;
    WM_WINDOW& operator=(const WM_WINDOW&) = delete;

    // Opens (or re-configures) the platform window; size becomes the size
    // the platform gave it. Null when the platform could not open it, and
    // then handle and size are left as they were.
    void* open(OPEN_GRAPHICS_SETTINGS& settings);
    void* open(const char* title, OPEN_GRAPHICS_SIZES size, uint8_t full_screen);
    void close();
    void show();
    void hide();
    // The platform has already minimised the window.
    void minimise();
    void move(int16_t x, int16_t y);
    void set_coordinates(int16_t x, int16_t y);
    void set_target_positions(int16_t x, int16_t y);
    // At most 99 characters; null is the empty title. An open window shows
    // it at once.
    void set_title(const char* text);
    // The extended minimum while extended is set, else the minimum.
    OPEN_GRAPHICS_SIZES get_min_dimensions() const;
    // A dimension of the extended minimum given as -1 takes the minimum's.
    void set_min_dimensions(OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES extended_minimum);
    void set_max_dimensions(OPEN_GRAPHICS_SIZES maximum);
    // A size below the minimum that now applies becomes that minimum.
    void set_extended(uint8_t on);
    // Asks for the user's attention with count; nothing for 0.
    void notify(char count);
    // Presents the back buffer through the render manager, which must exist.
    void blit(uint8_t flag);
    IMAGE* get_back_buffer() const;

    void* get_handle() const { return handle; }
    char get_window_index() const { return window_index; }

    OPEN_GRAPHICS_SIZES maximum_size;
    OPEN_GRAPHICS_SIZES size;
    OPEN_GRAPHICS_SIZES minimum_size;
    OPEN_GRAPHICS_SIZES extended_minimum_size;
    WM_POINT target_position;
    WM_POINT position;
    char title[TITLE_SIZE] = {};
    void* handle = nullptr;
    uint32_t state = NEVER_SHOWN;
    uint32_t extended = 0;
    uint8_t slide_pending = 0;
    char window_index;
};

class WM_WINDOW_INFO
{
public:
    static constexpr int MAX_PENDING_REGIONS = 100;

    WM_WINDOW_INFO(char window_index, int16_t areas, OPEN_GRAPHICS_SIZES size, OPEN_GRAPHICS_SIZES minimum,
                   OPEN_GRAPHICS_SIZES extended_minimum, OPEN_GRAPHICS_SIZES maximum, uint8_t extended);
    ~WM_WINDOW_INFO();
    WM_WINDOW_INFO(const WM_WINDOW_INFO&) = delete;
    WM_WINDOW_INFO& operator=(const WM_WINDOW_INFO&) = delete;

    // Closes the platform window and deletes page manager and back buffer;
    // the WM_WINDOW stays for a later add_window to reuse.
    void close_window();
    // A new empty back buffer and page manager for a reused record.
    void setup_window_data(char window_index, int16_t areas);
    void create_page_manager(char window_index, int16_t areas);
    void create_back_buffer();
    // Hides the window and deletes its page manager.
    void hide_window();
    void show_window();
    void clear_object_data();

    // Collects a dirty rectangle (edges included), merging it with the
    // rectangles it comes within margin of; ignored during a redraw.
    void add_pending_update_region(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t margin);

    WM_PAGE_MANAGER* page_manager = nullptr;
    WM_WINDOW* window = nullptr;
    IMAGE* back_buffer = nullptr;
    void* back_buffer_data = nullptr;
    uint8_t focal_object_monitored = 0;
    WM_SCREEN_OBJECT* focal_object = nullptr;
    WM_SCREEN_OBJECT* right_mouse_object = nullptr;
    WM_SCREEN_OBJECT* mouse_wheel_object = nullptr;
    PTRLLIST modal_objects;
    uint8_t monitor_modals = 1;
    WM_SCREEN_OBJECT* active_dialog = nullptr;
    WM_FLOATING_MENU* active_menu = nullptr;
    WM_REGION is_in_me_region;
    // Left -1: no redraw under way.
    WM_REGION update_region;
    WM_REGION pending_update_regions[MAX_PENDING_REGIONS];
    int8_t pending_count = 0;

private:
    void reset_interaction_state();
    void delete_page_manager();
    void delete_back_buffer();
};
