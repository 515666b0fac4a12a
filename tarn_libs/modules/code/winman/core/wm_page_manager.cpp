// The page manager: areas, the background, the window's polling pass, the
// page transitions and the keyboard focus search. (Page changes and the
// history are in wm_page_history.cpp.)
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <ctime>
#include <new>

// Least time between two runs of the page monitors, in milliseconds; 0 runs them on each pass.
int16_t WM_PAGE_MANAGER::monitor_delay_ms = 0;

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }

    void fatal(const char* message)
    {
        display_message("Error", message, 0);
        exit_app("Application was unable to continue");
    }

    void mark_object(WM_SCREEN_OBJECT& object)
    {
        // Through the virtual size: an area's container learns its size
        // from the window the first time it is asked.
        object.mark_redraw_subarea(object.x, object.y, static_cast<int16_t>(object.x + object.get_width() - 1),
                                   static_cast<int16_t>(object.y + object.get_height() - 1), 32);
    }
}

// ---- life cycle

WM_PAGE_MANAGER::WM_PAGE_MANAGER(int16_t areas_wanted, int32_t keyboard_buffer_size, char window_index)
    : window(window_index)
{
    keyboard.set_buffer_sz(keyboard_buffer_size);
    if (areas_wanted < 1)
        fatal("WM_PAGE_MANAGER::WM_PAGE_MANAGER() - invalid number of areas");
    areas = new (std::nothrow) WM_AREA*[areas_wanted];
    if (areas == nullptr)
        fatal("WM_PAGE_MANAGER::WM_PAGE_MANAGER() - unable to allocate areas");
    for (int16_t i = 0; i < areas_wanted; ++i)
    {
        areas[i] = new (std::nothrow) WM_AREA(window_index);
        if (areas[i] == nullptr)
            fatal("WM_PAGE_MANAGER::WM_PAGE_MANAGER() - unable to allocate area");
        areas[i]->container.area = i;
    }
    area_count = areas_wanted;
    current_area = 0;
    current_area_object = areas[0];
}

WM_PAGE_MANAGER::~WM_PAGE_MANAGER()
{
    // Comes before the areas are deleted because the pages' callbacks still need them.
    shutdown();
    for (int16_t i = 0; i < area_count; ++i)
    {
        areas[i]->clear();
        delete areas[i];
    }
    delete[] areas;
    areas = nullptr;
    area_count = 0;
    background.reset(-1, -1);
}

void WM_PAGE_MANAGER::shutdown()
{
    for (int16_t i = 0; i < area_count; ++i)
    {
        // The callbacks take only the page manager and find their page through its current area,
        // so the area is set first.
        set_current_area(i);
        WM_AREA& a = *areas[i];
        a.container.hide(0, 1);
        // Order matters: the page is told while its objects exist, then the objects go, then the
        // page itself.
        if (a.current().objects_deleting_callback)
            a.current().objects_deleting_callback(*this);
        a.container.clear_objects(0, 0, 1);
        a.current().release();
    }
    if (area_count > 0)
        areas[0]->container.clear_objects(1, 0, 0);
}

// ---- areas

WM_AREA* WM_PAGE_MANAGER::get_area(int32_t index) const
{
    return index >= 0 && index < area_count ? areas[index] : nullptr;
}

WM_SCREEN_OBJECT* WM_PAGE_MANAGER::get_area_object(int32_t index) const
{
    WM_AREA* a = get_area(index);
    return a ? &a->container : nullptr;
}

void WM_PAGE_MANAGER::set_current_area(int32_t index)
{
    // A bad index keeps the old area, so current_area and current_area_object stay a matching
    // pair.
    if (index < 0 || index >= area_count)
        return;
    current_area = static_cast<int16_t>(index);
    current_area_object = areas[index];
}

// ---- the polling pass

WM_MESG WM_PAGE_MANAGER::monitor(uint8_t blit)
{
    // 1. a simulated pointer stands in for the real one for the pass
    const SAVED_POINTER real = simulate_pointer();
    // 2. the window's focal object not yet monitored
    WM_WINDOW_MANAGER* manager = wm();
    // Cleared at the start and read by act_on at the end of the pass: a flag still clear then
    // shows that the focal object was not reached.
    if (manager)
        manager->set_focal_object_monitored(window, 0);
    const bool focal = manager && manager->focal_window == window;

    // 3. keyboard focus
    if (focal)
        move_focus_on_request();

    // 4. page monitors due
    const bool due = page_monitors_due();

    // 5. update phase
    bool changed = false;
    WM_MESG result = update_areas(changed);

    // 6. the modal objects' update
    if (result == 0)
        result = areas[0]->container.update(1);
    // A pass that changed something, or whose modal objects are still
    // moving (1), leaves input alone.
    const bool skip_monitor = changed || result != 0;

    // 7. monitor phase
    if (!skip_monitor)
        result = monitor_areas(due);

    // 9. act on the result
    const WM_MESG answer = act_on(result, skip_monitor, focal);

    // 10. draw and present, and give the pointer back
    if (result != WM_MESG_CLOSE_WINDOW)
    {
        check_for_draw();
        if (blit && (manager = wm()) != nullptr)
            manager->blit_window(window, 0);
    }
    // Runs for a closing window too, or the simulated position would stay in MOUSE.
    restore_pointer(real);
    return answer;
}

