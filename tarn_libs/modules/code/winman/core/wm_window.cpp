// Windows and their records: opening, moving, showing and hiding platform
// windows, and collecting the dirty rectangles of a window.
#include "tarn_libs/modules/code/winman/core/wm_window.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform_windows.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The whole window of a record as a region. A size not known yet falls
    // back to the minimum, then to the largest image: a region too large is
    // clipped by the redraw, one with negative edges would be merged away
    // by the next small one and nothing would be drawn.
    WM_REGION whole_window(const WM_WINDOW& window)
    {
        // Width and height fall back separately: with no width yet and a minimum width of 640, the
        // width is 640, whatever the height does.
        const OPEN_GRAPHICS_SIZES minimum = window.get_min_dimensions();
        const int16_t width = window.size.width > 0     ? window.size.width
                              : minimum.width > 0       ? minimum.width
                                                        : static_cast<int16_t>(IMAGE::MAX_WIDTH);
        const int16_t height = window.size.height > 0   ? window.size.height
                               : minimum.height > 0     ? minimum.height
                                                        : static_cast<int16_t>(IMAGE::MAX_HEIGHT);
        // Edges are inclusive, hence the minus one: a window of 800 by 600 gives 0, 0, 799, 599.
        return WM_REGION{0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1)};
    }
}

// ---- WM_WINDOW

WM_WINDOW::WM_WINDOW(char index, OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES extended_minimum,
                     OPEN_GRAPHICS_SIZES maximum, uint8_t extended_flag)
    : maximum_size(maximum), minimum_size(minimum), extended_minimum_size(extended_minimum),
      extended(extended_flag), window_index(index)
{
}

// Closes the platform window if it is still open. After an earlier close() the handle is null and
// this does nothing.
WM_WINDOW::~WM_WINDOW()
{
    close();
}

void* WM_WINDOW::open(OPEN_GRAPHICS_SETTINGS& settings)
{
    state = SHOWN;
    // The platform writes a size even when it fails; keep ours then.
    int16_t width = size.width, height = size.height;
    // The call gets local copies of the size, so the record changes only once the result is known
    // to be good.
    void* opened = open_graphics(handle, settings, width, height);
    if (opened != nullptr)
    {
        // On a null result this is skipped: handle and size stay as they were, and the caller
        // learns of the failure from the return value.
        handle = opened;
        size = OPEN_GRAPHICS_SIZES{width, height};
    }
    return opened;
}

void* WM_WINDOW::open(const char* text, OPEN_GRAPHICS_SIZES wanted, uint8_t full_screen)
{
    OPEN_GRAPHICS_SETTINGS settings;
    settings.title = text;
    settings.width = wanted.width;
    settings.height = wanted.height;
    settings.full_screen = full_screen;
    settings.hidden = 0;
    settings.is_main_window = 0;
    settings.window_index = -1;
    // The minimum follows the extended flag as it stands now, so set_extended must come before
    // opening to have its minimum used here.
    settings.minimum = get_min_dimensions();
    settings.maximum = maximum_size;
    return open(settings);
}

void WM_WINDOW::close()
{
    if (handle != nullptr)
    {
        close_window(handle);
        // Clearing the handle makes a second close() harmless, which the destructor relies on.
        handle = nullptr;
    }
}

void WM_WINDOW::show()
{
    // The recorded state decides whether the platform is called, so repeated calls cost nothing. A
    // minimised window does not count as shown and goes through to the platform.
    if (state == SHOWN)
        return;
    show_window(handle);
    state = SHOWN;
}

void WM_WINDOW::hide()
{
    if (state == HIDDEN)
        return;
    hide_window(handle);
    state = HIDDEN;
}

void WM_WINDOW::minimise()
{
    // Only records the state, with no platform call. A later show() or hide() then sees a
    // different state and acts.
    state = MINIMISED;
}

