// The window manager: window slots, opening with fall-backs, focus, the
// polling pass and the settings keys.
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdio>

// Keeps one record per window index in a fixed row of slots and routes each look-up, focus change
// and polling pass through them. add_window creates or refills a record, draw_window opens its
// platform window and registers it with the renderer, and monitor then polls the page managers and
// slides windows to their targets. Display mode and desktop-alert settings decide which child
// windows may exist, so they are read from the settings file before the main window's record is
// made. Saving reads the live records, so it has to come before they are freed. Once shutting_down
// is set, look-ups answer null.
WM_WINDOW_MANAGER* WM_WINDOW_MANAGER::instance = nullptr;

namespace
{
    // The list holds untyped pointers, and deleting a void pointer would run no destructor; the
    // cast back to the record type is what lets the record's destructor run. A null slot is
    // harmless, since deleting null does nothing.
    void delete_record(void* record)
    {
        delete static_cast<WM_WINDOW_INFO*>(record);
    }

    void delete_display_setting(void* setting)
    {
        delete static_cast<DISPLAY_SETTINGS*>(setting);
    }

    // Indexes arrive as plain char and may be negative, as with the -1 that means no window, so
    // both ends are tested before one is used as a list position.
    bool valid_index(char index)
    {
        return index >= 0 && index < WM_WINDOW_MANAGER::WINDOW_COUNT;
    }

    OPEN_GRAPHICS_SIZES min_window_size()
    {
        return WINDOWED_APPLICATION_FRAMEWORK::get_min_window_size();
    }

    // Can be null while no render manager exists, which is why the callers here test the answer
    // before using it.
    TARN_3D::RENDER_MANAGER_BASE* renderer()
    {
        return TARN_3D::RENDER_MANAGER_BASE::get();
    }

    // Waits about ms milliseconds by the platform clock; wraps safely.
    void wait_ms(uint32_t ms)
    {
        const uint32_t start = get_ms_count();
        // The unsigned difference stays right when the millisecond counter passes its top: with
        // start at 4294967290 and the clock now at 4, the difference is 10.
        while (get_ms_count() - start < ms)
            tarn_sleep(1);
    }

    // Only the pair -1, -1 means no target. A single -1 is an ordinary coordinate, so 1619, -1
    // still counts as a target.
    bool has_target(const WM_WINDOW& window)
    {
        return !(window.target_position.x == -1 && window.target_position.y == -1);
    }

    // Moves one coordinate by at most 2 pixels and stops exactly on the goal: from 5 towards 6
    // gives min(7, 6) = 6. Without that limit the loop in move_window_to_target_positions could
    // swing around an odd distance without end.
    int16_t step_towards(int16_t from, int16_t to)
    {
        if (from < to)
            return static_cast<int16_t>(std::min<int32_t>(from + 2, to));
        if (from > to)
            return static_cast<int16_t>(std::max<int32_t>(from - 2, to));
        return from;
    }

    // The format takes the width first and then the height, both as %d. Text beyond 255 characters
    // is cut off by snprintf.
    void alert(const char* title, const char* format, int width, int height)
    {
        char text[256];
        std::snprintf(text, sizeof text, format, width, height);
        display_message(title, text, 0);
    }
}

// ---- life cycle

WM_WINDOW_MANAGER::WM_WINDOW_MANAGER()
    : windows(WINDOW_COUNT, delete_record), supported_display_settings(10, delete_display_setting)
{
    // Fills the list with null entries so that list position and window index are the same number;
    // slot relies on this from the first call on.
    for (int i = 0; i < WINDOW_COUNT; ++i)
        windows.add(nullptr);
    // The default setting goes in first and so is entry 0, ahead of whatever the platform adds to
    // the list.
    supported_display_settings.add(new DISPLAY_SETTINGS(WINDOWED_APPLICATION_FRAMEWORK::default_display_settings));
    get_list_of_supported_display_settings(supported_display_settings);
}

WM_WINDOW_MANAGER::~WM_WINDOW_MANAGER()
{
    windows.clear();
    supported_display_settings.clear();
}

// Does nothing when a manager already exists, so repeated calls keep the first one and its
// windows.
void WM_WINDOW_MANAGER::create()
{
    if (instance == nullptr)
        instance = new WM_WINDOW_MANAGER();
}

// Answers null both before create and once destroy has set shutting_down, so callers have to test
// the pointer each time and not keep it.
WM_WINDOW_MANAGER* WM_WINDOW_MANAGER::get_instance()
{
    return instance && !instance->shutting_down ? instance : nullptr;
}

// Saves before freeing, because the saved sizes and positions come from the records. The manager
// itself stays alive with empty slots until destroy, which then finds no records left to free.
void WM_WINDOW_MANAGER::shutdown()
{
    if (instance == nullptr)
        return;
    if (instance->settings_file)
        instance->save_all_data_to_config_file();
    instance->destroy_all_records();
}

void WM_WINDOW_MANAGER::destroy()
{
    if (instance == nullptr)
        return;
    // Records still here close their windows first, while the platform can
    // still find their back buffers through the manager to free them.
    instance->destroy_all_records();
    // Set only after the records are gone: from here get_instance and get_window_info answer null,
    // and closing windows need both to work. It is set before the delete so that code called
    // during destruction no longer gets the manager.
    instance->shutting_down = 1;
    delete instance;
    instance = nullptr;
}

void WM_WINDOW_MANAGER::destroy_all_records()
{
    for (int i = 0; i < WINDOW_COUNT; ++i)
        free_slot(static_cast<char>(i));
}

// The raw look-up, null for a bad index or an empty slot. Unlike get_window_info it ignores
// shutting_down, so the clean-up code can use it whatever the manager's state.
WM_WINDOW_INFO* WM_WINDOW_MANAGER::slot(char index) const
{
    return valid_index(index) ? static_cast<WM_WINDOW_INFO*>(windows[index]) : nullptr;
}

