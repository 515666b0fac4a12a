// The profile grid itself: construction by type, rows, selection,
// scrolling, pictures over the cells' edges and the special object.
#include "tarn_libs/modules/code/gui/profile_grid.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/image_cache.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/platform/code/image.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Size and coordinate sums are done in int and narrowed here. Nothing is clamped, so a result
    // must already fit in 16 bits.
    int16_t s16(int32_t v) { return static_cast<int16_t>(v); }

    // The inner grid laid out again at its own size: WM_GRID::resize does
    // nothing for an unchanged size, so it is first made one narrower.
    void relayout(WM_GRID& grid)
    {
        // Both sizes are saved first because the next line overwrites the width. A grid 200 wide
        // is marked 199 and then resized to 200, which counts as a change and forces the layout.
        const int16_t w = grid.width, h = grid.height;
        grid.width = s16(w - 1);
        grid.resize(w, h, 1);
    }
}

// Looks up the skin's styles, builds the inner grid that holds the rows, and then picks one of two
// ways to size rows according to the type. The styles come first because setup needs them, and the
// row settings come last because they adjust a grid that is already set up.
PROFILE_GRID::PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char type, int16_t number_of_columns,
                           const int16_t* column_layout, int16_t visible_lines, const char* prefix,
                           HANDLE_CALLBACK callback, void* data1, void* data2, char window_index)
    : WM_SCREEN_OBJECT(1, callback, data1, data2, window_index), left_picture_images(10), right_picture_images(10)
{
    static int16_t PROFILE_ROW_HEIGHT_INDEX = -1;
    static int32_t PROFILE_GRID_INDEX = -1;
    static int32_t PROFILE_SCROLLBAR_INDEX = -1;
    static int32_t PROFILE_GRID_REPORT_INDEX = -1;
    const int16_t row_height_constant = GUI_SKIN::get_constant("PROFILE_ROW_HEIGHT", prefix, &PROFILE_ROW_HEIGHT_INDEX);
    WM_STYLE_SET* grid_style = GUI_SKIN::get_style_set("PROFILE_GRID", prefix, &PROFILE_GRID_INDEX);
    WM_STYLE_SET* scrollbar_style = GUI_SKIN::get_style_set("PROFILE_SCROLLBAR", prefix, &PROFILE_SCROLLBAR_INDEX);
    WM_STYLE_SET* report_style = GUI_SKIN::get_style_set("PROFILE_GRID_REPORT", prefix, &PROFILE_GRID_REPORT_INDEX);

    grid_type = type;
    x = x1;
    y = y1;
    // Both corners belong to the control, hence the + 1: x1 = 10 and x2 = 109 give a width of 100.
    width = s16(x2 - x1 + 1);
    height = s16(y2 - y1 + 1);
    kind_flags |= KIND_TOOLKIT_FRAME;
    // The prefix is kept because border_size looks up a skin constant with it long after
    // construction. A null prefix is stored as an empty string, and one too long for the buffer is
    // cut but still terminated.
    std::snprintf(style_prefix, sizeof style_prefix, "%s", prefix ? prefix : "");

    WM_STYLE_SET& style = type == PROFILE_GRID_TYPE_REPORT ? *report_style : *grid_style;
    // The inner grid reports to the static handle_callback with this object as data1. That is how
    // its events find their way back to the owner's callback.
    auto* inner = new WM_GRID(style.visible, handle_callback, this, nullptr, window_index);
    inner->setup(0, 0, s16(width - 1), s16(height - 1), number_of_columns, column_layout, style, *scrollbar_style);

    // These two types fix the number of visible lines. It is set after setup has run, at an
    // unchanged size, so the layout has to be forced for the new count to take effect.
    if (type == PROFILE_GRID_TYPE_STANDARD || type == PROFILE_GRID_TYPE_PICTURE)
    {
        inner->lines = visible_lines;
        relayout(*inner);
    }
    else
    {
        // The remaining types give each row an explicit height instead of a line count. With a
        // skin constant of 20, a report row asks for 20 and the other types ask for 40.
        inner->lines = 0;
        const int32_t wanted = type == PROFILE_GRID_TYPE_REPORT ? row_height_constant : 2 * row_height_constant;
        int32_t row_height = wanted;
        // A constant of 0 means the skin leaves the height open, so the smallest row the style
        // allows is used, less its spacing. A minimum of 18 with a spacing of 2 gives 16.
        if (row_height == 0)
            row_height = WM_GRID::calc_min_row_height(inner->grid_style, nullptr) - inner->grid_style.y_spacing;
        // The floor of 1 keeps a zero or negative result of the subtraction above from becoming
        // the row height.
        inner->row_height = s16(std::max<int32_t>(1, row_height));
        // The grid may have no scrollbar. Where there is one, a wheel step moves half a row, such
        // as 20 for a row height of 40.
        if (inner->scrollbar != nullptr)
            inner->scrollbar->wheel_step = s16(inner->row_height / 2);
    }
    // This pointer is a shortcut to an object that also becomes a child of this control on the
    // next line. The other methods use it without a null check, so it must stay set for the life
    // of the control.
    grid = inner;
    WM_SCREEN_OBJECT::add_object(inner, 1);
    // The arrays hold untyped pointers, so they need a callback that knows the record type in
    // order to free what finish_picture adds.
    left_picture_images.delete_callback = delete_image_info_callback;
    right_picture_images.delete_callback = delete_image_info_callback;
}

