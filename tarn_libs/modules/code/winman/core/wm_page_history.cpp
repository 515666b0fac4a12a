// Page changes and the page history of the page manager's areas.
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"

namespace
{
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }

    void mark_object(WM_SCREEN_OBJECT& object)
    {
        // Through the virtual size: an area's container learns its size
        // from the window the first time it is asked.
        object.mark_redraw_subarea(object.x, object.y, static_cast<int16_t>(object.x + object.get_width() - 1),
                                   static_cast<int16_t>(object.y + object.get_height() - 1), 32);
    }

    // Undoes the hiding that change_page does around a page change. An object whose two flags
    // already match is left alone, which saves a redraw; otherwise it is marked, provided its
    // parent has been drawn.
    void restore_shown(WM_SCREEN_OBJECT& object, uint8_t was_shown)
    {
        if (object.shown == was_shown && object.draw_pending == was_shown)
            return;
        object.shown = was_shown;
        object.draw_pending = was_shown;
        if (object.parent && object.parent->drawn)
            mark_object(object);
    }
}

void WM_PAGE_MANAGER::set_next_page(int32_t index, WM_SCREEN_INFO::CREATE create, WM_SCREEN_INFO::DESTROY destroy,
                                    void* data, WM_SCREEN_INFO::MONITOR monitor_cb, uint8_t keep, uint32_t unique,
                                    WM_SCREEN_INFO::OBJECTS_DELETING objects_deleting)
{
    WM_AREA* a = get_area(index);
    if (create == nullptr || a == nullptr)
        return;
    set_current_area(index);
    WM_SCREEN_INFO& next = a->next_page;
    // A request replaced before change_page ran still owns its data, so it is released before the
    // fields are overwritten.
    if (next.data)
        next.release();
    next.keep = keep;
    next.create_callback = create;
    next.destroy_callback = destroy;
    next.monitor_callback = monitor_cb;
    next.objects_deleting_callback = objects_deleting;
    next.data = data;
    if (next.unique != 0)
        next.unique = unique;
    // The latest request wins: a history entry chosen earlier would otherwise send change_page
    // down its history branch.
    a->target_index = -1;
}

// Carries out what was asked of one area. A clear comes first; a reload counts only when neither a
// new page nor a history entry is waiting. With nothing asked, the area becomes current and its
// objects stay.
void WM_PAGE_MANAGER::change_page(int32_t index)
{
    WM_AREA* a = get_area(index);
    if (a == nullptr)
        return;
    set_current_area(index);
    WM_MANAGER& c = a->container;
    // Read before hide changes it, so a hidden area stays hidden after the change.
    const uint8_t was_shown = c.shown;
    if (a->clear_requested)
    {
        a->clear();
        return;
    }
    WM_WINDOW_MANAGER* manager = wm();
    if (a->next_page.create_callback == nullptr && a->target_index == -1)
    {
        if (!a->reload_requested)
            return;
        a->reload_requested = 0;
        // The page is told while its objects still exist; the clear below takes them away.
        if (a->current().objects_deleting_callback)
            a->current().objects_deleting_callback(*this);
        c.clear_objects(0, 0, 1);
        restore_shown(c, was_shown);
        if (a->current().create_callback)
            a->current().create_callback(*this);
        // The manager is fetched again after the callback. The focus moves only if create left the
        // window without a focal object.
        if ((manager = wm()) && manager->get_focal_object(window) == nullptr)
            give_focus_to_next_object();
        mark_object(c);
        check_for_draw();
        return;
    }
    c.hide(0, 1);
    if (a->current().objects_deleting_callback)
        a->current().objects_deleting_callback(*this);
    c.clear_objects(0, 0, 1);
    if (a->target_index == -1)
    {
        WM_SCREEN_INFO* h = a->history;
        // The same page asked for again takes the place of the current entry, so repeating a
        // request does not pile up history.
        if (a->current() == a->next_page)
            a->current().keep = 0;
        bool pushed_without_shift = false;
        if (!a->current().keep)
            a->current().release();
        else
        {
            // A kept page stays behind and the new one takes the next slot. With 5 entries and the
            // current one at 2, the index becomes 3, entries 4 and then 3 are released and the
            // count ends at 4. An unkept page is replaced at 2 instead, which leaves a count of 3.
            ++a->current_index;
            if (a->current_index == WM_AREA::HISTORY_SIZE)
            {
                // The history is full: the oldest entry goes and the rest move down one. The last
                // slot is then emptied, not released, because its page now lives one slot lower.
                h[0].release();
                for (int32_t i = 1; i < WM_AREA::HISTORY_SIZE; ++i)
                    h[i - 1] = h[i];
                h[WM_AREA::HISTORY_SIZE - 1].empty();
                a->history_count = WM_AREA::HISTORY_SIZE;
                a->current_index = WM_AREA::HISTORY_SIZE - 1;
            }
            else
                pushed_without_shift = true;
        }
        for (int32_t i = a->current_index + 1; i < a->history_count; ++i)
            h[i].release();
        // Without a shift, the slot about to be written may hold an old forward entry, which must
        // be released before it is overwritten. After a shift the slot is already empty.
        if (pushed_without_shift && a->current_index < a->history_count)
            h[a->current_index].release();
        a->current() = a->next_page;
        a->history_count = a->current_index + 1;
    }
    else
    {
        if (!a->current().keep)
        {
            a->current().release();
            --a->history_count;
        }
        a->current_index = a->target_index;
    }
    // A new page now belongs to the history, so the pending entry is emptied without destroying
    // the page.
    a->next_page.empty();
    a->target_index = -1;
    if (a->current().create_callback)
        a->current().create_callback(*this);
    if ((manager = wm()) && manager->get_focal_object(window) == nullptr)
        give_focus_to_next_object();
    mark_object(c);
    restore_shown(c, was_shown);
    a->reload_requested = 0;
    a->rebuild_requested = 0;
}

