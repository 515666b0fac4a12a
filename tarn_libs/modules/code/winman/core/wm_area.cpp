// Page-history entries and areas.
#include "tarn_libs/modules/code/winman/core/wm_area.h"

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/platform/code/tarn_utils.h"

// Keeps the page history of an area and hands each entry's data back through its destroy callback.
// Emptying an entry forgets its data, while releasing it runs the callback first, so an entry
// released twice calls it once. Clearing an area drops the page's objects, then releases the
// history and the queued page.
void WM_SCREEN_INFO::empty()
{
    *this = WM_SCREEN_INFO{};
    unique = static_cast<uint32_t>(get_unique_id());
}

void WM_SCREEN_INFO::release()
{
    if (destroy_callback)
        destroy_callback(data);
    empty();
}

bool WM_SCREEN_INFO::operator==(const WM_SCREEN_INFO& other) const
{
    if (create_callback != other.create_callback || destroy_callback != other.destroy_callback ||
        monitor_callback != other.monitor_callback || data_compare_func != other.data_compare_func ||
        objects_deleting_callback != other.objects_deleting_callback || unique != other.unique)
        return false;
    return data_compare_func ? data_compare_func(data, other.data) != 0 : data == other.data;
}

WM_AREA::WM_AREA(char window) : container(window)
{
    // Emptied before clear() runs, so its releases find no destroy callback to call.
    for (WM_SCREEN_INFO& entry : history)
        entry.empty();
    next_page.empty();
    current_index = 0;
    clear();
}

WM_AREA::~WM_AREA()
{
    clear();
    container.clear_objects(1, 0, 1);
    next_page.release();
    for (int32_t i = HISTORY_SIZE - 1; i >= 0; --i)
        history[i].release();
}

void WM_AREA::clear()
{
    const uint8_t was_shown = container.shown;
    // Runs while the page's objects and data still exist; the objects go next, the data after
    // them.
    if (current().objects_deleting_callback)
        if (WM_PAGE_MANAGER* pages = container.get_page_manager())
            current().objects_deleting_callback(*pages);
    container.clear_objects(0, 0, 1);
    // Puts both flags back as they were, so clearing neither shows a hidden container nor hides a
    // shown one.
    if (container.shown != was_shown || container.draw_pending != was_shown)
    {
        if (was_shown)
            container.request_draw(0, 0);
        else
            container.hide(0, 0);
        container.shown = was_shown;
        container.draw_pending = was_shown;
    }
    for (WM_SCREEN_INFO& entry : history)
        entry.release();
    // A page queued but never shown is owned here alone: a window closed
    // before its next pass would otherwise lose it.
    next_page.release();
    clear_requested = reload_requested = rebuild_requested = change_requested = 0;
    target_index = -1;
    current_index = 0;
    // Entry 0 counts even when empty, so current() has a valid index.
    history_count = 1;
}