WM_PAGE_MANAGER::SAVED_POINTER WM_PAGE_MANAGER::simulate_pointer()
{
    SAVED_POINTER real;
    // Both coordinates must be set: -1 in either one means there is no simulated pointer.
    real.simulated = simulated_mouse_x != -1 && simulated_mouse_y != -1;
    real.x = MOUSE::x;
    real.y = MOUSE::y;
    real.button = (MOUSE::buttons & 1u) ? 1 : 0;
    if (real.simulated)
    {
        MOUSE::x = simulated_mouse_x;
        MOUSE::y = simulated_mouse_y;
        MOUSE::last_event_time = static_cast<uint32_t>(std::time(nullptr));
        MOUSE::process_mouse_button(1, simulated_button);
    }
    return real;
}

void WM_PAGE_MANAGER::restore_pointer(const SAVED_POINTER& real)
{
    if (!real.simulated)
        return;
    MOUSE::x = real.x;
    MOUSE::y = real.y;
    MOUSE::process_mouse_button(1, real.button);
}

void WM_PAGE_MANAGER::move_focus_on_request()
{
    if (KEYBOARD::code == KEY_TAB)
    {
        keyboard.get_code();
        const bool shift = keyboard.get_key_value(KEY_SHIFT) || keyboard.get_key_value(KEY_SHIFT_SPARE) ||
                           keyboard.get_key_value(KEY_SHIFT_HELD);
        const bool control = keyboard.get_key_value(KEY_CONTROL);
        // Tab goes to the next object, with control to the next area; shift turns either one
        // backwards.
        if (!shift)
            control ? give_focus_to_next_area() : give_focus_to_next_object();
        else
            control ? give_focus_to_prev_area() : give_focus_to_prev_object();
    }
    else if (focus_back_requested)
    {
        // Cleared before the move, so one request gives one step. A back request goes before a
        // forward one, which then waits for a later pass.
        focus_back_requested = 0;
        give_focus_to_prev_object();
    }
    else if (focus_forward_requested)
    {
        focus_forward_requested = 0;
        give_focus_to_next_object();
    }
}

bool WM_PAGE_MANAGER::page_monitors_due()
{
    // Unsigned subtraction survives the clock's wrap.
    static uint32_t last_page_monitor = 0;
    if (monitor_delay_ms == 0)
        return true;
    const uint32_t now = get_ms_count();
    // A last run at 0xFFFFFFF0 and a clock now at 0x10 differ by 32, so a delay of 50 is not due
    // yet while one of 20 is.
    if (now - last_page_monitor < static_cast<uint32_t>(monitor_delay_ms))
        return false;
    last_page_monitor = now;
    return true;
}

// Walks from the last area to area 0. A pending rebuild or change is carried out in each area, but
// objects are updated only while the result is 0, so an area that answers with a message stops the
// updates of those after it. The message is not acted on here; monitor hands it to act_on.
WM_MESG WM_PAGE_MANAGER::update_areas(bool& changed)
{
    WM_WINDOW_MANAGER* manager = wm();
    WM_MESG result = 0;
    for (int32_t i = area_count - 1; i >= 0; --i)
    {
        set_current_area(i);
        WM_AREA& a = *areas[i];
        // An area without a page but with one pending reports a message instead of changing here:
        // act_on then changes the pages, faded in if fade_in_pages is set.
        if (a.current().create_callback == nullptr && a.next_page.create_callback != nullptr)
        {
            result = fade_in_pages ? WM_MESG_FADE_IN_PAGE : WM_MESG_CHANGE_PAGES;
            a.container.request_draw(0, 0);
            changed = true;
        }
        if (a.rebuild_requested)
        {
            // Cleared before the callbacks run, so a refresh requested from inside them is not
            // wiped.
            a.rebuild_requested = 0;
            if (a.current().objects_deleting_callback)
                a.current().objects_deleting_callback(*this);
            a.container.clear_objects(0, 1, 1);
            if (a.current().create_callback)
            {
                a.current().create_callback(*this);
                if (manager && manager->get_focal_object(window) == nullptr)
                    give_focus_to_next_object();
            }
            mark_object(a.container);
            changed = true;
        }
        if (a.change_requested)
        {
            a.change_requested = 0;
            change_page(i);
            changed = true;
        }
        if (result == 0)
        {
            result = a.container.update(0);
            check_for_draw();
            // After WM_MESG_CHANGED the pass goes on as if nothing had been reported, since the
            // drawing is already done. Another message ends the updates and makes monitor skip its
            // monitor phase.
            if (result == 0 || result == WM_MESG_CHANGED)
                result = 0;
            else
                changed = true;
        }
    }
    set_current_area(0);
    return result;
}

