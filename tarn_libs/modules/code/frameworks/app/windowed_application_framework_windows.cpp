// The windowed framework's life and its window operations: the platform's
// window events forwarded to the window manager, and the paint that brings
// a window's background and back buffer to its size.
#include "tarn_libs/modules/code/frameworks/base/windowed_application_framework.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform_windows.h"

namespace
{
    // The answer to a size question without a window: 65535 x 65535 as
    // the platform reads the two 16-bit fields.
    constexpr OPEN_GRAPHICS_SIZES NO_SIZE{-1, -1};

    // May be null, so callers test the result, unless an index from index_of has already shown
    // that a manager exists.
    WM_WINDOW_MANAGER* window_manager()
    {
        return WM_WINDOW_MANAGER::get_instance();
    }

    // The manager's index of the handle's window, or -1. The manager
    // answers a slot that is still opening (no handle yet) for a handle it
    // does not know, so that events during an open reach that window; a
    // slot that holds another handle is not this window.
    int index_of(void* handle)
    {
        // The null handle is turned away here because a slot that is still opening has a null
        // handle too and would seem to match it.
        WM_WINDOW_MANAGER* manager = window_manager();
        if (!handle || !manager)
            return -1;
        const int index = manager->get_window_index(handle);
        const WM_WINDOW* window = manager->get_window(static_cast<char>(index));
        // For example, with handle B asked for: a slot holding B or no handle yet gives its index,
        // while a slot holding A gives -1. Without this test an event for an unknown handle could
        // act on another window.
        if (!window || (window->handle && window->handle != handle))
            return -1;
        return index;
    }

    WM_WINDOW* window_of(void* handle)
    {
        const int index = index_of(handle);
        // The manager is not tested again: index_of gives an index of 0 or more only after it has
        // found both the manager and the window.
        return index < 0 ? nullptr : window_manager()->get_window(static_cast<char>(index));
    }
}

// The size argument is unnamed and has no effect: both minimum sizes below are fixed at 1024 x
// 758, whatever the caller passes.
WINDOWED_APPLICATION_FRAMEWORK::WINDOWED_APPLICATION_FRAMEWORK(char depth, OPEN_GRAPHICS_SIZES)
    : bit_depth(depth)
{
    WM_WINDOW_MANAGER::create();
    // A construction that finds constructed_before set leaves initial_min_window_dimensions as it
    // stands, while min_window_size is assigned each time.
    if (!constructed_before)
    {
        initial_min_window_dimensions = {1024, 758};
        constructed_before = true;
    }
    min_window_size = {1024, 758};
    gui_skin = new GUI_SKIN;
    // Set last, when the window manager and the skin have been made.
    running = this;
}

WINDOWED_APPLICATION_FRAMEWORK::~WINDOWED_APPLICATION_FRAMEWORK()
{
    // A framework constructed after this one has put itself in running, and that pointer must
    // survive this destructor.
    if (running == this)
        running = nullptr;
    // The reverse of the constructor's order: the skin goes first, then the window manager.
    delete_global_gui_skin();
    WM_WINDOW_MANAGER::destroy();
}

void WINDOWED_APPLICATION_FRAMEWORK::create_global_gui_skin()
{
    // The old pointer is overwritten, not deleted. The constructor already makes a skin, so call
    // delete_global_gui_skin before this.
    gui_skin = new GUI_SKIN;
}

void WINDOWED_APPLICATION_FRAMEWORK::delete_global_gui_skin()
{
    delete gui_skin;
    // Null makes a second delete harmless and makes abort_window_redraw answer true until a new
    // skin is made.
    gui_skin = nullptr;
}

// True means do not paint yet: there is no skin, or it has not finished loading.
// handle_paint_window then returns with window_painted still 0, so a later paint event tries
// again.
bool WINDOWED_APPLICATION_FRAMEWORK::abort_window_redraw()
{
    return !gui_skin || !gui_skin->loaded;
}