void WM_WINDOW::move(int16_t x, int16_t y)
{
    // The platform call takes position and size together, so the recorded size is sent again to
    // leave it unchanged.
    move_window(handle, x, y, size.width, size.height);
    position = WM_POINT{x, y};
}

void WM_WINDOW::set_coordinates(int16_t x, int16_t y)
{
    // Records a position without moving the platform window, unlike move().
    position = WM_POINT{x, y};
}

void WM_WINDOW::set_target_positions(int16_t x, int16_t y)
{
    target_position = WM_POINT{x, y};
}

void WM_WINDOW::set_title(const char* text)
{
    if (text == nullptr)
        text = "";
    // Bounded to leave room for the terminator: a longer title is cut to TITLE_SIZE - 1 bytes. A
    // null title is stored as an empty one.
    const size_t length = strnlen(text, TITLE_SIZE - 1);
    std::memcpy(title, text, length);
    title[length] = '\0';
    // An open window shows the change at once; a closed one takes the
    // stored title when it opens.
    if (handle)
        set_window_title(handle, title);
}

OPEN_GRAPHICS_SIZES WM_WINDOW::get_min_dimensions() const
{
    return extended ? extended_minimum_size : minimum_size;
}

void WM_WINDOW::set_min_dimensions(OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES extended_minimum)
{
    minimum_size = minimum;
    extended_minimum_size = extended_minimum;
    // An extended dimension of -1 means "same as the normal minimum", each on its own: 800 by 600
    // with an extended -1 by 700 gives 800 by 700. The current size is not adjusted here.
    if (extended_minimum_size.width == -1)
        extended_minimum_size.width = minimum.width;
    if (extended_minimum_size.height == -1)
        extended_minimum_size.height = minimum.height;
}

void WM_WINDOW::set_max_dimensions(OPEN_GRAPHICS_SIZES maximum)
{
    maximum_size = maximum;
}

void WM_WINDOW::set_extended(uint8_t on)
{
    extended = on;
    const OPEN_GRAPHICS_SIZES minimum = get_min_dimensions();
    // One dimension below the minimum replaces both: 1000 by 500 against a minimum of 800 by 600
    // becomes 800 by 600. Only the record changes; no platform resize is made here.
    if (size.width < minimum.width || size.height < minimum.height)
        size = minimum;
}

void WM_WINDOW::notify(char count)
{
    if (count != 0)
        notify_window(handle, count);
}

void WM_WINDOW::blit(uint8_t flag)
{
    if (TARN_3D::RENDER_MANAGER_BASE* renderer = TARN_3D::RENDER_MANAGER_BASE::get())
        renderer->render_window(*this, flag != 0);
}

IMAGE* WM_WINDOW::get_back_buffer() const
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    return manager ? manager->get_back_buffer(window_index) : nullptr;
}

// ---- WM_WINDOW_INFO

WM_WINDOW_INFO::WM_WINDOW_INFO(char window_index, int16_t areas, OPEN_GRAPHICS_SIZES size,
                               OPEN_GRAPHICS_SIZES minimum, OPEN_GRAPHICS_SIZES extended_minimum,
                               OPEN_GRAPHICS_SIZES maximum, uint8_t extended)
{
    window = new WM_WINDOW(window_index, minimum, extended_minimum, maximum, extended);
    // The wanted size is recorded although no platform window is open yet, so whole_window can
    // already use it.
    window->size = size;
    create_back_buffer();
    create_page_manager(window_index, areas);
}

WM_WINDOW_INFO::~WM_WINDOW_INFO()
{
    // Must run before the record is deleted, because close_window works through window.
    close_window();
    delete window;
    window = nullptr;
    modal_objects.clear();
}

void WM_WINDOW_INFO::close_window()
{
    // Fetched once, so the pause and the resume go to the same renderer. The render thread stays
    // paused until the buffer and pages are gone.
    TARN_3D::RENDER_MANAGER_BASE* renderer = TARN_3D::RENDER_MANAGER_BASE::get();
    if (renderer)
        renderer->pause_render_thread();
    // The platform releases the back buffer's surface through the window
    // manager while it closes the window, so the buffer goes after it.
    window->close();
    delete_page_manager();
    delete_back_buffer();
    reset_interaction_state();
    if (renderer)
        renderer->resume_render_thread();
}