// Stops at the first message and leaves the area that sent it current, which is how act_on knows
// which page to rebuild or where to start changing pages.
WM_MESG WM_PAGE_MANAGER::monitor_areas(bool due)
{
    WM_MESG result = 0;
    WM_SCREEN_OBJECT& first = areas[0]->container;
    if (first.get_active_modal_object_count(-1) == 0)
    {
        for (int32_t i = area_count - 1; i >= 0 && result == 0; --i)
        {
            set_current_area(i);
            WM_AREA& a = *areas[i];
            // Being hidden or not due skips the page's own monitor; the container's call below
            // still runs.
            if (a.container.shown && due && a.current().monitor_callback)
                result = a.current().monitor_callback(*this);
            if (result == 0)
                result = a.container.WM_SCREEN_OBJECT::monitor();
        }
        return result;
    }
    int32_t modal_area = first.get_active_modal_object_area();
    // Values below -1 stand for an area too: -2 gives 0 and -3 gives 1. -1 is left alone and names
    // no area.
    if (modal_area < -1)
        modal_area = -2 - modal_area;
    // While a modal object is active, one area at most is monitored and the other pages get no
    // monitor call.
    if (modal_area != -1 && get_area(modal_area))
    {
        set_current_area(modal_area);
        WM_AREA& a = *areas[modal_area];
        if (due && a.current().monitor_callback)
            result = a.current().monitor_callback(*this);
        if (result == 0)
            result = a.container.WM_SCREEN_OBJECT::monitor();
    }
    return result;
}

// Carries out the message and returns what the caller of monitor should still see: 0 for rebuilds
// and cleared modals, which end here, and the message itself for the rest, such as a page change
// or a window to close.
WM_MESG WM_PAGE_MANAGER::act_on(WM_MESG result, bool skip_monitor, bool focal)
{
    WM_WINDOW_MANAGER* manager = wm();
    WM_MESG answer = result;
    switch (result)
    {
    case WM_MESG_CLOSE_MODALS: close_modal_dialogs(); break;
    case WM_MESG_REBUILD_PAGE:
    case WM_MESG_REBUILD_PAGE_CLEAR_MODALS:
        rebuild_area(current_area, result == WM_MESG_REBUILD_PAGE_CLEAR_MODALS);
        answer = 0;
        break;
    case WM_MESG_REBUILD_PAGES:
    case WM_MESG_REBUILD_PAGES_CLEAR_MODALS:
    {
        // Saved because rebuild_area moves current_area. With 3 areas and a start at 2 the order
        // is 2, 0, 1; the flag for clearing modals goes with the first one alone.
        const int32_t start = current_area;
        for (int32_t k = 0; k < area_count; ++k)
            rebuild_area((start + k) % area_count, result == WM_MESG_REBUILD_PAGES_CLEAR_MODALS && k == 0);
        answer = 0;
        break;
    }
    case WM_MESG_CLEAR_MODALS:
        areas[0]->container.clear_objects(1, 0, 0);
        answer = 0;
        break;
    case WM_MESG_CHANGE_PAGES:
        change_every_area_from(current_area);
        check_for_draw();
        break;
    case WM_MESG_MIX_TO_PAGE: mix_to_page(current_area); break;
    case WM_MESG_FADE_IN_PAGE: fade_in_page(current_area); break;
    case WM_MESG_FADE_OUT_IN_PAGE: fade_out_in_page(current_area); break;
    case WM_MESG_FADE_OUT_THEN_CHANGE_PAGE:
        // The old page must fade while its picture is still in the back buffer; the change that
        // follows has no fade of its own.
        fade_out_page();
        change_every_area_from(current_area);
        check_for_draw();
        break;
    case WM_MESG_CLOSE_WINDOW: break;
    case 0:
        // Reached after a full pass in which the focal object was not monitored. After a skipped
        // monitor phase the flag says nothing, so the focus is left alone.
        if (!skip_monitor && focal && manager && !manager->get_focal_object_monitored(window))
        {
            // The object focused most recently is tried first, then the next in order; if neither
            // exists the focus is dropped.
            if (!give_focus_to_recent_object() && !give_focus_to_next_object())
            {
                if (WM_SCREEN_OBJECT* lost = manager->get_focal_object(window))
                {
                    if (lost->shown)
                        lost->request_draw(0, 0);
                    // Called while the object is still the focal one; the focus is taken away
                    // right after.
                    if (lost->focus_callback)
                        lost->focus_callback(lost, lost->focus_data);
                    manager->set_focal_object(window, nullptr);
                }
            }
        }
        break;
    default: break;
    }
    return answer;
}

