// The screen object: tree, polling operations, drawing within the update
// region, focus and the arrow drawing shared by controls.
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <vector>

// Carries the tree of screen objects through each polling pass: clock, input, hit tests, geometry,
// focus and drawing. update runs down the tree and refreshes the shared clock; monitor offers the
// pass to the topmost shown modal object, then to the children. Whatever changes an object's look
// marks a rectangle as pending with the window manager, and check_for_redraw later draws what
// overlaps the current update region into the back buffer. The window manager holds the per-window
// state: focal object, modal list and mouse owners. Callbacks may remove objects during a walk, so
// walks that call out use snapshots, which rely on list_edits being bumped after a removal.
uint32_t WM_SCREEN_OBJECT::now_ms = 0;
uint16_t WM_SCREEN_OBJECT::flashing_flags = 0;
int16_t WM_SCREEN_OBJECT::hint_delay_time = 500;
uint8_t WM_SCREEN_OBJECT::checking_modal_redraw = 0;
COLOUR WM_SCREEN_OBJECT::outline_colour = COLOUR_YELLOW;
WM_STYLE_SET WM_SCREEN_OBJECT::hint_style_set;
IMAGE WM_SCREEN_OBJECT::up_arrow_image, WM_SCREEN_OBJECT::down_arrow_image, WM_SCREEN_OBJECT::left_arrow_image,
    WM_SCREEN_OBJECT::right_arrow_image;
IMAGE WM_SCREEN_OBJECT::disabled_up_arrow_image, WM_SCREEN_OBJECT::disabled_down_arrow_image,
    WM_SCREEN_OBJECT::disabled_left_arrow_image, WM_SCREEN_OBJECT::disabled_right_arrow_image;
// Goes up after a node leaves a child list or a modal list, which tells running snapshots to
// recheck their entries. Additions do not count: they make no copied pointer stale, and a walk
// already running does not visit the new object.
uint32_t WM_SCREEN_OBJECT::list_edits = 0;

namespace
{
    // Null when there is no window manager. It is fetched anew instead of being kept, because a
    // callback may end the manager in the middle of a pass.
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }

    // Outermost-call flags of update and check_for_redraw.
    uint8_t outermost_update = 1;
    // Set to 0 by the first call in and back to 1 when that call ends, so that nested calls skip
    // the once-per-pass work. The flags are shared by all objects, not held per object.
    uint8_t outermost_redraw = 1;

    // A node's data points at the stored pointer, not at the object, hence the second dereference.
    WM_SCREEN_OBJECT* object_of(const LISTNODE* node) { return *static_cast<WM_SCREEN_OBJECT* const*>(node->data); }

    // The window's size, a dimension of -1 replaced by its minimum.
    bool window_size(char window, int16_t& w, int16_t& h)
    {
        WM_WINDOW_MANAGER* manager = wm();
        return manager != nullptr && manager->get_layout_size(window, w, h);
    }

    bool focal_window_is(char window)
    {
        WM_WINDOW_MANAGER* manager = wm();
        return manager && manager->focal_window == window;
    }

    // Objects mark regions only under a parent that has been drawn: before that there is nothing
    // on screen to replace. An object without a parent gives false and so marks nothing by this
    // route.
    bool drawn_parent(const WM_SCREEN_OBJECT& object) { return object.parent && object.parent->drawn; }
}

// Compares addresses and never looks inside the object, so it may be asked about a pointer whose
// object is already deleted. A null list contains nothing.
bool wm_list_contains(const PTRLLIST* list, const void* pointer)
{
    if (list == nullptr)
        return false;
    for (const LISTNODE* node = list->head; node != nullptr; node = node->next)
        if (object_of(node) == pointer)
            return true;
    return false;
}

namespace
{
    // The snapshots of one thread, one above the other: walks nest (a
    // child's walk runs inside its parent's) and end in reverse order, so
    // a snapshot is a slice from its base to the top. Once the stack has
    // grown to the deepest walk, a pass allocates nothing.
    std::vector<WM_SCREEN_OBJECT*>& snapshot_stack()
    {
        thread_local std::vector<WM_SCREEN_OBJECT*> stack;
        return stack;
    }
}

// Remembers where this walk's slice starts and the edit count at that moment. Both are taken
// before anything is pushed.
WM_OBJECT_SNAPSHOT::WM_OBJECT_SNAPSHOT(const PTRLLIST* walked)
    : list(walked), base(snapshot_stack().size()), edits(WM_SCREEN_OBJECT::list_edits)
{
    if (list == nullptr)
        return;
    std::vector<WM_SCREEN_OBJECT*>& stack = snapshot_stack();
    // Stops at the end of the chain or after list->count nodes, whichever comes first, so that
    // count matches exactly what was pushed.
    for (const LISTNODE* node = list->head; node != nullptr && count < list->count; node = node->next, ++count)
        stack.push_back(object_of(node));
}

WM_OBJECT_SNAPSHOT::~WM_OBJECT_SNAPSHOT()
{
    // Cuts the stack back to this walk's base. Snapshots must therefore end in reverse order of
    // their making; one that outlived its outer walk would lose its slice.
    snapshot_stack().resize(base);
}

// Null means that the object has left the list since the snapshot, so callers must test each
// result before use. The position is counted from base, so a nested walk that makes the vector
// reallocate does no harm: with base 5, at(2) reads element 7.
WM_SCREEN_OBJECT* WM_OBJECT_SNAPSHOT::at(int32_t i) const
{
    if (i < 0 || i >= count)
        return nullptr;
    WM_SCREEN_OBJECT* object = snapshot_stack()[base + static_cast<size_t>(i)];
    // The list is searched only when some removal has happened since the snapshot, in whatever
    // list. A quiet pass pays just one comparison per object.
    if (edits != WM_SCREEN_OBJECT::list_edits && !wm_list_contains(list, object))
        return nullptr;
    return object;
}