void WM_WINDOW_INFO::setup_window_data(char window_index, int16_t areas)
{
    create_back_buffer();
    create_page_manager(window_index, areas);
}

void WM_WINDOW_INFO::create_page_manager(char window_index, int16_t areas)
{
    // Deleting the old manager first lets this be called again without a leak. The reset below
    // then drops pointers and regions left from the old pages.
    delete_page_manager();
    page_manager = new WM_PAGE_MANAGER(areas, 512, window_index);
    reset_interaction_state();
}

void WM_WINDOW_INFO::create_back_buffer()
{
    delete_back_buffer();
    back_buffer = new IMAGE();
    back_buffer->setup(-1, -1);
}

void WM_WINDOW_INFO::hide_window()
{
    window->hide();
    // The pages go with the hidden window, while the back buffer stays. show_window does not bring
    // them back; create_page_manager or setup_window_data must.
    delete_page_manager();
}

void WM_WINDOW_INFO::show_window()
{
    window->show();
}

void WM_WINDOW_INFO::clear_object_data()
{
    reset_interaction_state();
}

void WM_WINDOW_INFO::add_pending_update_region(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                               int16_t margin)
{
    // While update_region has a left edge of 0 or more, new regions are dropped.
    if (update_region.left >= 0)
        return;
    for (;;)
    {
        // Nothing to add when one pending region already covers the rectangle. This is tested
        // again after each merge, since the grown rectangle may now lie inside another region; the
        // one merged into it is then covered too.
        for (int i = 0; i < pending_count; ++i)
        {
            const WM_REGION& r = pending_update_regions[i];
            if (r.left <= left && r.top <= top && r.right >= right && r.bottom >= bottom)
                return;
        }
        int merged = -1;
        for (int i = 0; i < pending_count; ++i)
        {
            const WM_REGION& r = pending_update_regions[i];
            // The margin joins near neighbours as well as overlapping ones. With the same rows, a
            // region ending at column 10 and a new one starting at 14 merge for a margin of 4, but
            // not for 3.
            if (r.right >= left - margin && r.bottom >= top - margin && r.left <= right + margin &&
                r.top <= bottom + margin)
            {
                merged = i;
                break;
            }
        }
        if (merged < 0)
            break;
        const WM_REGION r = pending_update_regions[merged];
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        // The last entry fills the gap, so the order of regions is not kept. Each merge removes
        // one entry, so the loop ends.
        pending_update_regions[merged] = pending_update_regions[pending_count - 1];
        --pending_count;
    }
    if (pending_count < MAX_PENDING_REGIONS)
    {
        pending_update_regions[pending_count++] = WM_REGION{top, left, right, bottom};
        return;
    }
    // With the list full and nothing to merge, one region for the whole window replaces all the
    // others, at the price of a larger redraw.
    pending_update_regions[0] = whole_window(*window);
    pending_count = 1;
}

void WM_WINDOW_INFO::reset_interaction_state()
{
    pending_count = 0;
    monitor_modals = 1;
    focal_object_monitored = 0;
    is_in_me_region = WM_REGION{};
    update_region = WM_REGION{};
    // These pointers are only cleared, never deleted, here: the objects belong elsewhere.
    focal_object = nullptr;
    right_mouse_object = nullptr;
    mouse_wheel_object = nullptr;
    active_dialog = nullptr;
    active_menu = nullptr;
}

void WM_WINDOW_INFO::delete_page_manager()
{
    delete page_manager;
    page_manager = nullptr;
}

void WM_WINDOW_INFO::delete_back_buffer()
{
    delete back_buffer;
    back_buffer = nullptr;
    // Cleared with the buffer so that it does not outlast it.
    back_buffer_data = nullptr;
}