// Builds the same page again without touching the history: callback, clear, create, focus, mark.
// The area stays current afterwards.
void WM_PAGE_MANAGER::rebuild_area(int32_t index, uint8_t all_modals)
{
    WM_AREA* a = get_area(index);
    if (a == nullptr)
        return;
    set_current_area(index);
    if (a->current().objects_deleting_callback)
        a->current().objects_deleting_callback(*this);
    a->container.clear_objects(all_modals, 1, 1);
    if (a->current().create_callback)
    {
        a->current().create_callback(*this);
        WM_WINDOW_MANAGER* manager = wm();
        if (manager && manager->get_focal_object(window) == nullptr)
            give_focus_to_next_object();
    }
    mark_object(a->container);
}

void WM_PAGE_MANAGER::change_every_area_from(int32_t index)
{
    if (index < 0 || index >= area_count)
        index = 0;
    for (int32_t k = 0; k < area_count; ++k)
        change_page((index + k) % area_count);
}

// Draws the pending regions in two passes. The first joins the regions touched by one modal
// object, so that the object is drawn in one go; the second paints each remaining region from the
// bottom up: background, areas, modal objects. The update region tells the objects what to draw
// and is reset after use.
void WM_PAGE_MANAGER::check_for_draw()
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    const int32_t count = manager->get_number_of_pending_update_regions(window);
    WM_REGION* update = manager->get_update_region(window);
    IMAGE* back = manager->get_back_buffer(window);
    // Returning here leaves the regions pending, so they can be drawn once there is a buffer with
    // a size.
    if (count <= 0 || update == nullptr || back == nullptr || back->width <= 0 || back->height <= 0)
        return;
    bool modal_redraw[WM_WINDOW_INFO::MAX_PENDING_REGIONS] = {};
    // Modal pass: the regions that touch one modal object become one.
    if (PTRLLIST* modals = manager->get_modal_screen_objects(window))
    {
        WM_OBJECT_SNAPSHOT walk(modals);
        for (int32_t m = walk.size() - 1; m >= 0; --m)
        {
            WM_SCREEN_OBJECT* object = walk.at(m);
            if (object == nullptr || !object->shown)
                continue;
            WM_REGION* first_hit = nullptr;
            for (int32_t i = 0; i < count; ++i)
            {
                WM_REGION* r = manager->get_pending_update_region(window, static_cast<char>(i));
                if (r == nullptr || r->left < 0)
                    continue;
                *update = *r;
                if (!object->is_in_redraw_area())
                    continue;
                if (first_hit == nullptr)
                {
                    first_hit = r;
                    modal_redraw[i] = true;
                    continue;
                }
                // The first region grows to the bounding box of both: 10, 10, 50, 50 and 40, 40,
                // 90, 60 give 10, 10, 90, 60. The other is then retired by its negative left,
                // which the second pass skips.
                first_hit->left = std::min(first_hit->left, r->left);
                first_hit->top = std::min(first_hit->top, r->top);
                first_hit->right = std::max(first_hit->right, r->right);
                first_hit->bottom = std::max(first_hit->bottom, r->bottom);
                r->left = -1;
            }
        }
        *update = WM_REGION{};
    }
    for (int32_t i = 0; i < count; ++i)
    {
        WM_REGION* pending = manager->get_pending_update_region(window, static_cast<char>(i));
        if (pending == nullptr || pending->left < 0)
            continue;
        // A copy, so the bounds hold even if drawing alters the pending slot.
        const WM_REGION r = *pending;
        *update = r;
        // Limits the drawing to this region; without it the full-size background copy below would
        // paint over the whole buffer.
        back->set_active_area(r.left, r.top, r.right, r.bottom);
        bool hidden_by_modal = false, covered = false;
        for (int16_t a = 0; a < area_count && !(hidden_by_modal && covered); ++a)
        {
            WM_SCREEN_OBJECT& container = areas[a]->container;
            if (!hidden_by_modal && container.is_obscured(r.left, r.top, r.right, r.bottom, 1))
                hidden_by_modal = true;
            if (!covered && container.is_obscured(r.left, r.top, r.right, r.bottom, 0))
                covered = true;
        }
        // A region hidden behind a modal object needs neither background nor areas; one covered by
        // an area's objects needs no background.
        if (!hidden_by_modal)
        {
            if (!covered && background.width > 0 && background.height > 0)
                back->copy(&background, 0, 0, 0, 0, background.width, background.height, IMAGE_COPY_TYPE_OVERWRITE,
                           255);
            // Ascending order puts later areas on top, which find_object_at_pos matches by
            // searching from the last one.
            for (int16_t a = 0; a < area_count; ++a)
                areas[a]->container.check_for_redraw();
        }
        if (modal_redraw[i])
            areas[0]->container.check_modal_redraw();
        back->set_active_area(0, 0, static_cast<int16_t>(back->width - 1), static_cast<int16_t>(back->height - 1));
        *update = WM_REGION{};
    }
    manager->clear_pending_update_regions(window);
}