PROFILE_GRID::~PROFILE_GRID()
{
    // These calls concern the records alone. The picture controls they point to are children of
    // this object and are not deleted through the arrays.
    right_picture_images.clear();
    left_picture_images.clear();
}

void PROFILE_GRID::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    WM_SCREEN_OBJECT::add_object(object, relative);
}

// Differs from the panel variant below in nothing but the skin prefix it passes on, which selects
// the styles and constants.
DIALOG_PROFILE_GRID::DIALOG_PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char type,
                                         int16_t number_of_columns, const int16_t* column_layout,
                                         int16_t visible_lines, HANDLE_CALLBACK callback, void* data1, void* data2,
                                         char window_index)
    : PROFILE_GRID(x1, y1, x2, y2, type, number_of_columns, column_layout, visible_lines, "DIALOG", callback, data1,
                   data2, window_index)
{
}
DIALOG_PROFILE_GRID::~DIALOG_PROFILE_GRID() = default;

PANEL_PROFILE_GRID::PANEL_PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char type,
                                       int16_t number_of_columns, const int16_t* column_layout, int16_t visible_lines,
                                       HANDLE_CALLBACK callback, void* data1, void* data2, char window_index)
    : PROFILE_GRID(x1, y1, x2, y2, type, number_of_columns, column_layout, visible_lines, "PANEL", callback, data1,
                   data2, window_index)
{
}
PANEL_PROFILE_GRID::~PANEL_PROFILE_GRID() = default;

// ---- callbacks

WM_MESG PROFILE_GRID::handle_callback(WM_SCREEN_OBJECT*, void* data1, void*)
{
    // data1 is the pointer the constructor handed to the inner grid. The sender argument is
    // ignored.
    auto* self = static_cast<PROFILE_GRID*>(data1);
    // The qualified name is needed because the static method of the same name hides the base
    // class's callback pointer. With no callback set, the event is answered with 0.
    if (self == nullptr || self->WM_SCREEN_OBJECT::handle_callback == nullptr)
        return 0;
    // The owner's callback receives this control and its own two data pointers, not the inner
    // grid, so callers need not know that an inner grid exists.
    return self->WM_SCREEN_OBJECT::handle_callback(self, self->handle_data1, self->handle_data2);
}

void PROFILE_GRID::delete_image_info_callback(void* record)
{
    // The cast restores the real type before the delete; deleting through void* would be
    // undefined.
    delete static_cast<PROFILE_IMAGE_INFO*>(record);
}

// ---- rows and cells

int16_t PROFILE_GRID::get_number_of_rows() const { return grid->row_count; }

int16_t PROFILE_GRID::get_number_of_columns(int16_t row) const
{
    // The count is taken from the row itself, since the column layout can be changed between rows.
    // A row outside the grid has 0 columns.
    if (row < 0 || row >= grid->row_count)
        return 0;
    return grid->rows[static_cast<size_t>(row)]->cell_count;
}