void WM_WINDOW_MANAGER::free_slot(char index)
{
    // The record stays in its slot while it closes its window: the platform
    // reaches its back buffer through the slot then.
    if (WM_WINDOW_INFO* info = slot(index))
    {
        delete info;
        windows.data[static_cast<int>(index)] = nullptr;
    }
}

// ---- windows

uint8_t WM_WINDOW_MANAGER::add_window(char index, int16_t areas, OPEN_GRAPHICS_SIZES size,
                                      OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES maximum)
{
    // Answers 1 when the record exists afterwards and 0 when the index is bad or the window is not
    // allowed in the current mode. No platform window is opened here; that is left to draw_window.
    if (shutting_down || !valid_index(index))
        return 0;
    if (index != MAIN_WINDOW && !can_create_child_window(index))
        return 0;
    // Must come before any child window is added: it sets display_mode and desktop_alerts, which
    // can_create_child_window tests. It may also change the application's minimum size, which is
    // used further down.
    if (index == MAIN_WINDOW && settings_file)
        read_display_keys();

    const OPEN_GRAPHICS_SIZES desktop = platform_get_desktop_size(0);
    // One dimension of -1 is enough to replace both limits with the desktop size.
    if (maximum.width == -1 || maximum.height == -1)
        maximum = desktop;

    OPEN_GRAPHICS_SIZES current = size;
    int16_t x = -1, y = -1;
    uint8_t extended = 1;
    bool position_loaded = false;
    // Places the alerts window against the right edge with one pixel to spare: on a desktop 1920
    // wide, a window 300 wide gets x = 1619.
    const int16_t alerts_x = static_cast<int16_t>(desktop.width - size.width - 1);
    const int16_t alerts_y = static_cast<int16_t>(platform_get_window_start_positions().height + 1);

    WM_WINDOW_INFO* existing = slot(index);
    // Saved dimensions are looked up only for a new record of a window that is neither alerts nor
    // borderless, and only with a settings file. An existing record is refilled and keeps its old
    // size and limits; the sizes passed in are not applied to it.
    if (existing || !settings_file || index == ALERTS_WINDOW || index == BORDERLESS_WINDOW)
    {
        if (existing)
        {
            existing->setup_window_data(index, areas);
            if (index == ALERTS_WINDOW)
            {
                existing->window->set_target_positions(alerts_x, alerts_y);
                // Starts the window wholly above the screen: at height 100 its y is -100, and the
                // later slide brings it down to the target.
                existing->window->set_coordinates(alerts_x, static_cast<int16_t>(-size.height));
            }
            return 1;
        }
    }
    else if (load_window_dimensions_from_config(index, current, x, y, extended))
    {
        // The same choice as WM_WINDOW::get_min_dimensions makes, because further down size is
        // handed over as the ordinary minimum and minimum as the extended one. A saved 600 x 400
        // with an applicable minimum of 800 x 500 becomes 800 x 500.
        const OPEN_GRAPHICS_SIZES applicable = extended ? minimum : size;
        current.width = std::max(current.width, applicable.width);
        current.height = std::max(current.height, applicable.height);
        if (current.width > maximum.width)
            current.width = maximum.width;
        if (current.height > desktop.height)
            current.height = desktop.height;
        if (index == MAIN_WINDOW)
        {
            // Applied after the upper limits, so for the main window the application's minimum
            // wins where the two conflict.
            const OPEN_GRAPHICS_SIZES app_minimum = min_window_size();
            current.width = std::max(current.width, app_minimum.width);
            current.height = std::max(current.height, app_minimum.height);
        }
        // A saved place that would push the window past the desktop edge is dropped: x 1500 with
        // width 800 ends at 2300, beyond a desktop of 1920, so x becomes -1. This can happen when
        // the screen is smaller than when the place was saved.
        if (x + current.width > desktop.width)
            x = -1;
        if (y + current.height > desktop.height)
            y = -1;
        position_loaded = true;
    }

    // Mind the argument order: the requested size becomes the window's ordinary minimum and the
    // minimum argument its extended minimum, while current, possibly loaded from the file, is the
    // size to open with.
    auto* info = new WM_WINDOW_INFO(index, areas, current, size, minimum, maximum, extended);
    windows.data[static_cast<int>(index)] = info;
    if (index == ALERTS_WINDOW)
    {
        info->window->set_target_positions(alerts_x, alerts_y);
        info->window->set_coordinates(alerts_x, static_cast<int16_t>(-size.height));
    }
    else if (position_loaded)
        info->window->set_coordinates(x, y);
    return 1;
}