// ---- construction and destruction

WM_SCREEN_OBJECT::WM_SCREEN_OBJECT(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2,
                                   char window_index)
    : window(window_index == -1 ? 0 : window_index), shown(visible), draw_pending(visible),
      handle_callback(callback), handle_data1(data1), handle_data2(data2)
{
}

WM_SCREEN_OBJECT::~WM_SCREEN_OBJECT()
{
    if (WM_WINDOW_MANAGER* manager = wm())
    {
        // Every window pointer that names this object goes, not only the
        // focus ones: a grid deletes its scrollbar, which may hold the wheel.
        if (manager->get_right_mouse_object(window) == this)
            manager->set_right_mouse_object(window, nullptr);
        if (manager->get_focal_object(window) == this)
            manager->set_focal_object(window, nullptr);
        if (manager->get_mouse_wheel_focus(window) == this)
            manager->set_mouse_wheel_focus(window, nullptr);
        if (manager->get_active_dialog(window) == this)
            manager->set_active_dialog(window, nullptr);
        // The floating menu derives from this class alone, so its address
        // is this object's.
        if (static_cast<void*>(manager->get_active_menu(window)) == static_cast<void*>(this))
            manager->set_active_menu(window, nullptr);
        // A modal list must never keep a pointer to a deleted object.
        if (PTRLLIST* modals = manager->get_modal_screen_objects(window); wm_list_contains(modals, this))
        {
            modals->remove_node(this);
            ++list_edits;
        }
        // With all_modals 0 the window's dialogs stay, apart from those that ask to go on a screen
        // refresh; with delete_children 1 this object's children go too.
        clear_objects(0, 0, 1);
    }
    else
    {
        // Without a window manager children still belong to this object.
        while (children.tail != nullptr)
        {
            WM_SCREEN_OBJECT* child = object_of(children.tail);
            // Off the list before the delete, so the list never holds a freed child.
            children.remove_node(child);
            ++list_edits;
            // A child owned elsewhere outlives this object and must not keep a pointer to it.
            child->parent = nullptr;
            if (!child->owned_elsewhere)
                delete child;
        }
    }
    children.clear();
}

// ---- clock

void WM_SCREEN_OBJECT::update_flashing_flags()
{
    // Each period k has two bits: bit 2k is set during the first half of the period, bit 2k + 1
    // during its first tenth. At now_ms 1030 the 500 ms period is at phase 30, below both 250 and
    // 50, so bits 4 and 5 are set; the 2000 ms period is at phase 1030, past both limits, so bits
    // 8 and 9 stay clear. Eight periods fill the 16 bits exactly.
    static constexpr uint32_t PERIODS[8] = {100, 250, 500, 1000, 2000, 4000, 8000, 16000};
    uint16_t flags = 0;
    for (int k = 0; k < 8; ++k)
    {
        const uint32_t phase = now_ms % PERIODS[k];
        if (phase < PERIODS[k] / 2)
            flags |= static_cast<uint16_t>(1u << (2 * k));
        if (phase < PERIODS[k] / 10)
            flags |= static_cast<uint16_t>(1u << (2 * k + 1));
    }
    flashing_flags = flags;
}

void WM_SCREEN_OBJECT::update_now_ms()
{
    now_ms = get_ms_count();
}

// ---- queries

uint8_t WM_SCREEN_OBJECT::get_visible(uint8_t check_parents) const
{
    if (!shown)
        return 0;
    if (check_parents)
        for (const WM_SCREEN_OBJECT* p = parent; p != nullptr; p = p->parent)
            if (!p->shown)
                return 0;
    return 1;
}

// Answers 0 while another window is the focal one, whatever the object itself allows.
uint8_t WM_SCREEN_OBJECT::get_allowed_focus()
{
    WM_WINDOW_MANAGER* manager = wm();
    return manager && manager->is_object_on_focal_window(this) ? allowed_focus : 0;
}

uint8_t WM_SCREEN_OBJECT::has_focus()
{
    WM_WINDOW_MANAGER* manager = wm();
    return manager && manager->is_object_on_focal_window(this) && manager->get_focal_object(window) == this;
}

int16_t WM_SCREEN_OBJECT::get_modal_object_count() const
{
    WM_WINDOW_MANAGER* manager = wm();
    const PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    // Hidden modal objects count here as well; get_active_modal_object_count leaves them out.
    return modals ? static_cast<int16_t>(modals->count) : 0;
}

// Counts shown modal objects. A wanted_area of -1 takes them all; otherwise an object counts when
// its area matches or is negative. With wanted_area 2, areas 2, -1 and -4 count and area 1 does
// not.
int16_t WM_SCREEN_OBJECT::get_active_modal_object_count(int16_t wanted_area) const
{
    WM_WINDOW_MANAGER* manager = wm();
    const PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (modals == nullptr)
        return 0;
    int16_t count = 0;
    for (const LISTNODE* node = modals->head; node != nullptr; node = node->next)
    {
        const WM_SCREEN_OBJECT* object = object_of(node);
        if (object == nullptr || !object->shown)
            continue;
        if (wanted_area == -1 || object->area <= -1 || object->area == wanted_area)
            ++count;
    }
    return count;
}

// Searches from the tail, so the shown object appended last wins. The answer is the raw area
// value: a dialog opened from area 2 carries -4, and the caller gets 2 back as -2 - (-4). It is -1
// when no object fits, but 0 when there is no modal list at all.
int16_t WM_SCREEN_OBJECT::get_active_modal_object_area() const
{
    WM_WINDOW_MANAGER* manager = wm();
    const PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (modals == nullptr)
        return 0;
    for (const LISTNODE* node = modals->tail; node != nullptr; node = node->prev)
    {
        const WM_SCREEN_OBJECT* object = object_of(node);
        if (object && object->shown && object->area != -1)
            return object->area;
    }
    return -1;
}