void PROFILE_GRID::delete_rows(int16_t first, int16_t last) { grid->delete_rows(first, last); }

void PROFILE_GRID::clear() { grid->clear(1); }

void PROFILE_GRID::set_current_layout(int16_t number_of_columns, const int16_t* column_layout)
{
    grid->set_current_layout(number_of_columns, column_layout);
}

// A cell holds either a nested grid or some other object. The kind flag is checked before the cast
// because static_cast would not notice a wrong type. An empty cell and a cell with another kind of
// object both give null.
WM_GRID* PROFILE_GRID::cell_grid(int16_t column, int16_t row) const
{
    WM_SCREEN_OBJECT* object = grid->get_object(column, row);
    return object != nullptr && (object->kind_flags & KIND_GRID) ? static_cast<WM_GRID*>(object) : nullptr;
}

// The counterpart of cell_grid: it returns the object just where that method finds no nested grid,
// so for one cell at most one of the two is non-null.
WM_SCREEN_OBJECT* PROFILE_GRID::get_title_object(int16_t column, int16_t row) const
{
    WM_SCREEN_OBJECT* object = grid->get_object(column, row);
    return object != nullptr && !(object->kind_flags & KIND_GRID) ? object : nullptr;
}

// The label sits in column 0 of the nested grid and the entry in column 1, both in its row 0. A
// title cell has no nested grid and gives null here.
WM_SCREEN_OBJECT* PROFILE_GRID::get_label_script(int16_t column, int16_t row) const
{
    WM_GRID* cell = cell_grid(column, row);
    return cell ? cell->get_object(0, 0) : nullptr;
}

WM_SCREEN_OBJECT* PROFILE_GRID::get_entry_object(int16_t column, int16_t row) const
{
    WM_GRID* cell = cell_grid(column, row);
    return cell ? cell->get_object(1, 0) : nullptr;
}

// ---- selection and highlight

uint8_t PROFILE_GRID::get_highlighted(int16_t row) const
{
    if (row < 0 || row >= grid->row_count)
        return 0;
    return grid->rows[static_cast<size_t>(row)]->highlighted;
}

void PROFILE_GRID::set_highlighted(int16_t row, uint8_t highlighted)
{
    if (row < 0 || row >= grid->row_count)
        return;
    WM_GRID_ROW& line = *grid->rows[static_cast<size_t>(row)];
    // A redraw is requested only when the value changes. The comparison is on the raw byte, so 1
    // and 2 count as different.
    if (line.highlighted != highlighted)
        grid->request_draw(0, 0);
    line.highlighted = highlighted;
}

int16_t PROFILE_GRID::get_selected_row() const { return grid->selected_row; }

void PROFILE_GRID::set_selected_row(int16_t row)
{
    // -1 is accepted and means that no row is selected. Other values outside the grid leave the
    // selection as it was.
    if (row < -1 || row >= grid->row_count)
        return;
    if (row != grid->selected_row)
    {
        const int16_t old = grid->selected_row;
        // The old index is checked again because it is stored apart from the rows and need not
        // still name one. Moving from row 3 to row 5 clears the highlight on 3 and sets it on 5;
        // moving to -1 just clears 3.
        if (old >= 0 && old < grid->row_count)
            set_highlighted(old, 0);
        grid->selected_row = row;
        if (row >= 0)
            set_highlighted(row, 1);
    }
    // Set even when the row has not changed, so any accepted call leaves row selection switched
    // on.
    grid->select_rows = 1;
}

// ---- scrolling

int32_t PROFILE_GRID::get_scroll_position() const { return grid->scroll_position.value.l; }

void PROFILE_GRID::set_scroll_position(int32_t position)
{
    grid->scroll_position.set(grid->scroll_position.value, position);
    // The new position is stored either way, but the scrolling check is run only for a grid that
    // is shown.
    if (grid->shown)
        grid->check_scrolling();
}

// The scale runs upwards: the maximum is the top of the grid and 0 is the bottom.
void PROFILE_GRID::set_scroll_to_top() { set_scroll_position(grid->scroll_position.maximum.l); }

