// The container object.
#include "tarn_libs/modules/code/winman/core/wm_manager.h"

#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"

// A container that borrows its window's size when it lacks one and clips drawing to its own
// rectangle. The size is settled lazily, on the first size query or redraw check.
WM_MANAGER::WM_MANAGER(char window_index) : WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, window_index)
{
    kind_flags |= KIND_MANAGER;
}

WM_MANAGER::~WM_MANAGER() = default;

void WM_MANAGER::init_size()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (manager == nullptr || (width >= 1 && height >= 1))
        return;
    const OPEN_GRAPHICS_SIZES size = manager->get_display_dimensions(window);
    const OPEN_GRAPHICS_SIZES minimum = manager->get_min_dimensions(window);
    // Each side is filled alone: with width 0 and height 50, only the width changes.
    if (width < 1)
        width = size.width >= 1 ? size.width : minimum.width;
    if (height < 1)
        height = size.height >= 1 ? size.height : minimum.height;
}

void WM_MANAGER::resize(int16_t new_width, int16_t new_height, uint8_t)
{
    if (new_width == width && new_height == height)
        return;
    // Marks the old rectangle, so it must precede the new size. Edges are inclusive: x 10 and
    // width 100 give 10 to 109.
    mark_redraw_subarea(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + height - 1), 32);
    width = new_width;
    height = new_height;
    if (shown)
        request_draw(0, 0);
}

int16_t WM_MANAGER::get_width()
{
    init_size();
    return width;
}

int16_t WM_MANAGER::get_height()
{
    init_size();
    return height;
}

void WM_MANAGER::check_for_redraw()
{
    init_size();
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr)
    {
        WM_SCREEN_OBJECT::check_for_redraw();
        return;
    }
    // The clip narrows a buffer others draw to as well, so its former area is restored after the
    // base class's pass.
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    back->add_rect_to_active_area(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + height - 1));
    WM_SCREEN_OBJECT::check_for_redraw();
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
}