uint8_t WM_SCREEN_OBJECT::is_modal_object() const
{
    WM_WINDOW_MANAGER* manager = wm();
    return manager && wm_list_contains(manager->get_modal_screen_objects(window), this);
}

IMAGE* WM_SCREEN_OBJECT::get_back_buffer(char window_index)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return nullptr;
    // A negative index stands for the object's own window, and window 0 when that is negative too.
    if (window_index < 0)
        window_index = window < 0 ? 0 : window;
    return manager->get_back_buffer(window_index);
}

WM_PAGE_MANAGER* WM_SCREEN_OBJECT::get_page_manager()
{
    // This changes the object for good: an unset window becomes window 0.
    if (window == -1)
        window = 0;
    WM_WINDOW_MANAGER* manager = wm();
    return manager ? manager->get_page_manager(window) : nullptr;
}

// ---- regions

void WM_SCREEN_OBJECT::mark_entire_redraw_area()
{
    int16_t w = 0, h = 0;
    if (!window_size(window, w, h))
        return;
    // Corners are inclusive, hence the last column w - 1 and the last row h - 1.
    wm()->add_pending_update_region(window, 0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1), 32);
}

void WM_SCREEN_OBJECT::mark_redraw_subarea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t margin)
{
    // An inverted rectangle is dropped before clipping. An object of width 0 without ink arrives
    // with x2 = x1 - 1 and so marks nothing.
    if (x1 > x2 || y1 > y2)
        return;
    int16_t w = 0, h = 0;
    if (!window_size(window, w, h))
        return;
    // Clipped to the window: with a width of 800, a span of -10 .. 900 becomes 0 .. 799.
    x1 = std::max<int16_t>(x1, 0);
    y1 = std::max<int16_t>(y1, 0);
    x2 = std::min<int16_t>(x2, static_cast<int16_t>(w - 1));
    y2 = std::min<int16_t>(y2, static_cast<int16_t>(h - 1));
    // Wholly outside the window: nothing there to redraw.
    if (x1 > x2 || y1 > y2)
        return;
    wm()->add_pending_update_region(window, x1, y1, x2, y2, margin);
}

namespace
{
    void mark_own(WM_SCREEN_OBJECT& object)
    {
        // Ink is what the object draws beyond its sides, so the marked span is wider than the
        // object: x 100, width 50, ink_left 2 and ink_right 3 give 98 .. 152. There is no such
        // allowance above or below.
        object.mark_redraw_subarea(static_cast<int16_t>(object.x - object.ink_left), object.y,
                                   static_cast<int16_t>(object.x + object.width - 1 + object.ink_right),
                                   static_cast<int16_t>(object.y + object.height - 1), 32);
    }
}

// ---- showing and hiding

void WM_SCREEN_OBJECT::request_draw(uint8_t modals, uint8_t with_children)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    // Set even when no region can be marked yet.
    draw_pending = 1;
    if (modals)
    {
        // Each modal object gets the request with both flags 0, so it goes one level deep. As
        // request_draw also shows its object, hidden modal objects appear.
        WM_OBJECT_SNAPSHOT walk(manager->get_modal_screen_objects(window));
        for (int32_t i = walk.size() - 1; i >= 0; --i)
            if (WM_SCREEN_OBJECT* object = walk.at(i))
                object->request_draw(0, 0);
    }
    if (with_children)
    {
        // The same single level for the children: hidden ones are shown, grandchildren are not
        // touched.
        WM_OBJECT_SNAPSHOT walk(&children);
        for (int32_t i = walk.size() - 1; i >= 0; --i)
            if (WM_SCREEN_OBJECT* child = walk.at(i))
                child->request_draw(0, 0);
    }
    // Asking for a draw shows the object. Callers that must leave a hidden object hidden have to
    // test shown first, as set_activated and take_focus do.
    shown = 1;
    if (drawn_parent(*this))
        mark_own(*this);
}

void WM_SCREEN_OBJECT::hide(uint8_t modals, uint8_t with_children)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    // Cleared even for an object that is already hidden. The return below then leaves its children
    // and the modal objects as they are.
    draw_pending = 0;
    if (!shown)
        return;
    if (modals)
    {
        WM_OBJECT_SNAPSHOT walk(manager->get_modal_screen_objects(window));
        for (int32_t i = walk.size() - 1; i >= 0; --i)
            if (WM_SCREEN_OBJECT* object = walk.at(i))
                object->hide(0, 0);
    }
    // Without this flag the children keep their own shown value and come back together with this
    // object; get_visible with check_parents still reports them as hidden.
    if (with_children)
    {
        WM_OBJECT_SNAPSHOT walk(&children);
        for (int32_t i = walk.size() - 1; i >= 0; --i)
            if (WM_SCREEN_OBJECT* child = walk.at(i))
                child->hide(0, 0);
    }
    shown = 0;
    if (drawn_parent(*this))
        mark_own(*this);
    // From here on drawn_parent is false for the children, so changes to them mark nothing until
    // this object has been drawn again.
    drawn = 0;
}

void WM_SCREEN_OBJECT::set_activated(uint8_t flag)
{
    // Only when shown, because request_draw would bring a hidden object onto the screen.
    if (shown)
        request_draw(0, 0);
    activated = flag;
}

// ---- update and monitor