void WM_PAGE_MANAGER::close_modal_dialogs()
{
    WM_WINDOW_MANAGER* manager = wm();
    PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (modals == nullptr)
        return;
    WM_OBJECT_SNAPSHOT walk(modals);
    // The snapshot lets an object leave the list while it closes, and a slot may have become null
    // by the time it is reached.
    for (int32_t i = walk.size() - 1; i >= 0; --i)
    {
        if (WM_SCREEN_OBJECT* object = walk.at(i))
            object->close_for_page_change();
    }
}

void WM_PAGE_MANAGER::refresh_page_next_monitor(int32_t index)
{
    WM_WINDOW_MANAGER* manager = wm();
    // An active dialog can turn the refresh down; the request is then dropped, not put off.
    if (WM_SCREEN_OBJECT* dialog = manager ? manager->get_active_dialog(window) : nullptr;
        dialog && dialog->keep_page_refresh())
        return;
    // Only -1 or a real area: anything else would write past the array.
    if (WM_AREA* a = get_area(index == -1 ? current_area : index))
        a->rebuild_requested = 1;
}

void WM_PAGE_MANAGER::handle_resize(int16_t new_width, int16_t new_height)
{
    for (int32_t i = area_count - 1; i >= 0; --i)
    {
        WM_MANAGER& c = areas[i]->container;
        if (c.width == new_width && c.height == new_height)
            continue;
        // Marked with the old size first, so the part given up by a shrinking container is drawn
        // again.
        mark_object(c);
        c.width = new_width;
        c.height = new_height;
        if (c.shown)
            c.request_draw(0, 0);
    }
}

// ---- background

namespace
{
    bool window_size(char window, int16_t& w, int16_t& h)
    {
        WM_WINDOW_MANAGER* manager = wm();
        return manager != nullptr && manager->get_layout_size(window, w, h);
    }
}

IMAGE* WM_PAGE_MANAGER::get_background(uint8_t keep)
{
    // The current image is handed out unchanged and nothing is marked. Otherwise the caller gets
    // an image reset to the window's size, or null if that size cannot be had.
    if (keep)
        return &background;
    int16_t w = 0, h = 0;
    if (!window_size(window, w, h))
        return nullptr;
    background.reset(w, h);
    areas[0]->container.mark_entire_redraw_area();
    return &background;
}

void WM_PAGE_MANAGER::set_background(IMAGE& image, int16_t bx, int16_t by)
{
    int16_t w = 0, h = 0;
    if (!window_size(window, w, h))
        return;
    areas[0]->container.mark_entire_redraw_area();
    // Read before reset gives the image a width. A background that had none starts from black, so
    // the blended image has something beneath it.
    const bool had_width = background.width > 0;
    background.reset(w, h);
    if (!had_width)
        background.clear(COLOUR_BLACK, 1);
    background.copy(&image, 0, 0, bx, by, image.width, image.height, IMAGE_COPY_TYPE_BLEND, 255);
}

void WM_PAGE_MANAGER::set_background_colour(COLOUR colour)
{
    int16_t w = 0, h = 0;
    if (!window_size(window, w, h))
        return;
    areas[0]->container.mark_entire_redraw_area();
    background.reset(w, h);
    background.clear(colour, 1);
}