// Opens or re-configures the platform window from the record. On return no_window is 1 if there
// was no record to draw, and display_changed is 1 if the first attempt failed and another way of
// displaying was tried.
void WM_WINDOW_MANAGER::draw_window(char index, uint8_t hidden, uint8_t& no_window, uint8_t& display_changed)
{
    no_window = 0;
    display_changed = 0;
    WM_WINDOW_INFO* info = get_window_info(index);
    if (info == nullptr || info->window == nullptr)
    {
        no_window = 1;
        return;
    }
    WM_WINDOW& window = *info->window;
    const OPEN_GRAPHICS_SIZES app_minimum = min_window_size();
    const bool main = index == MAIN_WINDOW;

    OPEN_GRAPHICS_SETTINGS settings;
    settings.title = window.title;
    settings.hidden = hidden;
    settings.is_main_window = main ? 1 : 0;
    settings.window_index = index;
    settings.maximum = window.maximum_size;
    settings.x = window.position.x;
    settings.y = window.position.y;
    const OPEN_GRAPHICS_SIZES window_minimum = window.get_min_dimensions();
    if (main)
    {
        // The main window is not opened smaller than the application's minimum, yet the minimum it
        // is given is the smaller of its own and the application's. With a window minimum of 900
        // and an application minimum of 800, settings.minimum.width is 800.
        settings.width = std::max(window.size.width, app_minimum.width);
        settings.height = std::max(window.size.height, app_minimum.height);
        settings.minimum.width = std::min(window_minimum.width, app_minimum.width);
        settings.minimum.height = std::min(window_minimum.height, app_minimum.height);
    }
    else
    {
        // A single unset dimension discards both, so the window opens at its full minimum size and
        // not at a mix of the two.
        const bool unset = window.size.width == -1 || window.size.height == -1;
        settings.width = unset ? window_minimum.width : window.size.width;
        settings.height = unset ? window_minimum.height : window.size.height;
        settings.minimum = window_minimum;
    }
    // Full screen uses the application's minimum size as the resolution; set_display_mode and
    // set_to_use_alternate_display_setting store the chosen display setting there before they call
    // this method.
    if (main && display_mode == FULL_SCREEN)
    {
        settings.full_screen = 1;
        settings.width = app_minimum.width;
        settings.height = app_minimum.height;
        settings.maximum = app_minimum;
    }

    // Has to be noted before open, which fills in the handle; afterwards a new window and a
    // re-configured one look the same.
    const bool new_window = window.handle == nullptr;
    int failures = 0;
    // Each failure switches between windowed and full screen, so one fall-back is tried and a
    // second failure leads to exit_app. Starting windowed, the order is windowed, full screen,
    // exit; starting in full screen, it is full screen, windowed, exit.
    while (window.open(settings) == nullptr)
    {
        // A window names the smallest size it needed, full screen the mode
        // it asked for.
        if (!settings.full_screen)
        {
            const int width = settings.minimum.width, height = settings.minimum.height;
            if (failures > 0)
            {
                alert("Error",
                      "Your desktop is not large enough to display a %d x %d window. Unable to start application.",
                      width, height);
                exit_app("Application was unable to continue");
            }
            // On the very first draw the change from a window to full screen is made without a
            // warning; the opposite change is always announced.
            if (!first_draw)
                alert("Warning", "The available desktop space is not large enough to display a %d x %d window. ",
                      width, height);
            settings.full_screen = 1;
        }
        else
        {
            const int width = settings.width, height = settings.height;
            if (failures > 0)
            {
                alert("Error",
                      "Your system is unable to display in %d x %d full-screen mode. Unable to start application.",
                      width, height);
                exit_app("Application was unable to continue");
            }
            alert("Warning",
                  "Your system is unable to display in %d x %d full-screen mode. Using windowed mode instead...",
                  width, height);
            settings.full_screen = 0;
        }
        ++failures;
        display_changed = 1;
        // After a failure the limits shrink to the application's minimum, which is also the size a
        // second windowed failure names in its message.
        settings.minimum = app_minimum;
        settings.maximum = app_minimum;
    }
    if (settings.full_screen)
        display_mode = FULL_SCREEN;

    // The platform leaves floating windows off the screen: they go where
    // this manager keeps them, centred on the desktop until they have a
    // place of their own.
    if (is_borderless_window(index) && !settings.full_screen)
    {
        if (window.position.x == -1 && window.position.y == -1)
        {
            // Uses the size the platform gave the window in open. A 400 x 200 window on a 1920 x
            // 1080 desktop goes to x 760, y 440.
            const OPEN_GRAPHICS_SIZES desktop = platform_get_desktop_size(0);
            window.move(static_cast<int16_t>((desktop.width - window.size.width) / 2),
                        static_cast<int16_t>((desktop.height - window.size.height) / 2));
        }
        else
            window.move(window.position.x, window.position.y);
    }

    // The renderer is told about a window once, when its handle first appears. Re-configuring an
    // open window, as a change of display mode does, must not register it again.
    if (new_window)
    {
        BASE_APPLICATION_FRAMEWORK::output_trace("Adding window index %ld", static_cast<long>(index));
        if (TARN_3D::RENDER_MANAGER_BASE* r = renderer())
            r->add_window(window);
    }
    first_draw = 0;
}

// Moves the window before showing it, so that it appears in its place and does not jump there, and
// then gives it the focus.
void WM_WINDOW_MANAGER::show_window(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    if (info == nullptr)
        return;
    WM_WINDOW& window = *info->window;
    // A window the platform placed has no position of ours to go back to.
    if (!(window.position.x == -1 && window.position.y == -1))
        window.move(window.position.x, window.position.y);
    info->show_window();
    set_window_as_focal_window(index);
}

void WM_WINDOW_MANAGER::hide_window(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    if (info == nullptr)
        return;
    // The alerts window slides up out of view before it is hidden. The call blocks meanwhile: from
    // y 1 to y -100 takes 51 steps of at least 10 ms, roughly half a second.
    if (index == ALERTS_WINDOW)
    {
        WM_WINDOW& window = *info->window;
        const OPEN_GRAPHICS_SIZES desktop = platform_get_desktop_size(0);
        const OPEN_GRAPHICS_SIZES minimum = window.get_min_dimensions();
        const int16_t x = static_cast<int16_t>(desktop.width - minimum.width - 1);
        window.set_target_positions(x, static_cast<int16_t>(-minimum.height));
        move_window_to_target_positions(index, 0);
        // The slide has cleared the target, so a new one is stored for the next showing. With
        // slide_pending at 0, monitor leaves the window where it is until that flag is set again.
        window.set_target_positions(x, 1);
        window.slide_pending = 0;
    }
    info->hide_window();
    // Focus returns to window 0 only if the hidden window had it; hiding another window leaves
    // focal_window and current_window alone.
    if (index == focal_window)
        focal_window = current_window = 0;
}

void WM_WINDOW_MANAGER::bring_window_to_front(char index)
{
    WM_WINDOW* window = get_window(index);
    // Without a platform window there is nothing to raise, and the focus stays as it was.
    if (window == nullptr || window->handle == nullptr)
        return;
    if (TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance())
        app->handle_window_restored(window->handle);
    platform_bring_window_to_front(window->handle, window->state == WM_WINDOW::MINIMISED ? 1 : 0);
    set_window_as_focal_window(index);
}

