// Pages as classes.
#include "tarn_libs/modules/code/winman/core/wm_page_base.h"

#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"

namespace
{
    // Returns the page object behind the manager's current area, so a caller of the static
    // callbacks must make the page's area current first. The cast holds because setup stores the
    // page itself as the entry's data; an entry with other data must not use these callbacks.
    WM_PAGE_BASE* current_page(WM_PAGE_MANAGER& pm)
    {
        WM_AREA* area = pm.get_area(pm.current_area);
        return area ? static_cast<WM_PAGE_BASE*>(area->current().data) : nullptr;
    }

    WM_AREA* own_area(WM_PAGE_BASE& page)
    {
        // Before setup has run there is no manager, so add_object and remove_object do nothing and
        // the sizes read 0.
        if (page.page_manager == nullptr)
            return nullptr;
        // -1 is resolved again on each call, so such a page follows the manager's current area.
        return page.page_manager->get_area(page.area == -1 ? page.page_manager->current_area : page.area);
    }
}

void WM_PAGE_BASE::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    if (WM_AREA* a = own_area(*this))
        a->container.add_object(object, relative);
}

void WM_PAGE_BASE::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    if (WM_AREA* a = own_area(*this))
        a->container.remove_object(object, delete_it, relative);
}

int16_t WM_PAGE_BASE::get_width()
{
    WM_AREA* a = own_area(*this);
    return a ? a->container.get_width() : 0;
}

int16_t WM_PAGE_BASE::get_height()
{
    WM_AREA* a = own_area(*this);
    return a ? a->container.get_height() : 0;
}

void WM_PAGE_BASE::setup(int32_t wanted_area, WM_PAGE_MANAGER& pm, uint8_t keep, uint8_t wants_monitor,
                         uint32_t unique_id)
{
    const int32_t a = wanted_area == -1 ? pm.current_area : wanted_area;
    pm.set_next_page(a, create_callback, destroy_callback, this, wants_monitor ? monitor_callback : nullptr, keep,
                     unique_id, objects_deleting_callback);
    page_manager = &pm;
    unique = unique_id;
    area = wanted_area;
    // set_next_page has no parameter for the compare function, so it is put into the pending entry
    // afterwards; that call has just made the requested area current.
    if (WM_AREA* current = pm.get_area(pm.current_area))
        current->next_page.data_compare_func = data_compare_func;
}

void WM_PAGE_BASE::create_callback(WM_PAGE_MANAGER& pm)
{
    if (WM_PAGE_BASE* page = current_page(pm))
        page->create(pm);
}

void WM_PAGE_BASE::destroy_callback(void*& data)
{
    // The entry owns the page, so a page given to setup must come from new. Nulling the caller's
    // pointer keeps it from being deleted twice.
    delete static_cast<WM_PAGE_BASE*>(data);
    data = nullptr;
}

WM_MESG WM_PAGE_BASE::monitor_callback(WM_PAGE_MANAGER& pm)
{
    WM_PAGE_BASE* page = current_page(pm);
    return page ? page->monitor() : 0;
}

void WM_PAGE_BASE::objects_deleting_callback(WM_PAGE_MANAGER& pm)
{
    if (WM_PAGE_BASE* page = current_page(pm))
        page->objects_deleting();
}

uint8_t WM_PAGE_BASE::data_compare_func(void* a, void* b)
{
    // A null equals only another null; past this test both can be dereferenced.
    if (a == nullptr || b == nullptr)
        return a == b;
    return (*static_cast<WM_PAGE_BASE*>(a)) == (*static_cast<WM_PAGE_BASE*>(b));
}

WM_MESG WM_PAGE_BASE::handle_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2)
{
    // Controls pass no page manager, so it is looked up from the sender's window. The page is the
    // one of the current area, not one recorded in the sender.
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    WM_PAGE_MANAGER* pm = manager && sender ? manager->get_page_manager(sender->window) : nullptr;
    WM_PAGE_BASE* page = pm ? current_page(*pm) : nullptr;
    return page ? page->handle(sender, data1, data2) : 0;
}
