// The screen object's construction and what the window manager asks of it.
#include "tarn_libs/modules/code/winman/wm_screen_object.h"

#include "tarn_libs/modules/code/winman/wm_window_manager.h"

WM_SCREEN_OBJECT::WM_SCREEN_OBJECT(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2,
                                   char window_index)
    : window(window_index == -1 ? 0 : window_index), shown(visible), draw_pending(visible),
      handle_callback(callback), handle_data1(data1), handle_data2(data2)
{
}

WM_SCREEN_OBJECT::~WM_SCREEN_OBJECT()
{
    children.clear();
}

int16_t WM_SCREEN_OBJECT::get_active_modal_object_count(int16_t wanted_area) const
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    const PTRLLIST* modals = manager ? manager->get_modal_screen_objects(window) : nullptr;
    if (modals == nullptr)
        return 0;
    int16_t count = 0;
    // Walks the nodes, not the list's cursor: a caller may be walking it.
    for (const LISTNODE* node = modals->head; node != nullptr; node = node->next)
    {
        const auto* object = *static_cast<WM_SCREEN_OBJECT* const*>(node->data);
        if (object == nullptr || !object->shown)
            continue;
        if (wanted_area == -1 || object->area <= -1 || object->area == wanted_area)
            ++count;
    }
    return count;
}