void PROFILE_GRID::set_scroll_to_bottom() { set_scroll_position(0); }

uint8_t PROFILE_GRID::is_scroll_at_top() const
{
    // With a maximum of 0 and a position of 0, this and is_scroll_at_bottom are both true.
    return grid->scroll_position.value.l == grid->scroll_position.maximum.l;
}

uint8_t PROFILE_GRID::is_scroll_at_bottom() const { return grid->scroll_position.value.l == 0; }

// ---- pictures

int16_t PROFILE_GRID::border_size() const
{
    static int16_t PROFILE_PICTURE_IMAGE_BORDER_SIZE_INDEX = -1;
    return GUI_SKIN::get_constant("PROFILE_PICTURE_IMAGE_BORDER_SIZE", style_prefix,
                                  &PROFILE_PICTURE_IMAGE_BORDER_SIZE_INDEX);
}

// Combines the rows on show with the number of further rows that would fit in the space left.
// Callers subtract 1 from the result and use it as the index of the last visible row.
int16_t PROFILE_GRID::get_visible_row_count() const
{
    const int32_t first = grid->first_visible_row, last = grid->last_visible_row;
    const WM_STYLE_SET& style = grid->grid_style;
    const int32_t inner = grid->height - style.border_top_gap - style.border_bottom_gap;
    // Lower bound for one row: its gaps plus 2. Gaps of 3 and 3 make it 8, which applies whenever
    // the grid's row height is smaller.
    const int32_t minimum = style.cell_top_gap + style.cell_bottom_gap + 2;
    // A skin with no row height and no spacing must not divide by zero.
    const int32_t step = std::max<int32_t>(1, std::max<int32_t>(grid->row_height, minimum) + style.y_spacing);
    // No last visible row is known, so the estimate rests on the height alone: 200 of inner height
    // at a step of 20 adds 10 rows.
    if (last == -1)
        return s16(first + inner / step);
    int32_t span = 0;
    // Real row heights are summed, since they may differ from the standard step. With rows 0 to 2
    // taking 60 of 200 at a step of 20, the result is 0 + 2 + 1 + 140 / 20 = 10.
    for (int32_t r = first; r <= last && r < grid->row_count; ++r)
        span += grid->rows[static_cast<size_t>(r)]->height + style.y_spacing;
    return s16(first + last + 1 + (inner - span) / step);
}

// Finds how much room a cell must give up to the pictures on one side of its column. The widest
// overlapping picture decides and widths are not added up, so a picture 100 wide with a border of
// 4 costs 108. A cell without an object gives 0.
int16_t PROFILE_GRID::border_adjustment(SIDE side, int16_t column, int16_t row) const
{
    const int16_t border = border_size();
    WM_SCREEN_OBJECT* object = grid->get_object(column, row);
    if (object == nullptr)
        return 0;
    int32_t best = 0;
    const PTRARRAY& array = pictures(side);
    for (int32_t i = 0; i < array.count; ++i)
    {
        const auto* info = static_cast<const PROFILE_IMAGE_INFO*>(array[i]);
        if (info->column != column)
            continue;
        const WM_SCREEN_OBJECT* picture = info->image;
        // Vertical overlap test, with the border counted above the picture. A picture at y = 24,
        // 50 high with a border of 4, reaches from 20 to 73: an object starting at 73 is affected,
        // one starting at 74 is not.
        if (picture->y - border <= object->y + object->height - 1 && object->y <= picture->y + picture->height - 1)
            best = std::max<int32_t>(best, picture->width + 2 * border);
    }
    return s16(best);
}

int16_t PROFILE_GRID::get_left_border_adjustment(int16_t column, int16_t row) const
{
    return border_adjustment(LEFT, column, row);
}

int16_t PROFILE_GRID::get_right_border_adjustment(int16_t column, int16_t row) const
{
    return border_adjustment(RIGHT, column, row);
}