void WM_WINDOW_MANAGER::close_window(char index)
{
    if (shutting_down)
        return;
    if (WM_WINDOW_INFO* info = slot(index))
    {
        // Saved while the record is still in its slot: saving skips empty slots, so afterwards
        // this window's last size and position would not be written.
        if (settings_file)
            save_all_data_to_config_file();
        info->close_window();
        // Deletes the WM_WINDOW too, so a later add_window builds a new record and reads the saved
        // dimensions again. A close through monitor keeps the record for reuse instead.
        free_slot(index);
    }
    // Reached for an empty slot as well, so closing a window that was not there still moves the
    // focus to window 0.
    focal_window = current_window = 0;
}

void WM_WINDOW_MANAGER::remove_window(char index)
{
    close_window(index);
}

void WM_WINDOW_MANAGER::close_child_windows()
{
    // Starts at 1 so that window 0 stays open. The alerts and borderless windows are closed along
    // with the others.
    for (int i = 1; i < WINDOW_COUNT; ++i)
        close_window(static_cast<char>(i));
}

// Stores the pointer without deleting the record already in the slot. From then on the manager
// owns the new record, and free_slot deletes it.
void WM_WINDOW_MANAGER::set_window_info(char index, WM_WINDOW_INFO* info)
{
    if (!shutting_down && valid_index(index))
        windows.data[static_cast<int>(index)] = info;
}

// Slides the window in steps of up to 2 pixels on each axis and returns only on arrival, so the
// calling thread waits. From y -100 to 25 is 125 pixels: 63 steps, at least 630 ms. An axis that
// arrives first stays put while the other catches up.
void WM_WINDOW_MANAGER::move_window_to_target_positions(char index, uint8_t)
{
    WM_WINDOW* window = get_window(index);
    if (window == nullptr)
        return;
    if (has_target(*window))
    {
        while (window->position.x != window->target_position.x || window->position.y != window->target_position.y)
        {
            window->move(step_towards(window->position.x, window->target_position.x),
                         step_towards(window->position.y, window->target_position.y));
            wait_ms(10);
        }
    }
    // Cleared even when there was no target, so that monitor does not start the same slide again
    // on its next pass.
    window->set_target_positions(-1, -1);
    window->slide_pending = 0;
}

// The window with the focus needs no call for attention, and the alerts window is left out as
// well. A notification_count of 0 turns the request off, since notify does nothing for 0.
void WM_WINDOW_MANAGER::send_notification(char index)
{
    WM_WINDOW* window = get_window(index);
    if (window == nullptr || index == focal_window || index == ALERTS_WINDOW)
        return;
    window->notify(notification_count);
}

// True only while the main window is hidden or minimised. A main window that does not exist or has
// not been shown yet gives 0.
uint8_t WM_WINDOW_MANAGER::show_alert_as_desktop_alert()
{
    WM_WINDOW* main = get_main_window();
    return main && (main->state == WM_WINDOW::HIDDEN || main->state == WM_WINDOW::MINIMISED) ? 1 : 0;
}

// ---- look-ups

WM_WINDOW_INFO* WM_WINDOW_MANAGER::get_window_info(char index)
{
    // The look-up the public methods go through. During shutdown it answers null, which turns
    // getters into their empty answers and setters into no-ops.
    return shutting_down ? nullptr : slot(index);
}

WM_WINDOW* WM_WINDOW_MANAGER::get_window(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? info->window : nullptr;
}

WM_PAGE_MANAGER* WM_WINDOW_MANAGER::get_page_manager(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? info->page_manager : nullptr;
}

void* WM_WINDOW_MANAGER::get_window_handle(char index)
{
    WM_WINDOW* window = get_window(index);
    return window ? window->handle : nullptr;
}

WM_WINDOW* WM_WINDOW_MANAGER::get_main_window()
{
    return get_window(MAIN_WINDOW);
}

// An unknown handle is taken to belong to a window still being opened, whose record has no handle
// yet; the highest such index wins. If window 0 has its handle and records 2 and 3 have none, a
// new handle gives 3. With no such record, or a null handle, the answer is 0, so 0 does not prove
// a match.
int32_t WM_WINDOW_MANAGER::get_window_index(void* handle)
{
    if (shutting_down || handle == nullptr)
        return 0;
    int32_t opening = 0;
    for (int i = 0; i < WINDOW_COUNT; ++i)
        if (WM_WINDOW_INFO* info = slot(static_cast<char>(i)))
        {
            if (info->window->handle == handle)
                return i;
            if (info->window->handle == nullptr)
                opening = i;
        }
    return opening;
}

// Works like the look-up by handle: a buffer not yet stored in its record resolves to the highest
// record without one. This lets set_back_buffer_data attach data to an image before the record
// points to it.
int32_t WM_WINDOW_MANAGER::get_window_index(IMAGE* back_buffer)
{
    if (shutting_down || back_buffer == nullptr)
        return 0;
    int32_t opening = 0;
    for (int i = 0; i < WINDOW_COUNT; ++i)
        if (WM_WINDOW_INFO* info = slot(static_cast<char>(i)))
        {
            if (info->back_buffer == back_buffer)
                return i;
            if (info->back_buffer == nullptr)
                opening = i;
        }
    return opening;
}

uint8_t WM_WINDOW_MANAGER::is_alerts_window(char index)
{
    return index == ALERTS_WINDOW;
}

uint8_t WM_WINDOW_MANAGER::is_child_window(char index) const
{
    return index != MAIN_WINDOW;
}

uint8_t WM_WINDOW_MANAGER::is_borderless_window(char index)
{
    return index == ALERTS_WINDOW || index == BORDERLESS_WINDOW;
}

// Because the look-up falls back on a record without a handle, this can answer yes before the
// alerts window's own handle has been stored.
uint8_t WM_WINDOW_MANAGER::is_alerts_window_handle(void* handle)
{
    return handle != nullptr && get_window_index(handle) == ALERTS_WINDOW;
}