WM_MESG WM_SCREEN_OBJECT::update(uint8_t modals)
{
    const uint8_t outermost = outermost_update;
    if (outermost)
    {
        outermost_update = 0;
        // The clock comes first, since the flashing flags are computed from now_ms. The whole pass
        // then sees one time, however long the nested updates take.
        update_now_ms();
        update_flashing_flags();
    }
    WM_MESG result = 0;
    if (!modals)
    {
        if (shown)
        {
            // A child's update may remove its siblings, so the walk runs over a snapshot and skips
            // those that have gone.
            WM_OBJECT_SNAPSHOT walk(&children);
            for (int32_t i = 0; i < walk.size() && result == 0; ++i)
                if (WM_SCREEN_OBJECT* child = walk.at(i))
                    result = child->update(0);
        }
    }
    else if (WM_WINDOW_MANAGER* manager = wm())
    {
        WM_OBJECT_SNAPSHOT walk(manager->get_modal_screen_objects(window));
        for (int32_t i = 0; i < walk.size() && result == 0; ++i)
        {
            WM_SCREEN_OBJECT* object = walk.at(i);
            if (object == nullptr)
                continue;
            result = object->update(0);
            // The step may have taken the object off the list already.
            if (wm_list_contains(manager->get_modal_screen_objects(window), object) &&
                (result == WM_MESG_REMOVE_MODAL || object->close_requested))
            {
                // Closing a modal object is dealt with here and not reported: with the result back
                // at 0 the walk goes on to the next one.
                result = 0;
                remove_modal_object(object, 1, 0);
            }
            else if (result == WM_MESG_REMOVE_MODAL)
                result = 0;
        }
    }
    // Nothing between taking the flag and this line returns early. A return in between would leave
    // the flag at 0, and now_ms and the flashing flags would stand still in later passes.
    if (outermost)
        outermost_update = 1;
    return result;
}

// Works in a fixed order: focus bookkeeping, the topmost shown modal object, the children, this
// object's right-button handling, then the callback for a held button. A step that yields a
// non-zero result ends the call, except that a request to remove a child or a modal object is
// carried out here.
WM_MESG WM_SCREEN_OBJECT::monitor()
{
    WM_WINDOW_MANAGER* manager = wm();
    // Only a shown focal object counts as monitored: a hidden one must let
    // the pass's focus repair move the focus on.
    if (manager && shown && focal_window_is(window) && manager->get_focal_object(window) == this)
    {
        manager->set_focal_object_monitored(window, 1);
        // Refreshed in every pass in which the focal object is monitored, so it tells when the
        // object last held the focus and not when it gained it.
        focus_time = now_ms;
    }
    if (manager && manager->get_monitor_modals(window))
    {
        PTRLLIST* modals = manager->get_modal_screen_objects(window);
        WM_SCREEN_OBJECT* topmost = nullptr;
        // From the tail, because the object appended last lies on top. Hidden ones are passed
        // over.
        if (modals)
            for (const LISTNODE* node = modals->tail; node != nullptr && topmost == nullptr; node = node->prev)
                if (WM_SCREEN_OBJECT* object = object_of(node); object && object->shown)
                    topmost = object;
        if (topmost)
        {
            // Switched off while the modal object runs. Otherwise its own monitor would find
            // itself as the topmost one and call itself without end.
            manager->set_monitor_modals(window, 0);
            // An area of 0 or more is turned into the modal form -2 - area, so area 2 becomes -4.
            if (topmost->area >= 0)
                topmost->set_area(static_cast<int16_t>(-2 - area));
            // Cleared beforehand, so that only a request made during this monitor call closes the
            // object below.
            topmost->close_requested = 0;
            const WM_MESG result = topmost->monitor();
            // The window may have been closed by the modal object.
            manager = wm();
            if (manager == nullptr)
                return result;
            manager->set_monitor_modals(window, 1);
            // The object may have been deleted by its own monitor. Membership is tested by
            // address, and topmost is dereferenced only when it is still listed.
            const bool listed = wm_list_contains(manager->get_modal_screen_objects(window), topmost);
            if (!listed)
                return result == WM_MESG_REMOVE_MODAL ? 0 : result;
            if (result != WM_MESG_REMOVE_MODAL && !topmost->close_requested)
                return result;
            // A shown modal object takes up the whole call: on each path here this object's own
            // children get no turn, not even in the pass that closes the dialog.
            remove_modal_object(topmost, 1, 0);
            return 0;
        }
    }
    // Tested only after the modal part, so a dialog is still polled when the object passing on the
    // call is hidden.
    if (!shown)
        return 0;
    {
        WM_OBJECT_SNAPSHOT walk(&children);
        // Last to first, the reverse of the drawing order in check_for_redraw: where siblings
        // overlap, the one drawn on top gets the input first.
        for (int32_t i = walk.size() - 1; i >= 0; --i)
        {
            WM_SCREEN_OBJECT* child = walk.at(i);
            if (child == nullptr)
                continue;
            // A result other than the removal request goes straight up, which skips the remaining
            // children and this object's own handling.
            const WM_MESG result = child->monitor();
            if (result == WM_MESG_REMOVE_CHILD)
            {
                // The child may already have left the list on its own.
                if (wm_list_contains(&children, child))
                    remove_object(child, 1, 1);
            }
            else if (result != 0)
                return result;
        }
    }
    if (alt_handle_callback && manager)
    {
        int16_t px = MOUSE::x, py = MOUSE::y;
        uint8_t down = (MOUSE::buttons & 2u) ? 1 : 0;
        KEYBOARD keyboard;
        const uint8_t return_now = keyboard.get_key_value(KEY_RETURN) ? 1 : 0;
        // Control+Return on the focal object acts as the right button, with the pointer taken to
        // be at the object's centre. return_key_down still holds the previous pass's state, so the
        // release is seen there too: in the pass after Return goes up, return_now is 0 and
        // return_key_down is 1, the centre is used again, and down becomes 0.
        if (focal_window_is(window) && manager->get_focal_object(window) == this &&
            keyboard.get_key_value(KEY_CONTROL) && (return_now || return_key_down))
        {
            px = static_cast<int16_t>(x + width / 2);
            py = static_cast<int16_t>(y + height / 2);
            down = return_now;
        }
        return_key_down = return_now;
        if (!down)
        {
            if (manager->get_right_mouse_object(window) == this)
            {
                // The claim is dropped before the callback and also when the pointer has moved
                // away; a release outside the object thus ends the press without a call.
                // alt_handle_mode 0 calls on the press, 1 on the release, 2 on both.
                manager->set_right_mouse_object(window, nullptr);
                if (is_in_it(px, py) && (alt_handle_mode == 1 || alt_handle_mode == 2))
                    return alt_handle_callback(this, alt_data1, alt_data2);
            }
        }
        else if (manager->get_right_mouse_object(window) == nullptr && is_in_it(px, py))
        {
            // Only one object per window can hold the press, and the null test above keeps it with
            // the first taker. Children are monitored before their parent, so the inner object
            // wins.
            manager->set_right_mouse_object(window, this);
            take_focus(0);
            if (alt_handle_mode == 0 || alt_handle_mode == 2)
                return alt_handle_callback(this, alt_data1, alt_data2);
        }
    }
    // Called in each pass for as long as the button is down. There is no hit test here, so the
    // callback runs wherever the pointer is.
    if ((kind_flags & KIND_CALL_WHILE_HELD) && handle_callback && (MOUSE::buttons & 1u))
        return handle_callback(this, handle_data1, handle_data2);
    return 0;
}