// ---- window events

void WINDOWED_APPLICATION_FRAMEWORK::handle_window_restored(void* handle)
{
    if (WM_WINDOW* window = window_of(handle))
        if (window->state == WM_WINDOW::HIDDEN || window->state == WM_WINDOW::MINIMISED)
            window->state = WM_WINDOW::SHOWN;
}

void WINDOWED_APPLICATION_FRAMEWORK::handle_window_minimised(void* handle)
{
    WM_WINDOW* window = window_of(handle);
    if (!window)
        return;
    if (window_manager()->minimise_to_tray)
        window->hide();
    else
        window->minimise();
}

void WINDOWED_APPLICATION_FRAMEWORK::handle_window_resized(void* handle, OPEN_GRAPHICS_SIZES size)
{
    // Opening a window reports its size before anything is drawn; only a
    // later change is the user's.
    if (!first_window_drawn)
        return;
    WM_WINDOW* window = window_of(handle);
    // A repeated report of the same size stops here, so it does not clear window_painted and cause
    // another rebuild.
    if (!window || (window->size.width == size.width && window->size.height == size.height))
        return;
    window->size = size;
    // Only the size is recorded here. Clearing the flag lets the next handle_paint_window past its
    // first test, and that call resizes the images and lays out the pages.
    window_painted = 0;
}

void WINDOWED_APPLICATION_FRAMEWORK::handle_desktop_size_changed(OPEN_GRAPHICS_SIZES size)
{
    // Only window 0 is given the new size; min_window_size, which is_display_mode_suitable tests
    // against, stays unchanged.
    if (WM_WINDOW_MANAGER* manager = window_manager())
        manager->set_min_dimensions(0, size);
}

OPEN_GRAPHICS_SIZES WINDOWED_APPLICATION_FRAMEWORK::get_window_minimum_size(void* handle)
{
    const int index = index_of(handle);
    return index < 0 ? NO_SIZE : window_manager()->get_min_dimensions(static_cast<char>(index));
}

OPEN_GRAPHICS_SIZES WINDOWED_APPLICATION_FRAMEWORK::get_window_maximum_size(void* handle)
{
    const int index = index_of(handle);
    return index < 0 ? NO_SIZE : window_manager()->get_max_dimensions(static_cast<char>(index));
}

// Brings the window's background, back buffer and page areas to the size stored by
// handle_window_resized. Work is done only while window_painted is 0, and each early return but
// the one for a matching background leaves it at 0, so the next paint event tries again. A nonzero
// immediate skips the skin test and blits the window instead of filling the back buffer.
void WINDOWED_APPLICATION_FRAMEWORK::handle_paint_window(void* handle, uint8_t immediate)
{
    if (window_painted || !handle)
        return;
    if (!immediate && abort_window_redraw())
        return;
    const int index = index_of(handle);
    if (index < 0)
        return;
    WM_WINDOW_MANAGER* manager = window_manager();
    const char window_index = static_cast<char>(index);
    WM_PAGE_MANAGER* pages = manager->get_page_manager(window_index);
    WM_WINDOW* window = manager->get_window(window_index);
    if (!pages || !window)
        return;
    const int16_t width = window->size.width;
    const int16_t height = window->size.height;
    // A window whose size is not known yet has nothing to be brought to.
    if (width < 1 || height < 1)
        return;
    IMAGE* background = pages->get_background(1);
    if (!background)
        return;
    // The background's size stands for the whole layout: if it already matches, the back buffer
    // and the areas are not touched either.
    if (background->width == width && background->height == height)
    {
        window_painted = 1;
        return;
    }

    // The background must be resized before the copy below, which takes its extent from it. For a
    // window grown from 1024 x 758 to 1200 x 800, the copy then covers 1200 x 800.
    background->resize(width, height, 0);
    if (immediate)
        window->blit(0);
    else if (IMAGE* back_buffer = manager->get_back_buffer(window_index))
    {
        // Held from the re-creation of the buffer to its new active area, so that a renderer which
        // honours the lock does not meet a half-prepared buffer.
        lock_backbuffer(index, 1, 1);
        create_back_buffer(back_buffer, width, height);
        back_buffer->copy(background, 0, 0, 0, 0, background->width, background->height, IMAGE_COPY_TYPE_OVERWRITE,
                          255);
        // The second corner is the last pixel, not the size: a 1200 x 800 buffer gets 0, 0 to
        // 1199, 799, its whole surface.
        back_buffer->set_active_area(0, 0, static_cast<int16_t>(back_buffer->width - 1),
                                     static_cast<int16_t>(back_buffer->height - 1));
        unlock_backbuffer(index);
    }

    pages->handle_resize(width, height);
    initialize_areas(1, window_index);
    // Runs after initialize_areas and reads area_count on each pass, so it goes by the count as it
    // stands after that call.
    for (int32_t area = 0; area < pages->area_count; ++area)
        pages->refresh_page_next_monitor(area);
    window_painted = 1;
}