// Keep this pair in step with the test in add_window, which skips loading for the same two
// windows.
uint8_t WM_WINDOW_MANAGER::is_window_data_saveable(char index) const
{
    return index != ALERTS_WINDOW && index != BORDERLESS_WINDOW;
}

// In WINDOWED mode each child window is allowed, the alerts window only with desktop_alerts on. In
// the other modes only the alerts window is allowed, again depending on desktop_alerts.
uint8_t WM_WINDOW_MANAGER::can_create_child_window(char index) const
{
    if (shutting_down)
        return 0;
    if (display_mode == WINDOWED)
        return index != ALERTS_WINDOW || desktop_alerts;
    return index == ALERTS_WINDOW && desktop_alerts;
}

// Answers the lowest window index that has a shown modal object, or -1. Windows without a page
// manager are passed over, so a closed window cannot block the others in monitor.
int32_t WM_WINDOW_MANAGER::get_modal_window_index()
{
    for (int i = 0; i < WINDOW_COUNT; ++i)
    {
        WM_WINDOW_INFO* info = get_window_info(static_cast<char>(i));
        if (info == nullptr || info->page_manager == nullptr)
            continue;
        // What the window's first area would count: the window's shown
        // modal objects, whatever their area.
        for (const LISTNODE* node = info->modal_objects.head; node != nullptr; node = node->next)
        {
            // A node's data is the address of a stored pointer, not the object itself, hence the
            // double step; the stored pointer may be null.
            const auto* object = *static_cast<WM_SCREEN_OBJECT* const*>(node->data);
            if (object && object->shown)
                return i;
        }
    }
    return -1;
}

// ---- sizes

void WM_WINDOW_MANAGER::set_min_dimensions(char index, OPEN_GRAPHICS_SIZES minimum)
{
    // The -1, -1 makes the extended minimum take the new minimum in both dimensions, so any
    // separate extended minimum is lost.
    if (WM_WINDOW* window = get_window(index))
        window->set_min_dimensions(minimum, OPEN_GRAPHICS_SIZES{-1, -1});
}

void WM_WINDOW_MANAGER::set_max_dimensions(char index, OPEN_GRAPHICS_SIZES maximum)
{
    if (WM_WINDOW* window = get_window(index))
        window->set_max_dimensions(maximum);
}

// Answers the smaller of the window's and the application's minimum for each dimension: 900 x 400
// against 800 x 500 gives 800 x 400. Without a window it is -1 x -1.
OPEN_GRAPHICS_SIZES WM_WINDOW_MANAGER::get_min_dimensions(char index)
{
    WM_WINDOW* window = get_window(index);
    if (window == nullptr)
        return OPEN_GRAPHICS_SIZES{-1, -1};
    OPEN_GRAPHICS_SIZES minimum = window->get_min_dimensions();
    const OPEN_GRAPHICS_SIZES limit = min_window_size();
    minimum.width = std::min(minimum.width, limit.width);
    minimum.height = std::min(minimum.height, limit.height);
    return minimum;
}

OPEN_GRAPHICS_SIZES WM_WINDOW_MANAGER::get_max_dimensions(char index)
{
    WM_WINDOW* window = get_window(index);
    return window ? window->maximum_size : OPEN_GRAPHICS_SIZES{-1, -1};
}

OPEN_GRAPHICS_SIZES WM_WINDOW_MANAGER::get_display_dimensions(char index)
{
    WM_WINDOW* window = get_window(index);
    return window ? window->size : OPEN_GRAPHICS_SIZES{-1, -1};
}

// Gives a usable size even before the platform has set one. Each unset dimension is replaced on
// its own, unlike in draw_window. When it answers false, w and h are untouched.
bool WM_WINDOW_MANAGER::get_layout_size(char index, int16_t& w, int16_t& h)
{
    if (get_window(index) == nullptr)
        return false;
    const OPEN_GRAPHICS_SIZES size = get_display_dimensions(index);
    const OPEN_GRAPHICS_SIZES minimum = get_min_dimensions(index);
    w = size.width == -1 ? minimum.width : size.width;
    h = size.height == -1 ? minimum.height : size.height;
    return true;
}

// Only records the size; the platform window is not resized until something such as draw_window
// opens it again.
void WM_WINDOW_MANAGER::set_display_dimensions(char index, OPEN_GRAPHICS_SIZES size)
{
    if (WM_WINDOW* window = get_window(index))
        window->size = size;
}

// ---- back buffers and presentation

IMAGE* WM_WINDOW_MANAGER::get_back_buffer(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? info->back_buffer : nullptr;
}

void* WM_WINDOW_MANAGER::get_back_buffer_data(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? info->back_buffer_data : nullptr;
}

void WM_WINDOW_MANAGER::set_back_buffer_data(char index, void* data)
{
    if (WM_WINDOW_INFO* info = get_window_info(index))
        info->back_buffer_data = data;
}

void WM_WINDOW_MANAGER::set_back_buffer_data(IMAGE* back_buffer, void* data)
{
    if (back_buffer != nullptr)
        set_back_buffer_data(static_cast<char>(get_window_index(back_buffer)), data);
}

void WM_WINDOW_MANAGER::blit_window(char index, uint8_t flag)
{
    WM_WINDOW* window = get_window(index);
    // WM_WINDOW::blit needs an existing render manager, so the test belongs here.
    // first_window_drawn is set only after a blit has really been asked for.
    if (window == nullptr || renderer() == nullptr)
        return;
    window->blit(flag);
    TARN_WINDOWED_APPLICATION::first_window_drawn = 1;
}

void WM_WINDOW_MANAGER::blit_window(WM_SCREEN_OBJECT* object, uint8_t flag)
{
    if (object != nullptr)
        blit_window(object->window, flag);
}

// ---- focus and per-window objects