void WM_PAGE_MANAGER::get_popup_area(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2)
{
    int16_t w = 0, h = 0;
    // Without a window size the four references keep the caller's values. A 640 by 480 window
    // gives 0, 0, 639, 479.
    if (!window_size(window, w, h))
        return;
    x1 = 0;
    y1 = 0;
    x2 = static_cast<int16_t>(w - 1);
    y2 = static_cast<int16_t>(h - 1);
}

WM_SCREEN_OBJECT* WM_PAGE_MANAGER::find_object_at_pos(int16_t px, int16_t py)
{
    WM_SCREEN_OBJECT* first_area = nullptr;
    for (int32_t i = area_count - 1; i >= 0; --i)
    {
        WM_SCREEN_OBJECT& c = areas[i]->container;
        WM_SCREEN_OBJECT* found = c.WM_SCREEN_OBJECT::find_object_at_pos(px, py);
        if (found == nullptr)
            continue;
        // An object inside a container beats a bare container even from a lower area: if area 1
        // offers just itself and area 0 a button, the button is returned. With containers alone,
        // the highest area wins.
        if (found != &c)
            return found;
        if (first_area == nullptr)
            first_area = found;
    }
    return first_area;
}

// ---- transitions

namespace
{
    // The level (0..255) of a transition frame by frame: elapsed x 255 /
    // fade_time, the clock read once per frame from the first frame on.
    class TRANSITION_LEVEL
    {
    public:
        explicit TRANSITION_LEVEL(uint32_t fade_ms) : fade_time(fade_ms) {}

        // Gives 0 on the first frame. With a fade_time of 400 and frames at 0, 100 and 400 ms the
        // levels are 0, 63 and 255. On a stalled clock the frame count moves the level on instead,
        // so the fade ends by the 401st call at the latest.
        uint8_t next_frame()
        {
            const uint32_t now = get_ms_count();
            if (frames == 0 || now < start)
                start = now;  // a clock that reads less than the start starts the count again
            // A frame counts as at least a millisecond: a clock that stalls
            // (or restarts the count) cannot hold the main thread for ever.
            const uint64_t elapsed = std::max<uint64_t>(now - start, frames);
            ++frames;
            if (fade_time == 0 || elapsed >= fade_time)
                return 255;
            return static_cast<uint8_t>(elapsed * 255 / fade_time);
        }

    private:
        uint32_t fade_time;
        uint32_t start = 0;
        uint32_t frames = 0;
    };

    // The back buffer's pixels blended into a new image of its size: the
    // transitions' copies all blend by the source alpha.
    void copy_whole(IMAGE& to, const IMAGE& from)
    {
        to.copy(&from, 0, 0, 0, 0, from.width, from.height, IMAGE_COPY_TYPE_BLEND, 255);
    }

    // Runs frame(level) and presents the window for every frame until the
    // level reaches 255, the render manager told that the main thread
    // renders meanwhile.
    template <typename FRAME>
    void run_transition(WM_WINDOW_MANAGER& manager, char window, IMAGE& back, uint32_t fade_time, FRAME frame)
    {
        TARN_3D::RENDER_MANAGER_BASE* renderer = TARN_3D::RENDER_MANAGER_BASE::get();
        if (renderer)
            renderer->set_main_thread_rendering(1);
        back.set_active_area(0, 0, static_cast<int16_t>(back.width - 1), static_cast<int16_t>(back.height - 1));
        TRANSITION_LEVEL levels(fade_time);
        for (;;)
        {
            const uint8_t level = levels.next_frame();
            frame(level);
            // Presented before the test, so the final frame at 255 is shown too.
            manager.blit_window(window, 1);
            if (level == 255)
                break;
        }
        if (renderer)
            renderer->set_main_thread_rendering(0);
    }

    IMAGE* drawable_back_buffer(WM_WINDOW_MANAGER* manager, char window)
    {
        IMAGE* back = manager ? manager->get_back_buffer(window) : nullptr;
        return back && back->pixels && back->width > 0 && back->height > 0 ? back : nullptr;
    }
}

void WM_PAGE_MANAGER::mix_to_page(int32_t index)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    IMAGE* back = drawable_back_buffer(manager, window);
    if (back == nullptr)
    {
        // A window without pixels has nothing to mix: the page changes.
        change_every_area_from(index);
        check_for_draw();
        return;
    }
    // The old picture must be copied before the pages change, since the new one is drawn into the
    // same buffer.
    IMAGE old(back->width, back->height);
    copy_whole(old, *back);
    old.realpha(255, 0, 0);
    change_every_area_from(index);
    check_for_draw();
    IMAGE fresh(back->width, back->height);
    copy_whole(fresh, *back);
    run_transition(*manager, window, *back, fade_time, [&](uint8_t level) {
        // Each frame begins again from the old picture; without that the blended layers would add
        // up. At level 63 about a quarter of the new picture shows, at 255 all of it.
        copy_whole(*back, old);
        fresh.realpha(level, 0, 0);
        copy_whole(*back, fresh);
    });
}