// ---- back buffers and focus

void WINDOWED_APPLICATION_FRAMEWORK::lock_backbuffer(int window_index, int wait, uint8_t flag)
{
    // With no render manager there is nothing to lock and the call does nothing. The renderer's
    // answer is not passed on; RENDER_MANAGER_BASE grants each request. The wait argument arrives
    // there as the thread id.
    if (TARN_3D::RENDER_MANAGER_BASE* renderer = TARN_3D::RENDER_MANAGER_BASE::get())
        renderer->lock_backbuffer(window_index, wait, flag);
}

void WINDOWED_APPLICATION_FRAMEWORK::unlock_backbuffer(int window_index)
{
    if (TARN_3D::RENDER_MANAGER_BASE* renderer = TARN_3D::RENDER_MANAGER_BASE::get())
        renderer->unlock_backbuffer(window_index);
}

void WINDOWED_APPLICATION_FRAMEWORK::set_focal_window(void* handle)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    if (handle && manager)
        manager->set_window_as_focal_window(handle);
}

void* WINDOWED_APPLICATION_FRAMEWORK::get_focal_window()
{
    WM_WINDOW_MANAGER* manager = window_manager();
    // A negative focal_window means that no window has the focus; it must not be used as an index.
    if (!manager || manager->focal_window < 0)
        return nullptr;
    return manager->get_window_handle(manager->focal_window);
}

IMAGE* WINDOWED_APPLICATION_FRAMEWORK::get_window_backbuffer(void* handle)
{
    const int index = index_of(handle);
    return index < 0 ? nullptr : window_manager()->get_back_buffer(static_cast<char>(index));
}

void* WINDOWED_APPLICATION_FRAMEWORK::get_data_for_back_buffer(IMAGE* image)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    if (!image || !manager)
        return nullptr;
    // As with handles, an unknown image is answered with an opening slot.
    const char index = static_cast<char>(manager->get_window_index(image));
    return manager->get_back_buffer(index) == image ? manager->get_back_buffer_data(index) : nullptr;
}

void WINDOWED_APPLICATION_FRAMEWORK::set_data_for_back_buffer(IMAGE* image, void* data)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    if (!image || !manager)
        return;
    const char index = static_cast<char>(manager->get_window_index(image));
    // If the image is unknown, the slot found holds a different back buffer, and the data is
    // dropped instead of being attached to that window.
    if (manager->get_back_buffer(index) == image)
        manager->set_back_buffer_data(index, data);
}

IMAGE* WINDOWED_APPLICATION_FRAMEWORK::get_backbuffer_from_index(char window_index)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    return manager ? manager->get_back_buffer(window_index) : nullptr;
}

// ---- windows