void PROFILE_GRID::adjust_gap(WM_GRID& cell, SIDE side, int16_t change)
{
    // The change is relative and may be negative, so whoever adds an amount must later take back
    // the same amount. Zero is skipped to spare a layout.
    if (change == 0)
        return;
    int16_t& gap = side == LEFT ? cell.grid_style.border_left_gap : cell.grid_style.border_right_gap;
    gap = s16(gap + change);
    // A new gap leaves the cell's size unchanged, so the layout must be forced.
    relayout(cell);
}

WM_IMAGE* PROFILE_GRID::start_picture(int16_t column, int16_t row, SIDE side, HANDLE_CALLBACK callback, void* data1,
                                      void* data2, int16_t& max_w, int16_t& max_h, int16_t& x1, int16_t& y1,
                                      int16_t& x2)
{
    const int16_t border = border_size();
    const int16_t last_visible = s16(get_visible_row_count() - 1);
    // Pictures are limited to the picture type and to rows from 1 to the last visible one. Row 0
    // is refused, and clear_pictures relies on that. On null the output arguments are left as they
    // were and no control has been created.
    if (grid_type != PROFILE_GRID_TYPE_PICTURE || row < 1 || row > last_visible)
        return nullptr;
    auto* control = new WM_IMAGE(0, 0, 0, 0, 1, callback, data1, data2, WM_IMAGE::CLICK_ON_RELEASE, window);
    // The control joins the children with no size yet. finish_picture must follow to place it and
    // record it.
    WM_SCREEN_OBJECT::add_object(control, 1);
    int16_t ignore_x, ignore_y, y2;
    // The area runs from the top left of the picture's cell to the bottom right of the last
    // visible cell in the column. The corners not needed go into the ignore variables.
    grid->get_cell_coords(column, row, x1, y1, ignore_x, ignore_y);
    grid->get_cell_coords(column, last_visible, ignore_x, ignore_y, x2, y2);
    const int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
    max_h = s16(h - 2 * border);
    // The picture may leave 250 of the width free, or take a fixed share if that is more. With a
    // border of 4, a left picture in a width of 400 gets max(196, 142) = 196, and in 800 it gets
    // max(396, 542) = 542. A right picture's share is a quarter, so in 400 it gets max(98, 142) =
    // 142.
    if (side == LEFT)
        max_w = s16(std::max<int32_t>(w / 2 - border, w - 2 * border - 250));
    else
        max_w = s16(std::max<int32_t>((w - 2 * border) / 4, w - 2 * border - 250));
    return control;
}