void WM_PAGE_MANAGER::fade_in_page(int32_t index)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    // The new page is drawn into the back buffer and copied before the transition presents
    // anything, so its first frame is black. Without a drawable buffer the pages have still
    // changed, just with no fade.
    change_every_area_from(index);
    check_for_draw();
    IMAGE* back = drawable_back_buffer(manager, window);
    if (back == nullptr)
        return;
    IMAGE fresh(back->width, back->height);
    copy_whole(fresh, *back);
    run_transition(*manager, window, *back, fade_time, [&](uint8_t level) {
        back->clear(COLOUR_BLACK, 1);
        fresh.realpha(level, 0, 0);
        copy_whole(*back, fresh);
    });
}

void WM_PAGE_MANAGER::fade_out_page()
{
    WM_WINDOW_MANAGER* manager = wm();
    IMAGE* back = drawable_back_buffer(manager, window);
    if (back == nullptr)
        return;
    IMAGE old(back->width, back->height);
    copy_whole(old, *back);
    run_transition(*manager, window, *back, fade_time, [&](uint8_t level) {
        back->clear(COLOUR_BLACK, 1);
        // Runs the other way: level 0 gives alpha 255 and level 255 gives 0, which leaves the back
        // buffer black.
        old.realpha(static_cast<uint8_t>(255 - level), 0, 0);
        copy_whole(*back, old);
    });
}

void WM_PAGE_MANAGER::fade_out_in_page(int32_t index)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    IMAGE* back = drawable_back_buffer(manager, window);
    if (back == nullptr)
    {
        fade_in_page(index);
        return;
    }
    IMAGE saved(back->width, back->height);
    copy_whole(saved, *back);
    const uint32_t full_time = fade_time;
    // Both halves read fade_time, so it is halved for them and put back at the end: 500 ms gives
    // 250 out and 250 in.
    fade_time = full_time >> 1;
    fade_out_page();
    // The new page is drawn over the old picture, not over black: only its
    // dirty regions are drawn again.
    copy_whole(*back, saved);
    fade_in_page(index);
    fade_time = full_time;
}

// ---- keyboard focus

void WM_PAGE_MANAGER::find_focal_objects(WM_SCREEN_OBJECT* obj, uint8_t& found, WM_SCREEN_OBJECT*& first,
                                         WM_SCREEN_OBJECT*& last, WM_SCREEN_OBJECT*& prev,
                                         WM_SCREEN_OBJECT*& next, WM_SCREEN_OBJECT*& recent)
{
    // Visits the tree depth first, an object before its children, and adds to results that the
    // caller may carry across several roots. prev is the last candidate before the focal object,
    // next the first one after it.
    if (obj == nullptr)
        return;
    if (!obj->shown)
    {
        // A hidden focal object still marks its place in the order.
        if (obj->has_focus())
            found = 1;
        return;
    }
    const uint8_t focusable = obj->can_have_focus();
    if (focusable)
    {
        if (first == nullptr)
            first = obj;
        last = obj;
    }
    // The focal object can be first or last but not prev, next or recent.
    if (obj->has_focus())
        found = 1;
    else if (focusable)
    {
        if (next == nullptr)
        {
            WM_WINDOW_MANAGER* manager = wm();
            // Before the focal object is met each candidate replaces prev; afterwards the first
            // one becomes next. For A, B, C with the focus on B, A is prev and C is next. With no
            // focal object the first candidate is next at once and prev stays null.
            if (!found && manager && manager->get_focal_object(window) != nullptr)
                prev = obj;
            else
                next = obj;
        }
        if (obj->focus_time != 0 && (recent == nullptr || obj->focus_time > recent->focus_time))
            recent = obj;
    }
    WM_OBJECT_SNAPSHOT children(&obj->children);
    // Ends early once both neighbours are known. last may then be incomplete, but search_focus
    // needs it only when prev is null, and in that case the walk has not stopped.
    for (int32_t i = 0; i < children.size() && (prev == nullptr || next == nullptr); ++i)
        find_focal_objects(children.at(i), found, first, last, prev, next, recent);
    // Then the cells the node keeps apart from its children (a grid's).
    struct CELL_WALK
    {
        WM_PAGE_MANAGER* pages;
        uint8_t& found;
        WM_SCREEN_OBJECT *&first, *&last, *&prev, *&next, *&recent;
    } cells{this, found, first, last, prev, next, recent};
    if (prev == nullptr || next == nullptr)
        obj->visit_focus_cells(
            [](WM_SCREEN_OBJECT* cell, void* data) {
                auto& w = *static_cast<CELL_WALK*>(data);
                w.pages->find_focal_objects(cell, w.found, w.first, w.last, w.prev, w.next, w.recent);
                return w.prev == nullptr || w.next == nullptr;
            },
            &cells);
}