// ---- hit tests

uint8_t WM_SCREEN_OBJECT::is_in_it(int16_t px, int16_t py)
{
    // Children are asked as well because they may reach beyond this object's rectangle.
    return shown && (is_in_me(px, py) || is_in_child(px, py));
}

uint8_t WM_SCREEN_OBJECT::is_in_me(int16_t px, int16_t py)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr || !manager->is_object_on_focal_window(this))
        return 0;
    const WM_REGION* region = manager->get_is_in_me_region(window);
    if (region == nullptr || !shown)
        return 0;
    // A negative left edge means that no limit is set. The region's edges are inclusive, while the
    // object's own right and bottom edges below are exclusive.
    if (region->left >= 0 &&
        (px < region->left || px > region->right || py < region->top || py > region->bottom))
        return 0;
    return px >= x && px < x + width && py >= y && py < y + height;
}

uint8_t WM_SCREEN_OBJECT::is_in_child(int16_t px, int16_t py)
{
    for (const LISTNODE* node = children.head; node != nullptr; node = node->next)
        if (WM_SCREEN_OBJECT* child = object_of(node); child->shown && child->is_in_it(px, py))
            return 1;
    return 0;
}

WM_SCREEN_OBJECT* WM_SCREEN_OBJECT::find_object_at_pos(int16_t px, int16_t py)
{
    if (!shown || !is_in_it(px, py))
        return nullptr;
    // The object itself is the answer unless a descendant is hit. Later children replace earlier
    // ones, which matches the drawing order: of two overlapping siblings, the one added last is
    // found.
    WM_SCREEN_OBJECT* found = this;
    for (const LISTNODE* node = children.head; node != nullptr; node = node->next)
        if (WM_SCREEN_OBJECT* child = object_of(node); child->shown)
            if (WM_SCREEN_OBJECT* hit = child->find_object_at_pos(px, py))
                found = hit;
    return found;
}

// Searches the descendants at every depth, hidden ones included. The object itself is not counted,
// so callers compare it separately.
uint8_t WM_SCREEN_OBJECT::find_object(WM_SCREEN_OBJECT* object)
{
    for (const LISTNODE* node = children.head; node != nullptr; node = node->next)
    {
        WM_SCREEN_OBJECT* child = object_of(node);
        if (child == object || child->find_object(object))
            return 1;
    }
    return 0;
}

// ---- geometry

void WM_SCREEN_OBJECT::move(int16_t new_x, int16_t new_y)
{
    if (new_x == x && new_y == y)
        return;
    // The children go first, while x and y still hold the old position that their offsets are
    // measured from. Moving a parent from 100 to 150 takes a child at 120 to 150 + 120 - 100 =
    // 170.
    WM_OBJECT_SNAPSHOT walk(&children);
    for (int32_t i = 0; i < walk.size(); ++i)
        if (WM_SCREEN_OBJECT* child = walk.at(i))
            child->move(static_cast<int16_t>(new_x + child->x - x), static_cast<int16_t>(new_y + child->y - y));
    const bool mark = shown && drawn_parent(*this);
    // The old place is marked before the change and the new one after it; without the first, the
    // old picture would stay on screen.
    if (mark)
        mark_own(*this);
    x = new_x;
    y = new_y;
    if (mark)
        mark_own(*this);
}

void WM_SCREEN_OBJECT::resize(int16_t new_width, int16_t new_height, uint8_t with_children)
{
    if (new_width == width && new_height == height)
        return;
    const bool mark = shown && drawn_parent(*this);
    if (mark)
        mark_own(*this);
    if (with_children)
    {
        // Children grow by the same amount, not in proportion: a parent going from 200 to 260
        // takes a child from 80 to 140. This needs the old width and height, so they are replaced
        // only after the walk.
        WM_OBJECT_SNAPSHOT walk(&children);
        for (int32_t i = 0; i < walk.size(); ++i)
            if (WM_SCREEN_OBJECT* child = walk.at(i))
                child->resize(static_cast<int16_t>(child->width + new_width - width),
                              static_cast<int16_t>(child->height + new_height - height), with_children);
    }
    width = new_width;
    height = new_height;
    if (mark)
        mark_own(*this);
}

// Applied to the whole subtree, so that descendants agree with their root about the area.
void WM_SCREEN_OBJECT::set_area(int16_t new_area)
{
    area = new_area;
    for (const LISTNODE* node = children.head; node != nullptr; node = node->next)
        object_of(node)->set_area(new_area);
}

// ---- children and modal objects