void WINDOWED_APPLICATION_FRAMEWORK::handle_window_closed(void* handle)
{
    // Going through index_of keeps a late close event, for a handle the manager no longer knows,
    // from closing a window that holds another handle.
    const int index = index_of(handle);
    if (index < 0)
        return;
    if (index == WM_WINDOW_MANAGER::ALERTS_WINDOW)
        window_manager()->remove_window(static_cast<char>(index));
    else
        window_manager()->close_window(static_cast<char>(index));
}

int WINDOWED_APPLICATION_FRAMEWORK::get_window_index(void* handle)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    // The manager's raw answer, without index_of's check: an unknown handle can give the slot of
    // an opening window, and a missing manager gives 0. A result of 0 therefore does not prove
    // that window 0 has this handle.
    return manager ? manager->get_window_index(handle) : 0;
}

bool WINDOWED_APPLICATION_FRAMEWORK::get_is_full_screen()
{
    WM_WINDOW_MANAGER* manager = window_manager();
    return manager && manager->full_screen_active;
}

void WINDOWED_APPLICATION_FRAMEWORK::set_is_full_screen(bool full_screen)
{
    // Only records the mode in the manager's flag; no window or display is changed here.
    if (WM_WINDOW_MANAGER* manager = window_manager())
        manager->full_screen_active = full_screen ? 1 : 0;
}

void WINDOWED_APPLICATION_FRAMEWORK::handle_window_moved(void* handle, int16_t x, int16_t y)
{
    if (WM_WINDOW* window = window_of(handle))
        if (window->state != WM_WINDOW::HIDDEN && window->state != WM_WINDOW::MINIMISED)
            window->set_coordinates(x, y);
}

bool WINDOWED_APPLICATION_FRAMEWORK::is_floating_window(char window_index)
{
    return window_index == WM_WINDOW_MANAGER::ALERTS_WINDOW || window_index == WM_WINDOW_MANAGER::BORDERLESS_WINDOW;
}

bool WINDOWED_APPLICATION_FRAMEWORK::is_handle_to_floating_window(void* handle)
{
    // Narrower than is_floating_window: the handle of the borderless window gives false here.
    return index_of(handle) == WM_WINDOW_MANAGER::ALERTS_WINDOW;
}

// True means that the mode is usable and not yet in supported_display_settings. For example, 32
// bits at 1024 x 758 passes the minimum and gives true, but false once an entry with the same
// refresh rate and size is listed.
bool WINDOWED_APPLICATION_FRAMEWORK::is_display_mode_suitable(int16_t refresh_rate, int16_t bits, int16_t width,
                                                              int16_t height)
{
    WM_WINDOW_MANAGER* manager = window_manager();
    if (!manager || bits != 32 || width < min_window_size.width || height < min_window_size.height)
        return false;
    const PTRARRAY& listed = manager->supported_display_settings;
    for (int32_t i = 0; i < listed.count; ++i)
    {
        const auto* setting = static_cast<const DISPLAY_SETTINGS*>(listed[i]);
        // The casts compare the signed arguments as unsigned 16-bit values, so a refresh rate
        // passed as -1 matches a stored 65535.
        if (setting && setting->refresh_rate == static_cast<uint16_t>(refresh_rate) && setting->colour_depth == 32 &&
            setting->width == static_cast<uint16_t>(width) && setting->height == static_cast<uint16_t>(height))
            return false;
    }
    return true;
}

DISPLAY_SETTINGS WINDOWED_APPLICATION_FRAMEWORK::get_display_settings()
{
    WM_WINDOW_MANAGER* manager = window_manager();
    // A negative index means that no listed mode is chosen. That, a missing manager and an empty
    // list entry all lead to the default; the caller gets a copy in each case.
    if (manager && manager->display_setting_index >= 0)
        if (const auto* setting =
                static_cast<const DISPLAY_SETTINGS*>(manager->supported_display_settings[manager->display_setting_index]))
            return *setting;
    return default_display_settings;
}