WM_SCREEN_OBJECT* PROFILE_GRID::finish_picture(WM_IMAGE* control, int16_t column, int16_t row, SIDE side,
                                               uint8_t draw_border, int16_t x1, int16_t y1, int16_t x2)
{
    const int16_t border = border_size();
    IMAGE& picture = control->image;
    // The frame is painted into the control's own copy, so the source image stays clean. It comes
    // after scaling, which would otherwise distort the line.
    if (draw_border && picture.width > 0 && picture.height > 0)
        picture.draw_rect(0, 0, s16(picture.width - 1), s16(picture.height - 1), COLOUR_BLACK, 1, 0xf);
    const int16_t px = side == LEFT ? s16(x1 + border) : s16(x2 - picture.width - border);
    control->move(px, s16(y1 + border));
    // The control's own resize would scale the picture; it is already the
    // size it shows at.
    control->WM_SCREEN_OBJECT::resize(picture.width, picture.height, 1);

    // The old room is given back before the new picture is recorded, and the new room is taken
    // afterwards. Because the widest picture decides, simply adding the new width would count
    // twice: with 108 taken and 128 now needed, the cell must end at 128, not 236.
    for (int16_t r = row; r < grid->row_count; ++r)
        if (WM_GRID* cell = cell_grid(column, r))
            adjust_gap(*cell, side, s16(-border_adjustment(side, column, r)));
    auto* info = new PROFILE_IMAGE_INFO;
    info->column = column;
    info->image = control;
    // The control must be placed and sized before this, because border_adjustment reads its
    // position and width as soon as the record is listed. The array's callback will free the
    // record.
    pictures(side).add(info);
    for (int16_t r = row; r < grid->row_count; ++r)
        if (WM_GRID* cell = cell_grid(column, r))
            adjust_gap(*cell, side, border_adjustment(side, column, r));
    request_draw(0, 0);
    return control;
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_picture(int16_t column, int16_t row, SIDE side, IMAGE& image,
                                            uint8_t draw_border, HANDLE_CALLBACK callback, void* data1, void* data2)
{
    int16_t max_w = 0, max_h = 0, x1 = 0, y1 = 0, x2 = 0;
    WM_IMAGE* control = start_picture(column, row, side, callback, data1, data2, max_w, max_h, x1, y1, x2);
    if (control == nullptr)
        return nullptr;
    IMAGE& picture = control->image;
    // The pixels are copied, so the caller's image is neither changed by the scaling nor needed
    // afterwards.
    picture.reset(image.width, image.height);
    picture.copy(&image, 0, 0, 0, 0, image.width, image.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    // Width is limited first, then whatever height results, with the aspect kept both times. A 400
    // by 400 image under limits of 200 by 100 becomes 200 by 200 and then 100 by 100. Smaller
    // images are not enlarged.
    if (picture.width > max_w)
    {
        picture.keep_aspect = 1;
        picture.resize(max_w, -1, 1);
    }
    if (picture.height > max_h)
    {
        picture.keep_aspect = 1;
        picture.resize(-1, max_h, 1);
    }
    return finish_picture(control, column, row, side, draw_border, x1, y1, x2);
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_picture(int16_t column, int16_t row, SIDE side, IMAGE_CACHE& cache,
                                            const char* path, const char* name, uint8_t reload_image,
                                            uint8_t draw_border, HANDLE_CALLBACK callback, void* data1, void* data2)
{
    int16_t max_w = 0, max_h = 0, x1 = 0, y1 = 0, x2 = 0;
    WM_IMAGE* control = start_picture(column, row, side, callback, data1, data2, max_w, max_h, x1, y1, x2);
    if (control == nullptr)
        return nullptr;
    const uint8_t open_flags = reload_image ? IMAGE_CACHE::OPEN_RELOAD : IMAGE_CACHE::OPEN_NATURAL_SIZE;
    IMAGE* opened = cache.open_image(path, name, -1, -1, open_flags, 1);
    if (opened != nullptr)
    {
        const int16_t w = opened->width, h = opened->height;
        // Both limits must be positive because they are divisors below. If either is not, the
        // image keeps its size.
        if ((w > max_w || h > max_h) && max_w > 0 && max_h > 0)
        {
            int16_t new_w, new_h;
            // The side that exceeds its limit by the larger factor decides. For 400 by 300 under
            // 200 by 100 the factors are 2 and 3, so the height becomes 100 and the width 400 *
            // 100 / 300 = 133, with the fraction dropped.
            if (static_cast<double>(w) / max_w > static_cast<double>(h) / max_h)
            {
                new_w = max_w;
                new_h = s16(static_cast<int32_t>(static_cast<double>(h) * max_w / w));
            }
            else
            {
                new_w = s16(static_cast<int32_t>(static_cast<double>(w) * max_h / h));
                new_h = max_h;
            }
            cache.resize_image(opened, new_w, new_h, 1);
        }
        if (opened != nullptr)
        {
            IMAGE& picture = control->image;
            picture.reset(opened->width, opened->height);
            picture.copy(opened, 0, 0, 0, 0, opened->width, opened->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
            // The control keeps its own copy: the cache's reference is not
            // needed and would pin the entry for the life of the program.
            if (IMAGE_CACHE::CACHE_ENTRY* entry = cache.get_entry(opened))
                cache.do_close(entry);
        }
    }
    // This runs even if the image could not be opened, so a non-null result means that the
    // position was accepted, not that the image was loaded.
    return finish_picture(control, column, row, side, draw_border, x1, y1, x2);
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_left_picture_image(int16_t column, int16_t row, IMAGE& image,
                                                       uint8_t draw_border, HANDLE_CALLBACK callback, void* data1,
                                                       void* data2)
{
    return add_picture(column, row, LEFT, image, draw_border, callback, data1, data2);
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_right_picture_image(int16_t column, int16_t row, IMAGE& image,
                                                        uint8_t draw_border, HANDLE_CALLBACK callback, void* data1,
                                                        void* data2)
{
    return add_picture(column, row, RIGHT, image, draw_border, callback, data1, data2);
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_left_picture_image(int16_t column, int16_t row, IMAGE_CACHE& cache,
                                                       const char* path, const char* name, uint8_t reload_image,
                                                       uint8_t draw_border, HANDLE_CALLBACK callback, void* data1,
                                                       void* data2)
{
    return add_picture(column, row, LEFT, cache, path, name, reload_image, draw_border, callback, data1, data2);
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_right_picture_image(int16_t column, int16_t row, IMAGE_CACHE& cache,
                                                        const char* path, const char* name, uint8_t reload_image,
                                                        uint8_t draw_border, HANDLE_CALLBACK callback, void* data1,
                                                        void* data2)
{
    return add_picture(column, row, RIGHT, cache, path, name, reload_image, draw_border, callback, data1, data2);
}

void PROFILE_GRID::clear_pictures(SIDE side)
{
    PTRARRAY& array = pictures(side);
    if (array.count == 0)
        return;
    // Each cell gives back, once, what the pictures of its column took.
    std::vector<int16_t> columns;
    // Distinct columns are gathered because border_adjustment already covers every picture of a
    // column. Two pictures in one column would otherwise have the same room handed back twice.
    for (int32_t i = 0; i < array.count; ++i)
    {
        const int16_t column = static_cast<const PROFILE_IMAGE_INFO*>(array[i])->column;
        if (std::find(columns.begin(), columns.end(), column) == columns.end())
            columns.push_back(column);
    }
    // Must run while the records and controls still exist, since the amounts are worked out from
    // them. Row 0 is left out because no picture can start there.
    for (int16_t column : columns)
        for (int16_t r = 1; r < grid->row_count; ++r)
            if (WM_GRID* cell = cell_grid(column, r))
                adjust_gap(*cell, side, s16(-border_adjustment(side, column, r)));
    // The controls go before the records, which hold the pointers needed to find them.
    for (int32_t i = 0; i < array.count; ++i)
        remove_object(static_cast<PROFILE_IMAGE_INFO*>(array[i])->image, 1, 1);
    array.clear();
    request_draw(0, 0);
}

void PROFILE_GRID::clear_left_picture_images() { clear_pictures(LEFT); }

void PROFILE_GRID::clear_right_picture_images() { clear_pictures(RIGHT); }

// ---- the special object

void PROFILE_GRID::set_special_object(int16_t column1, int16_t row1, int16_t column2, int16_t row2,
                                      WM_SCREEN_OBJECT* object)
{
    // Null is ignored and does not remove the present object; clear_special_object does that.
    if (object == nullptr)
        return;
    // The object already laid over the grid is only placed again: removing
    // it would delete it, and adding it twice would list it twice.
    if (object != special_object)
    {
        if (special_object != nullptr)
            remove_object(special_object, 1, 1);
        special_object = object;
        WM_SCREEN_OBJECT::add_object(object, 1);
    }
    int16_t x1, y1, x2, y2, ignore_x, ignore_y;
    // The object spans from the top left of the first cell to the bottom right of the second. Both
    // corners are included, which is why 1 is added to each size.
    grid->get_cell_coords(column1, row1, x1, y1, ignore_x, ignore_y);
    grid->get_cell_coords(column2, row2, ignore_x, ignore_y, x2, y2);
    object->resize(s16(x2 - x1 + 1), s16(y2 - y1 + 1), 1);
    object->move(x1, y1);
    request_draw(0, 0);
}

void PROFILE_GRID::set_special_object(WM_SCREEN_OBJECT* object)
{
    // Covers column 0 from row 1 to the last visible row and leaves row 0 uncovered. The area is
    // worked out at the time of the call.
    set_special_object(0, 1, 0, s16(get_visible_row_count() - 1), object);
}

void PROFILE_GRID::clear_special_object()
{
    if (special_object == nullptr)
        return;
    remove_object(special_object, 1, 1);
    // The pointer must be reset, or set_special_object would later compare with, and try to
    // remove, an object that is gone.
    special_object = nullptr;
    request_draw(0, 0);
}