void WM_SCREEN_OBJECT::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    if (object == nullptr || object == this)
        return;
    // With relative set, the object's position is read as an offset from this one and turned into
    // window coordinates, which is what every object in the tree holds. release_kept undoes this.
    if (relative)
        object->move(static_cast<int16_t>(x + object->get_x()), static_cast<int16_t>(y + object->get_y()));
    object->set_area(area);
    // Appended at the tail whatever the list's cursor says.
    LISTNODE* cursor = children.current;
    children.current = nullptr;
    children.add_node(object);
    children.current = cursor;
    object->parent = this;
    // This object's own drawn flag is the one to test, since it is now the parent.
    if (object->shown && drawn)
        mark_own(*object);
}

namespace
{
    // What remove_object and remove_modal_object do to an object they keep.
    void release_kept(WM_SCREEN_OBJECT& owner, WM_SCREEN_OBJECT& object, uint8_t relative)
    {
        // Undoes the modal coding: an owner with area -4 gives the object area 2. An owner whose
        // area is -1 or more gives 0.
        object.set_area(static_cast<int16_t>(owner.area < -1 ? -2 - owner.area : 0));
        if (relative)
            object.move(static_cast<int16_t>(object.get_x() - owner.x), static_cast<int16_t>(object.get_y() - owner.y));
        // Cleared after the move, because a move of an object still shown marks its old and new
        // place only through its parent.
        object.parent = nullptr;
    }
}

void WM_SCREEN_OBJECT::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    // An object that is not a child is ignored, so asking twice for the same removal does nothing
    // the second time, and no stale pointer is dereferenced.
    if (object == nullptr || !wm_list_contains(&children, object))
        return;
    children.remove_node(object);
    ++list_edits;
    // Hidden while parent is still set: that is what gets the vacated place marked, before the
    // object is deleted or released.
    object->hide(0, 0);
    if (delete_it && !object->owned_elsewhere)
        delete object;
    else
        release_kept(*this, *object, relative);
}

void WM_SCREEN_OBJECT::add_modal_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    WM_WINDOW_MANAGER* manager = wm();
    PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (object == nullptr || modals == nullptr)
        return;
    if (relative)
        object->move(static_cast<int16_t>(x + object->get_x()), static_cast<int16_t>(y + object->get_y()));
    // Modal objects carry their area as -2 - area, so 0 becomes -2 and 3 becomes -5. A value
    // already negative is passed on as it is: a dialog opened from a dialog keeps the same area,
    // and -1 stays -1.
    object->set_area(static_cast<int16_t>(area >= 0 ? -2 - area : area));
    // Appended at the tail whatever the list's cursor says.
    LISTNODE* cursor = modals->current;
    modals->current = nullptr;
    modals->add_node(object);
    modals->current = cursor;
    if (object->shown && drawn)
        mark_own(*object);
    // The parent is set although the object is not in children: a modal object is reached through
    // the window's modal list alone, where the tail is the topmost place.
    object->parent = this;
}

void WM_SCREEN_OBJECT::remove_modal_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    WM_WINDOW_MANAGER* manager = wm();
    PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (object == nullptr || !wm_list_contains(modals, object))
        return;
    // Off the list before a possible delete, and list_edits follows, so that walks in progress
    // skip the object.
    modals->remove_node(object);
    ++list_edits;
    if (drawn_parent(*this))
        mark_own(*this);
    if (delete_it && !object->owned_elsewhere)
        delete object;
    else
        release_kept(*this, *object, relative);
}

void WM_SCREEN_OBJECT::clear_objects(uint8_t all_modals, uint8_t, uint8_t delete_children)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return;
    if (PTRLLIST* modals = manager->get_modal_screen_objects(window))
    {
        // Last to first over a snapshot, since deleting one modal object may take others off the
        // list.
        WM_OBJECT_SNAPSHOT walk(modals);
        for (int32_t i = walk.size() - 1; i >= 0; --i)
        {
            WM_SCREEN_OBJECT* object = walk.at(i);
            if (object == nullptr)
                continue;
            if (all_modals)
            {
                // Objects owned elsewhere are only hidden here and stay listed until the list is
                // cleared below.
                if (object->owned_elsewhere)
                    object->hide(0, 0);
                else
                {
                    modals->remove_node(object);
                    ++list_edits;
                    delete object;
                }
            }
            else if (object->hide_on_screen_refresh())
            {
                // Hidden before the removal, because the removal clears the parent through which
                // the place is marked. The object is kept, not deleted.
                object->hide(0, 0);
                remove_modal_object(object, 0, 0);
            }
        }
        if (all_modals)
        {
            // Whatever is left is owned elsewhere: only the list lets go.
            modals = manager->get_modal_screen_objects(window);
            if (modals && modals->count)
            {
                modals->clear();
                ++list_edits;
            }
        }
    }
    if (delete_children)
    {
        // Last to first, each child off the list before it goes, so a
        // destructor that walks this list never meets a freed child.
        while (children.tail != nullptr)
        {
            WM_SCREEN_OBJECT* child = object_of(children.tail);
            children.remove_node(child);
            ++list_edits;
            // A child may be on the modal list too. It has to leave both lists before it is
            // deleted or let go.
            if (PTRLLIST* modals = manager->get_modal_screen_objects(window); wm_list_contains(modals, child))
            {
                modals->remove_node(child);
                ++list_edits;
            }
            if (child->owned_elsewhere)
            {
                child->hide(0, 0);
                child->parent = nullptr;
            }
            else
                delete child;
        }
    }
    if (shown && drawn_parent(*this))
        mark_own(*this);
}

// ---- drawing