void WM_WINDOW_MANAGER::set_window_as_focal_window(char index)
{
    if (index == -1)
        return;
    // The alerts window has a focus mark of its own, so an alert does not take the focus away from
    // the window in use. current_window follows in both cases.
    if (index == ALERTS_WINDOW)
        alerts_focus = ALERTS_WINDOW;
    else
        focal_window = index;
    current_window = index;
}

void WM_WINDOW_MANAGER::set_window_as_focal_window(void* handle)
{
    // Reset first, so a null handle, meaning no window of ours has the focus, leaves window 0 as
    // the focal one.
    focal_window = current_window = 0;
    if (handle == nullptr)
        return;
    set_window_as_focal_window(static_cast<char>(get_window_index(handle)));
}

// Tests only whether the index is valid and allowed in the current mode. No record is needed, so
// the focus can be set to a window that has yet to be added.
uint8_t WM_WINDOW_MANAGER::set_to_window(char index)
{
    if (index < 0 || index >= WINDOW_COUNT)
        return 0;
    if (index != MAIN_WINDOW && !can_create_child_window(index))
        return 0;
    set_window_as_focal_window(index);
    return 1;
}

uint8_t WM_WINDOW_MANAGER::is_object_on_focal_window(WM_SCREEN_OBJECT* object)
{
    if (object == nullptr)
        return 0;
    // Objects on the alerts window are compared with alerts_focus, since
    // set_window_as_focal_window does not put that index into focal_window.
    if (object->window == ALERTS_WINDOW)
        return alerts_focus == ALERTS_WINDOW;
    return object->window == focal_window;
}

uint8_t WM_WINDOW_MANAGER::has_mouse_wheel_focus(WM_SCREEN_OBJECT* object)
{
    return object != nullptr && is_object_on_focal_window(object) && get_mouse_wheel_focus(focal_window) == object;
}

// Writes a getter and a setter for one field of the record. With no record, or during shutdown,
// the getter answers the last argument and the setter drops the value silently.
#define WINDOW_FIELD(getter, setter, type, field, none)             \
    type WM_WINDOW_MANAGER::getter(char index)                      \
    {                                                               \
        WM_WINDOW_INFO* info = get_window_info(index);              \
        return info ? info->field : none;                           \
    }                                                               \
    void WM_WINDOW_MANAGER::setter(char index, type value)          \
    {                                                               \
        if (WM_WINDOW_INFO* info = get_window_info(index))          \
            info->field = value;                                    \
    }

// The two monitor flags answer 1 when there is no record, although a new record starts
// focal_object_monitored at 0; a caller that gets 1 cannot conclude that the window exists.
WINDOW_FIELD(get_focal_object, set_focal_object, WM_SCREEN_OBJECT*, focal_object, nullptr)
WINDOW_FIELD(get_focal_object_monitored, set_focal_object_monitored, uint8_t, focal_object_monitored, 1)
WINDOW_FIELD(get_right_mouse_object, set_right_mouse_object, WM_SCREEN_OBJECT*, right_mouse_object, nullptr)
WINDOW_FIELD(get_mouse_wheel_focus, set_mouse_wheel_focus, WM_SCREEN_OBJECT*, mouse_wheel_object, nullptr)
WINDOW_FIELD(get_monitor_modals, set_monitor_modals, uint8_t, monitor_modals, 1)
WINDOW_FIELD(get_active_menu, set_active_menu, WM_FLOATING_MENU*, active_menu, nullptr)
WINDOW_FIELD(get_active_dialog, set_active_dialog, WM_SCREEN_OBJECT*, active_dialog, nullptr)
#undef WINDOW_FIELD

PTRLLIST* WM_WINDOW_MANAGER::get_modal_screen_objects(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? &info->modal_objects : nullptr;
}

WM_REGION* WM_WINDOW_MANAGER::get_is_in_me_region(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? &info->is_in_me_region : nullptr;
}

WM_REGION* WM_WINDOW_MANAGER::get_update_region(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? &info->update_region : nullptr;
}

// ---- pending update regions

void WM_WINDOW_MANAGER::add_pending_update_region(char index, int16_t left, int16_t top, int16_t right,
                                                  int16_t bottom, int16_t margin)
{
    if (WM_WINDOW_INFO* info = get_window_info(index))
        info->add_pending_update_region(left, top, right, bottom, margin);
}

int32_t WM_WINDOW_MANAGER::get_number_of_pending_update_regions(char index)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    return info ? info->pending_count : 0;
}

WM_REGION* WM_WINDOW_MANAGER::get_pending_update_region(char index, char i)
{
    WM_WINDOW_INFO* info = get_window_info(index);
    // Only the first pending_count entries hold current rectangles; what lies beyond them in the
    // array is left over from earlier.
    if (info == nullptr || i < 0 || i >= info->pending_count)
        return nullptr;
    return &info->pending_update_regions[static_cast<int>(i)];
}

void WM_WINDOW_MANAGER::clear_pending_update_regions(char index)
{
    // Resetting the count is enough: the old rectangles stay in the array but can no longer be
    // reached through get_pending_update_region.
    if (WM_WINDOW_INFO* info = get_window_info(index))
        info->pending_count = 0;
}

// ---- display

uint8_t WM_WINDOW_MANAGER::is_display_mode_supported(char mode) const
{
    // Only the windowed modes depend on the size of the desktop. A desktop of 1024 x 768 with a
    // minimum of 1280 x 720 fails on width; a dimension of 0 or less counts as unknown and is not
    // held against the mode.
    if (mode != WINDOWED_ONLY && mode != WINDOWED)
        return 1;
    const OPEN_GRAPHICS_SIZES original = platform_get_original_desktop_dimensions();
    const OPEN_GRAPHICS_SIZES minimum = min_window_size();
    if (original.width > 0 && original.width < minimum.width)
        return 0;
    if (original.height > 0 && original.height < minimum.height)
        return 0;
    return 1;
}