WM_PAGE_MANAGER::FOCUS_SEARCH WM_PAGE_MANAGER::search_focus_in(WM_SCREEN_OBJECT* root)
{
    FOCUS_SEARCH s;
    find_focal_objects(root, s.found, s.first, s.last, s.prev, s.next, s.recent);
    return s;
}

WM_PAGE_MANAGER::FOCUS_SEARCH WM_PAGE_MANAGER::search_focus()
{
    FOCUS_SEARCH s;
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return s;
    if (areas[0]->container.get_active_modal_object_count(-1) == 0)
    {
        for (int16_t i = 0; i < area_count; ++i)
            find_focal_objects(&areas[i]->container, s.found, s.first, s.last, s.prev, s.next, s.recent);
    }
    else if (PTRLLIST* modals = manager->get_modal_screen_objects(window))
    {
        // The topmost shown modal object alone: the focus stays inside an
        // open dialog.
        WM_OBJECT_SNAPSHOT walk(modals);
        for (int32_t i = walk.size() - 1; i >= 0; --i)
            if (WM_SCREEN_OBJECT* object = walk.at(i); object && object->shown)
            {
                find_focal_objects(object, s.found, s.first, s.last, s.prev, s.next, s.recent);
                break;
            }
    }
    // Wraps round at the ends: after the last object comes the first. A single focusable object
    // that has the focus is its own neighbour both ways.
    if (s.prev == nullptr)
        s.prev = s.last;
    if (s.next == nullptr)
        s.next = s.first;
    return s;
}

// A result of 0 means nothing can take the focus; act_on goes by that when it decides to drop the
// focus.
uint8_t WM_PAGE_MANAGER::give_focus_to_next_object()
{
    WM_SCREEN_OBJECT* next = search_focus().next;
    if (next == nullptr)
        return 0;
    next->take_focus(1);
    return 1;
}

uint8_t WM_PAGE_MANAGER::give_focus_to_prev_object()
{
    WM_SCREEN_OBJECT* prev = search_focus().prev;
    if (prev == nullptr)
        return 0;
    prev->take_focus(0);
    return 1;
}

uint8_t WM_PAGE_MANAGER::give_focus_to_recent_object()
{
    WM_SCREEN_OBJECT* recent = search_focus().recent;
    if (recent == nullptr)
        return 0;
    recent->take_focus(1);
    return 1;
}

uint8_t WM_PAGE_MANAGER::give_focus_to_area(int32_t start, int32_t step)
{
    WM_WINDOW_MANAGER* manager = wm();
    // Focus does not move between areas while a modal object is active.
    if (manager == nullptr || areas[0]->container.get_active_modal_object_count(-1) != 0)
        return 0;
    // The start may name an area the window does not have (area 1 of a
    // one-area window): it counts round like every later step.
    int32_t a = ((start % area_count) + area_count) % area_count;
    // Goes round in either direction: step -1 from area 0 of 3 gives (-1 + 3) % 3 = 2. The count
    // of tries ends the loop after one full round, and hidden areas are passed over.
    for (int32_t tried = 0; tried < area_count; ++tried, a = ((a + step) % area_count + area_count) % area_count)
    {
        WM_SCREEN_OBJECT& container = areas[a]->container;
        if (!container.shown)
            continue;
        WM_SCREEN_OBJECT* first = search_focus_in(&container).first;
        if (first == nullptr)
            return 0;
        first->take_focus(0);
        return 1;
    }
    return 0;
}

uint8_t WM_PAGE_MANAGER::give_focus_to_next_area()
{
    WM_WINDOW_MANAGER* manager = wm();
    WM_SCREEN_OBJECT* focal = manager ? manager->get_focal_object(window) : nullptr;
    return give_focus_to_area(focal && focal->area >= 0 ? focal->area : 0, 1);
}

uint8_t WM_PAGE_MANAGER::give_focus_to_prev_area()
{
    WM_WINDOW_MANAGER* manager = wm();
    WM_SCREEN_OBJECT* focal = manager ? manager->get_focal_object(window) : nullptr;
    const int32_t start = focal == nullptr ? 1 : (focal->area >= 0 ? focal->area : 0);
    return give_focus_to_area(start, -1);
}