uint8_t WM_SCREEN_OBJECT::is_in_redraw_area()
{
    WM_WINDOW_MANAGER* manager = wm();
    const WM_REGION* r = manager ? manager->get_update_region(window) : nullptr;
    if (r == nullptr)
        return 0;
    // An overlap test with inclusive edges, widened by the ink at the sides. An object at x 100
    // with width 50 ends at 149 and misses a region starting at 150, but with ink_right 1 it
    // touches it.
    return x - ink_left <= r->right && x + width - 1 + ink_right >= r->left && y <= r->bottom &&
           y + height - 1 >= r->top;
}

uint8_t WM_SCREEN_OBJECT::is_obscuring(int16_t, int16_t, int16_t, int16_t)
{
    // The base answer is that nothing is covered, so by default what lies beneath is drawn as
    // well.
    return 0;
}

// Two questions in one. With by_modals 0: does something in this object's subtree cover the
// rectangle, so that drawing the object itself would be wasted? With by_modals 1: does a modal
// object lying above it cover the rectangle? A rectangle that misses the object altogether counts
// as not covered.
uint8_t WM_SCREEN_OBJECT::is_obscured(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t by_modals)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr)
        return 0;
    if (x2 < x || x1 > x + width - 1 || y2 < y || y1 > y + height - 1)
        return 0;
    if (!by_modals)
    {
        for (const LISTNODE* node = children.head; node != nullptr; node = node->next)
        {
            WM_SCREEN_OBJECT* child = object_of(node);
            if ((child->shown && child->is_obscuring(x1, y1, x2, y2)) || child->is_obscured(x1, y1, x2, y2, 0))
                return 1;
        }
        return 0;
    }
    const PTRLLIST* modals = manager->get_modal_screen_objects(window);
    if (modals == nullptr)
        return 0;
    for (const LISTNODE* node = modals->tail; node != nullptr; node = node->prev)
    {
        WM_SCREEN_OBJECT* object = object_of(node);
        // Walking down from the top, the search ends at this object or at the modal object
        // containing it: those further down lie beneath and cannot cover it.
        if (object == this || object->find_object(this))
            break;
        if (object->shown && object->is_obscuring(x1, y1, x2, y2))
            return 1;
    }
    return 0;
}

// Draws parent before children and children in list order, so later ones end up on top. The early
// returns come before the outermost flag is taken, so it needs no restoring there.
void WM_SCREEN_OBJECT::check_for_redraw()
{
    WM_WINDOW_MANAGER* manager = wm();
    if (!shown || manager == nullptr)
        return;
    const char index = window < 0 ? 0 : window;
    IMAGE* back = manager->get_back_buffer(index);
    const WM_REGION* region = manager->get_update_region(index);
    if (back == nullptr || region == nullptr)
        return;
    // A copy, so that the tests and the clipping keep to one region even if drawing changes the
    // manager's own.
    const WM_REGION r = *region;
    const uint8_t outermost = outermost_redraw;
    int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    if (outermost)
    {
        outermost_redraw = 0;
        // Only the outermost call sets the clipping and puts it back; nested objects draw within
        // the same rectangle.
        back->add_rect_to_active_area(r.left, r.top, r.right, r.bottom);
    }
    // An object that has just lost the focus gets past this test even outside the region. For
    // others outside it, drawn is still set, so that later changes beneath them are marked.
    if (!is_in_redraw_area() && !lost_focus)
    {
        draw_pending = 0;
        drawn = 1;
    }
    else if (is_obscured(r.left, r.top, r.right, r.bottom, 1))
    {
        draw_pending = 0;
        drawn = 1;
    }
    else
    {
        // Only the object's own drawing is skipped when a child covers the region. The children
        // are walked in either case.
        if (!is_obscured(r.left, r.top, r.right, r.bottom, 0))
            draw_object();
        draw_pending = 0;
        drawn = 1;
        // A child that is also on the modal list is left to check_modal_redraw, which draws it in
        // its modal order.
        PTRLLIST* modals = manager->get_modal_screen_objects(index);
        WM_OBJECT_SNAPSHOT walk(&children);
        for (int32_t i = 0; i < walk.size(); ++i)
            if (WM_SCREEN_OBJECT* child = walk.at(i); child && !wm_list_contains(modals, child))
                child->check_for_redraw();
    }
    if (outermost)
    {
        back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
        outermost_redraw = 1;
    }
    lost_focus = 0;
}

void WM_SCREEN_OBJECT::check_modal_redraw()
{
    WM_WINDOW_MANAGER* manager = wm();
    PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (modals == nullptr)
        return;
    checking_modal_redraw = 1;
    // From head to tail, so the topmost modal object is drawn last, over the others.
    WM_OBJECT_SNAPSHOT walk(modals);
    for (int32_t i = 0; i < walk.size(); ++i)
    {
        WM_SCREEN_OBJECT* object = walk.at(i);
        if (object == nullptr)
            continue;
        if (object->area >= 0)
            object->set_area(static_cast<int16_t>(-2 - area));
        object->check_for_redraw();
    }
    checking_modal_redraw = 0;
}

// Redraws one object's rectangle at once instead of waiting for the pass. It puts that rectangle
// in place of the update region and the active area, builds up everything that shows there from
// the background upwards, and then restores both.
void WM_SCREEN_OBJECT::force_draw_object()
{
    if (window == -1)
        window = 0;
    WM_WINDOW_MANAGER* manager = wm();
    WM_PAGE_MANAGER* pages = manager ? manager->get_page_manager(window) : nullptr;
    WM_REGION* region = manager ? manager->get_update_region(window) : nullptr;
    IMAGE* back = manager ? manager->get_back_buffer(window) : nullptr;
    if (pages == nullptr || region == nullptr || back == nullptr)
        return;
    const WM_REGION saved_region = *region;
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const int16_t x2 = static_cast<int16_t>(x + width - 1), y2 = static_cast<int16_t>(y + height - 1);
    *region = WM_REGION{y, x, x2, y2};
    back->set_active_area(x, y, x2, y2);
    // The background goes first, as the areas and modal objects are drawn over it. A background
    // without width is left out.
    if (IMAGE* background = pages->get_background(1); background && background->width > 0)
        back->copy(background, 0, 0, 0, 0, background->width, background->height, IMAGE_COPY_TYPE_BLEND, 255);
    for (int16_t i = 0; i < pages->area_count; ++i)
        pages->get_area_object(i)->check_for_redraw();
    // Needs at least one area, which the page manager's constructor insists on.
    pages->get_area_object(0)->check_modal_redraw();
    // An object whose area is -1 is drawn explicitly, and last.
    if (area == -1)
        check_for_redraw();
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
    *region = saved_region;
}