uint8_t WM_WINDOW_MANAGER::set_display_mode(char mode, char display_setting)
{
    const uint8_t old = display_mode;
    // A redraw is needed only on entering or leaving full screen. Changing between WINDOWED and
    // WINDOWED_ONLY merely closes the child windows where required, and the method returns 1
    // before drawing.
    const bool redraw = old == FULL_SCREEN || ((old == WINDOWED_ONLY || old == WINDOWED) && mode == FULL_SCREEN);
    // The new mode has to be in place before draw_window runs, which chooses full screen by it.
    // full_screen_active still describes the old mode until the draw is done.
    display_mode = static_cast<uint8_t>(mode);
    full_screen_active = old == FULL_SCREEN;
    if (mode == WINDOWED_ONLY || mode == FULL_SCREEN)
        close_child_windows();
    if (old == FULL_SCREEN)
    {
        WINDOWED_APPLICATION_FRAMEWORK::update_initial_min_window_dimensions();
        // Replaces the size left from full screen, so that the main window comes back at its
        // initial minimum size.
        if (WM_WINDOW* main = get_main_window())
            main->size = WINDOWED_APPLICATION_FRAMEWORK::initial_min_window_dimensions;
    }
    if (!redraw)
        return 1;
    if (auto* setting = static_cast<DISPLAY_SETTINGS*>(supported_display_settings[display_setting]))
    {
        display_setting_index = display_setting;
        WINDOWED_APPLICATION_FRAMEWORK::set_min_window_size(
            OPEN_GRAPHICS_SIZES{static_cast<int16_t>(setting->width), static_cast<int16_t>(setting->height)});
    }
    uint8_t no_window = 0, display_changed = 0;
    draw_window(MAIN_WINDOW, 0, no_window, display_changed);
    // Read after the draw, because draw_window sets display_mode to FULL_SCREEN when it had to
    // fall back on it.
    full_screen_active = display_mode == FULL_SCREEN;
    return no_window;
}

uint8_t WM_WINDOW_MANAGER::set_to_use_alternate_display_setting(int32_t display_setting)
{
    if (shutting_down)
        return 0;
    auto* setting = static_cast<DISPLAY_SETTINGS*>(supported_display_settings[display_setting]);
    // An unknown setting and the one already in use both answer 1 and change nothing. After a real
    // change the answer is draw_window's no_window, which is 0 when the main window was there to
    // draw.
    if (setting == nullptr || display_setting == display_setting_index)
        return 1;
    display_setting_index = static_cast<int8_t>(display_setting);
    const OPEN_GRAPHICS_SIZES size{static_cast<int16_t>(setting->width), static_cast<int16_t>(setting->height)};
    // Comes before the draw because draw_window takes the full-screen resolution from this
    // minimum. The application hears of the new size before the redraw too, and the blit then
    // presents the result.
    WINDOWED_APPLICATION_FRAMEWORK::set_min_window_size(size);
    if (TARN_WINDOWED_APPLICATION* app = TARN_WINDOWED_APPLICATION::get_instance())
        app->handle_window_resized(get_window_handle(MAIN_WINDOW), size);
    uint8_t no_window = 0, display_changed = 0;
    draw_window(MAIN_WINDOW, 0, no_window, display_changed);
    blit_window(MAIN_WINDOW, 0);
    return no_window;
}

// ---- the polling pass

WM_MESG WM_WINDOW_MANAGER::monitor(uint8_t flag)
{
    if (shutting_down)
        return 0;
    // Starts from 0 on each pass, so that an icon chosen in the last pass does not linger.
    mouse_icon = 0;
    const int32_t modal = get_modal_window_index();
    bool refused = false;
    WM_MESG result = 0;
    for (int i = 0; i < WINDOW_COUNT; ++i)
    {
        // While a window shows a modal object, only that window is polled. The index is found
        // once, before the loop, so a modal opened during the pass takes effect on the next one.
        if (modal != -1 && i != modal)
            continue;
        const char index = static_cast<char>(i);
        WM_WINDOW_INFO* info = get_window_info(index);
        if (info == nullptr || info->page_manager == nullptr)
            continue;
        TARN_3D::RENDER_MANAGER_BASE* r = renderer();
        // A window whose back buffer cannot be locked is skipped for this pass, without an unlock.
        // The mouse icon is then left alone at the end, since not every window had its say.
        if (r && !r->lock_backbuffer(i, 1, 0))
        {
            refused = true;
            continue;
        }
        const WM_MESG answer = info->page_manager->monitor(flag);
        // The pass may have closed windows: look the record up again.
        info = get_window_info(index);
        // Only the main window's answer goes back to the caller. If a modal elsewhere or a refused
        // lock kept the main window from being polled, the result stays 0.
        if (index == MAIN_WINDOW)
            result = answer;
        else if (info && answer == WM_MESG_CLOSE_WINDOW)
            info->close_window();
        else if (info && answer == 0 && info->window->slide_pending && has_target(*info->window))
        {
            uint8_t no_window = 0, display_changed = 0;
            // The window is opened first, then polled a second time with its platform window in
            // place, and only then slid into view. The record is looked up again in between
            // because drawing may have changed it.
            draw_window(index, 0, no_window, display_changed);
            info = get_window_info(index);
            if (info && info->page_manager)
                info->page_manager->monitor(flag);
            move_window_to_target_positions(index, 0);
        }
        if (r)
            r->unlock_backbuffer(i);
    }
    if (!refused)
        change_mouse_icon(static_cast<char>(mouse_icon));
    return result;
}

// ---- settings keys

namespace
{
    bool read_number(CONFIG_FILE& file, const char* id, uint32_t& number)
    {
        return file.read(file.folder, id, number, 0);
    }
}