void WM_PAGE_MANAGER::go_to_page(int32_t index)
{
    if (get_area(index) == nullptr)
        return;
    // Starts at index and goes round: with 3 areas and index 1 the order is 1, 2, 0, and area 0 is
    // left current.
    for (int32_t k = 0; k < area_count; ++k)
        change_page((index + k) % area_count);
    check_for_draw();
}

void WM_PAGE_MANAGER::set_next_page_to_history(int32_t index, int32_t entry)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    if (a == nullptr || entry < 0 || entry >= a->history_count)
        return;
    // The current page is reloaded in place, and change_page does so only if no other request
    // waits.
    if (entry == a->current_index)
    {
        a->reload_requested = 1;
        return;
    }
    set_current_area(index == -1 ? current_area : index);
    a->next_page.empty();
    a->target_index = entry;
}

namespace
{
    // Walks away from the current entry and skips those with the same unique. With uniques 3, 3,
    // 5, 5, 7 and the current entry at 3, step -1 gives entry 1 and step 1 gives entry 4; a result
    // of -1 means there is none.
    int32_t find_unique(const WM_AREA& a, int step, bool need_create)
    {
        const uint32_t unique = a.history[a.current_index].unique;
        for (int32_t i = a.current_index + step; i >= 0 && i < a.history_count; i += step)
            if (a.history[i].unique != unique && (!need_create || a.history[i].create_callback))
                return i;
        return -1;
    }
}

void WM_PAGE_MANAGER::set_next_page_next_unique(int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    if (a == nullptr)
        return;
    if (const int32_t entry = find_unique(*a, 1, false); entry != -1)
        set_next_page_to_history(index, entry);
}

void WM_PAGE_MANAGER::set_next_page_back_unique(int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    if (a == nullptr)
        return;
    if (const int32_t entry = find_unique(*a, -1, false); entry != -1)
        set_next_page_to_history(index, entry);
}

uint8_t WM_PAGE_MANAGER::is_next_unique_valid(int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    // Stricter than set_next_page_next_unique: an entry counts only if it has a create callback.
    return a && find_unique(*a, 1, true) != -1;
}

uint8_t WM_PAGE_MANAGER::is_back_unique_valid(int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    return a && find_unique(*a, -1, true) != -1;
}

void WM_PAGE_MANAGER::clear_history(int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    if (a == nullptr)
        return;
    for (int32_t i = 0; i < a->history_count; ++i)
        if (i != a->current_index)
            a->history[i].release();
    if (a->current_index != 0)
    {
        a->history[0] = a->history[a->current_index];
        a->history[a->current_index].empty();
    }
    a->current_index = 0;
    // With keep off, the next new page replaces this one instead of stacking on it.
    a->history[0].keep = 0;
    a->history_count = 1;
}

void WM_PAGE_MANAGER::delete_page_from_history(int32_t entry, int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    // An index outside the used history would write past the array.
    if (a == nullptr || entry < 0 || entry >= a->history_count || entry == a->current_index)
        return;
    a->history[entry].release();
    for (int32_t i = entry + 1; i < a->history_count; ++i)
    {
        // Entries move down one, and the slot left behind is emptied so that a page keeps a single
        // owner.
        a->history[i - 1] = a->history[i];
        a->history[i].empty();
    }
    --a->history_count;
    // Follows the current page when it moves: deleting entry 1 with the current one at 3 leaves it
    // at 2.
    if (a->current_index > entry)
        --a->current_index;
}

void* WM_PAGE_MANAGER::get_page_data_from_history(int32_t entry, int32_t index)
{
    WM_AREA* a = get_area(index == -1 ? current_area : index);
    if (a == nullptr || entry < 0 || entry >= a->history_count)
        return nullptr;
    return a->history[entry].data;
}

uint8_t WM_PAGE_MANAGER::is_page_data_valid(void* data)
{
    // Compares addresses without touching the page behind them, over the pending entry and the
    // used history of each area.
    for (int16_t i = 0; i < area_count; ++i)
    {
        const WM_AREA& a = *areas[i];
        if (a.next_page.data == data)
            return 1;
        for (int32_t e = 0; e < a.history_count; ++e)
            if (a.history[e].data == data)
                return 1;
    }
    return 0;
}

void WM_PAGE_MANAGER::setup_page(WM_SCREEN_INFO& info)
{
    if (info.create_callback)
        info.create_callback(*this);
    WM_WINDOW_MANAGER* manager = wm();
    if (manager && manager->get_focal_object(window) == nullptr)
        give_focus_to_next_object();
}