void WM_SCREEN_OBJECT::draw_arrow(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour,
                                  SCROBJ_ARROW_TYPE type, uint8_t enabled, int16_t gap_x, int16_t gap_y)
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr)
        return;
    // A gap of -1 means a third of the extent: 0 .. 29 gives 30 / 3 = 10.
    if (gap_x == -1)
        gap_x = static_cast<int16_t>((x2 - x1 + 1) / 3);
    if (gap_y == -1)
        gap_y = static_cast<int16_t>((y2 - y1 + 1) / 3);
    IMAGE* image = nullptr;
    switch (type)
    {
    case SCROBJ_ARROW_UP: image = enabled ? &up_arrow_image : &disabled_up_arrow_image; break;
    case SCROBJ_ARROW_DOWN: image = enabled ? &down_arrow_image : &disabled_down_arrow_image; break;
    case SCROBJ_ARROW_LEFT: image = enabled ? &left_arrow_image : &disabled_left_arrow_image; break;
    case SCROBJ_ARROW_RIGHT: image = enabled ? &right_arrow_image : &disabled_right_arrow_image; break;
    default: return;
    }
    // A loaded image replaces the drawn lines, and colour and gaps then play no part. It is
    // centred: x1 10, x2 40 and an image width of 16 put it at 10 + (30 - 16) / 2 = 17.
    if (image->width > 0)
    {
        back->copy(image, 0, 0, static_cast<int16_t>(x1 + (x2 - x1 - image->width) / 2),
                   static_cast<int16_t>(y1 + (y2 - y1 - image->height) / 2), image->width, image->height,
                   IMAGE_COPY_TYPE_BLEND, 255);
        return;
    }
    const int16_t mid_x = static_cast<int16_t>(x1 + (x2 - x1 + 1) / 2);
    const int16_t mid_y = static_cast<int16_t>(y1 + (y2 - y1 + 1) / 2);
    auto line = [&](int a, int b, int c, int d) {
        back->draw_line(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                        static_cast<int16_t>(d), colour, 1, 0);
    };
    switch (type)
    {
    // The triangle is filled by a fan of lines, one from each base pixel to the tip. For 0 .. 29
    // both ways with gaps of 10, the base runs from x 10 to 19 at y 19, and the lines meet at (15,
    // 10). The other directions are the same fan turned round.
    case SCROBJ_ARROW_UP:
        for (int i = x1 + gap_x; i <= x2 - gap_x; ++i)
            line(i, y2 - gap_y, mid_x, y1 + gap_y);
        break;
    case SCROBJ_ARROW_DOWN:
        for (int i = x1 + gap_x; i <= x2 - gap_x; ++i)
            line(mid_x, y2 - gap_y, i, y1 + gap_y);
        break;
    case SCROBJ_ARROW_LEFT:
        for (int i = y1 + gap_y; i <= y2 - gap_y; ++i)
            line(x1 + gap_x, mid_y, x2 - gap_x, i);
        break;
    case SCROBJ_ARROW_RIGHT:
        for (int i = y1 + gap_y; i <= y2 - gap_y; ++i)
            line(x1 + gap_x, i, x2 - gap_x, mid_y);
        break;
    }
}

// ---- focus

void WM_SCREEN_OBJECT::take_focus(uint8_t)
{
    WM_WINDOW_MANAGER* manager = wm();
    if (manager == nullptr || !can_have_focus() || !shown || has_focus())
        return;
    lost_focus = 0;
    // While the active dialog is being dragged the focus stays where it is.
    if (WM_SCREEN_OBJECT* dialog = manager->get_active_dialog(window); dialog && dialog->is_dragging())
        return;
    WM_SCREEN_OBJECT* previous = manager->get_focal_object(window);
    // Set before either callback runs, so that has_focus already gives the new answer in both. The
    // loser is told first, then this object.
    manager->set_focal_object(window, this);
    if (previous)
    {
        // Only if shown, since request_draw would make a hidden object visible.
        if (previous->shown)
            previous->request_draw(0, 0);
        // Lets the old holder through the region test of its next check_for_redraw, which clears
        // the flag again.
        previous->lost_focus = 1;
        if (previous->focus_callback)
            previous->focus_callback(previous, previous->focus_data);
    }
    if (shown)
        request_draw(0, 0);
    if (focus_callback)
        focus_callback(this, focus_data);
    // Counts as monitored for this pass, since the object's own turn in monitor may already be
    // over.
    manager->set_focal_object_monitored(window, 1);
    focus_time = now_ms;
}

void WM_SCREEN_OBJECT::give_focus_to_prev_object()
{
    if (!has_focus())
        return;
    if (WM_PAGE_MANAGER* pages = get_page_manager())
    {
        // Only a request: the page manager's pass carries out the move. The opposite request is
        // withdrawn, so the last one asked for wins. An object without the focus cannot ask.
        pages->focus_back_requested = 1;
        pages->focus_forward_requested = 0;
    }
}

void WM_SCREEN_OBJECT::give_focus_to_next_object()
{
    if (!has_focus())
        return;
    if (WM_PAGE_MANAGER* pages = get_page_manager())
    {
        pages->focus_forward_requested = 1;
        pages->focus_back_requested = 0;
    }
}