void WM_WINDOW_MANAGER::read_display_keys()
{
    CONFIG_FILE& file = *settings_file;
    uint32_t number = 0;
    // The assignment runs first and yields number itself, so the read starts from the present
    // value and can write its result back through the reference. The same form serves the three
    // keys below.
    if (read_number(file, "DISPLAY_MODE", number = display_mode))
        display_mode = static_cast<uint8_t>(number);
    if (read_number(file, "DESKTOP_ALERTS", number = desktop_alerts))
        desktop_alerts = static_cast<uint8_t>(number);
    if (read_number(file, "MINIMIZE_TO_TRAY", number = minimise_to_tray))
        minimise_to_tray = static_cast<uint8_t>(number);
    if (read_number(file, "WINDOW_NOTIFICATION_COUNT", number = static_cast<uint32_t>(notification_count)))
        notification_count = static_cast<int8_t>(number);

    uint32_t depth = 0, rate = 0, width = 0, height = 0;
    bool found = read_number(file, "SCREEN_COLOUR_DEPTH", depth);
    // The read stands to the left of && so that it runs even when an earlier key was missing; the
    // other way round, the first miss would skip the remaining reads.
    found = read_number(file, "SCREEN_REFRESH_RATE", rate) && found;
    found = read_number(file, "SCREEN_WIDTH", width) && found;
    found = read_number(file, "SCREEN_HEIGHT", height) && found;
    // All four values are needed to identify a display setting, and they matter only in full
    // screen. display_mode has to have been read above for this test to hold.
    if (!found || display_mode != FULL_SCREEN)
        return;
    for (int32_t i = 0; i < supported_display_settings.count; ++i)
    {
        const auto* setting = static_cast<DISPLAY_SETTINGS*>(supported_display_settings[i]);
        // Only an exact match on all four values is taken. If the screen no longer offers the
        // saved setting, display_setting_index and the minimum size stay as they are.
        if (setting->colour_depth == depth && setting->refresh_rate == rate && setting->width == width &&
            setting->height == height)
        {
            display_setting_index = static_cast<int8_t>(i);
            WINDOWED_APPLICATION_FRAMEWORK::set_min_window_size(
                OPEN_GRAPHICS_SIZES{static_cast<int16_t>(width), static_cast<int16_t>(height)});
            return;
        }
    }
}

void WM_WINDOW_MANAGER::save_all_data_to_config_file()
{
    if (settings_file == nullptr)
        return;
    CONFIG_FILE& file = *settings_file;
    file.write(file.folder, "DISPLAY_MODE", display_mode, 0);
    file.write(file.folder, "DESKTOP_ALERTS", desktop_alerts, 0);
    file.write(file.folder, "MINIMIZE_TO_TRAY", minimise_to_tray, 0);
    file.write(file.folder, "WINDOW_NOTIFICATION_COUNT", static_cast<uint32_t>(notification_count), 0);
    const auto* in_use = static_cast<DISPLAY_SETTINGS*>(supported_display_settings[display_setting_index]);
    // Falls back on the default setting when the index points to no entry, so the four screen keys
    // are always written together, as read_display_keys requires.
    const DISPLAY_SETTINGS screen = in_use ? *in_use : WINDOWED_APPLICATION_FRAMEWORK::default_display_settings;
    file.write(file.folder, "SCREEN_COLOUR_DEPTH", screen.colour_depth, 0);
    file.write(file.folder, "SCREEN_REFRESH_RATE", screen.refresh_rate, 0);
    file.write(file.folder, "SCREEN_WIDTH", screen.width, 0);
    file.write(file.folder, "SCREEN_HEIGHT", screen.height, 0);
    for (int i = 0; i < WINDOW_COUNT; ++i)
    {
        const char index = static_cast<char>(i);
        // Windows without a record are skipped, so this call writes no keys for them; that is why
        // close_window saves before it frees the slot.
        WM_WINDOW* window = is_window_data_saveable(index) ? get_window(index) : nullptr;
        if (window == nullptr)
            continue;
        char id[CONFIG_FILE::ID_SIZE];
        const auto put = [&](const char* format, int32_t value) {
            // The cast matches the %ld in the formats; for window 2 the first key is
            // WINDOW_HEIGHT_2. These formats must stay the same as those in
            // load_window_dimensions_from_config.
            std::snprintf(id, sizeof id, format, static_cast<long>(i));
            file.write(file.folder, id, static_cast<uint32_t>(value), 0);
        };
        put("WINDOW_HEIGHT_%ld", window->size.height);
        put("WINDOW_WIDTH_%ld", window->size.width);
        put("WINDOW_X1_%ld", window->position.x);
        put("WINDOW_Y1_%ld", window->position.y);
        put("WINDOW_MODE_%ld", window->extended ? 1 : 0);
    }
}

// Answers 1 only if both height and width were found. Position and mode are optional: where their
// keys are missing, x, y and extended keep the values the caller passed in.
uint8_t WM_WINDOW_MANAGER::load_window_dimensions_from_config(char index, OPEN_GRAPHICS_SIZES& size, int16_t& x,
                                                              int16_t& y, uint8_t& extended)
{
    if (settings_file == nullptr)
        return 0;
    CONFIG_FILE& file = *settings_file;
    char id[CONFIG_FILE::ID_SIZE];
    const auto get = [&](const char* format, uint32_t& value) {
        std::snprintf(id, sizeof id, format, static_cast<long>(index));
        return read_number(file, id, value);
    };
    uint32_t height = static_cast<uint32_t>(size.height), width = static_cast<uint32_t>(size.width);
    if (!get("WINDOW_HEIGHT_%ld", height))
        return 0;
    size.height = static_cast<int16_t>(height);
    if (!get("WINDOW_WIDTH_%ld", width))
        return 0;
    size.width = static_cast<int16_t>(width);
    uint32_t value = static_cast<uint32_t>(x);
    // Negative values survive the unsigned storage: -1 is saved as 4294967295 and narrows back to
    // -1 here, so a window without a position is still without one after loading.
    if (get("WINDOW_X1_%ld", value))
        x = static_cast<int16_t>(value);
    value = static_cast<uint32_t>(y);
    if (get("WINDOW_Y1_%ld", value))
        y = static_cast<int16_t>(value);
    value = extended;
    if (get("WINDOW_MODE_%ld", value))
        extended = value ? 1 : 0;
    return 1;
}
