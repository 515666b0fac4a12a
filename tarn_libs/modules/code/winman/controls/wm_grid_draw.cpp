// The grid's drawing (lines, filler lines, the fixed top row, dividers and
// its scrollbar), its redraw check, and its per-frame update and monitor:
// wheel, keys, row selection and the drag auto-scroll.
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"

#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>

namespace
{
    // Positions are worked out in 32 bits and narrowed here without clamping, so a result outside
    // the 16-bit range wraps rather than stopping at the limit.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }
    bool visible(COLOUR colour) { return colour.get_alpha() != 0; }

    // Every object of the row, in column order, read afresh at each step:
    // a cell's callback may empty or rebuild the grid under the walk.
    template <typename F>
    void for_cells(const std::vector<WM_GRID_ROW*>& rows, const int16_t& row_count, int32_t r, F&& step)
    {
        // The loop has no column bound of its own: row_count is a reference and is compared again
        // at each step, so a callback that empties the grid ends the walk. r must not be negative,
        // which callers ensure by starting at 0 or at max(first_visible_row, 0).
        for (int32_t c = 0; r < row_count; ++c)
        {
            const WM_GRID_ROW& row = *rows[static_cast<size_t>(r)];
            if (c >= row.cell_count)
                return;
            // Empty cells are skipped; a step that returns false ends the walk of this row only,
            // so callers that loop over rows must test their own result as well.
            if (WM_SCREEN_OBJECT* object = row.cells[static_cast<size_t>(c)])
                if (!step(object))
                    return;
        }
    }
}

// ---- drawing

int32_t WM_GRID::arrange_scrollbar(int32_t used, int32_t extra, int32_t line_h)
{
    // Returns the spare pixels that draw_object shares out over its lines. It is 0 while the rows
    // do not fit, because then the scrollbar takes up the difference.
    const WM_STYLE_SET& s = grid_style;
    const int32_t V = body_height();
    const bool fits = row_count == 0 || content_height() <= V;
    const bool allow_bar = !(s.flags & WM_STYLE_SET::GRID_NO_SCROLLBAR);
    int32_t slack = 0;
    // A single row taller than the body takes the other branch: it gets no scrollbar, and its
    // negative slack is clamped to 0.
    if (!fits && row_count >= 2)
    {
        int32_t sy = y + s.border_top_gap;
        if (allow_bar && (s.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW))
        {
            // The header reaches over the scrollbar's column.
            rows[0]->last_cell_extra = s16(s.grid_scrollbar_width + 1);
            // The bar starts below the fixed header, since the header's last cell is widened over
            // the strip beside it.
            sy += rows[0]->height + ysp();
        }
        else
            rows[0]->last_cell_extra = 0;
        // Both edges are inclusive, so the bar covers grid_scrollbar_width + 1 pixels. With x 0,
        // width 200, right border 2 and bar width 16 it runs from 181 to 197, which is 17 pixels
        // and matches the last_cell_extra given to the header.
        const int16_t bar_x = s16(x + width - s.border_right_gap - s.grid_scrollbar_width - 1);
        // The bar is made once and then only moved, so it survives from one draw to the next until
        // the rows fit again.
        if (allow_bar && scrollbar == nullptr)
        {
            scrollbar = new WM_SCROLLBAR(bar_x, s16(sy), s16(x + width - s.border_right_gap - 1),
                                         s16(y + height - s.border_bottom_gap - 1), &scroll_position, scrollbar_style,
                                         nullptr, nullptr, nullptr, window);
            scrollbar->parent = this;
            // The division comes first and drops the odd pixel: a row height of 25 gives 12 times
            // the factor.
            scrollbar->wheel_step = s16(row_height / 2 * mouse_wheel_half_line_factor);
            scrollbar->set_area(area);
            update_slider_length();
            scrollbar->alt_data1 = this;
            // The bar's own steps then go through the same callback that the grid's keys and drag
            // scrolling use, so they agree on the distance.
            scrollbar->step_hook = scrollbar_movement_callback;
        }
        else if (scrollbar != nullptr)
            scrollbar->move(bar_x, s16(sy));
    }
    else
    {
        if (extra > 0)
            slack = V - (used + extra * line_h + (extra - 1) * ysp());
        else
            slack = V - used;
        // A fixed number of lines can need more room than the body has; without the clamp the
        // lines would be given negative extra height.
        slack = std::max<int32_t>(slack, 0);
        delete_scrollbar();
        // Without a bar the header has nothing to reach over, so its widening is taken back.
        if (fixed() && rows[0]->last_cell_extra != 0)
            rows[0]->last_cell_extra = 0;
    }
    return slack;
}

// Turns a row's stored cell positions into screen rectangles. add stretches each cell downwards,
// and lift is subtracted from both vertical edges, so it shifts the cells without changing their
// height. With inner_top 2, inner_bottom 21 and add 3 a cell is 23 pixels high.
void WM_GRID::place_cells(WM_GRID_ROW& row, int32_t screen_y, int32_t add, int32_t lift)
{
    // Each row stores two sets of column edges: set 0 is for a grid without a scrollbar, set 1 for
    // one with it. The bar must therefore be settled before cells are placed.
    const int s = scrollbar != nullptr ? 1 : 0;
    for (int16_t c = 0; c < row.cell_count; ++c)
    {
        WM_SCREEN_OBJECT* object = row.cells[static_cast<size_t>(c)];
        if (object == nullptr)
            continue;
        const size_t i = static_cast<size_t>(c);
        const int32_t x1 = row.cell_x1[s][i] + row.x_offset;
        // Only the last cell is widened, which is how the fixed header reaches over the
        // scrollbar's column.
        const int32_t x2 = row.cell_x2[s][i] + (c == row.cell_count - 1 ? row.last_cell_extra : 0) + row.x_offset;
        const int32_t y1 = row.inner_top - lift, y2 = row.inner_bottom - lift;
        object->move(s16(x + x1), s16(screen_y + y1));
        object->resize(s16(x2 - x1 + 1), s16(y2 - y1 + add + 1), 1);
    }
}

// Lays out as well as paints: it settles the scrollbar first, because column edges and band widths
// depend on it, then walks the lines from the first visible row and moves each row's objects into
// place. The objects are not painted here; check_for_redraw does that afterwards.
void WM_GRID::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr)
        return;
    // The active area is narrowed for each line below and must be put back before returning, since
    // the back buffer is shared with other drawing.
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const WM_STYLE_SET& s = grid_style;
    const int32_t bl = s.border_left_gap, br = s.border_right_gap, bt = s.border_top_gap, bb = s.border_bottom_gap;
    const int32_t V = body_height();
    const int32_t line_h = min_line_height();
    const bool lines_mode = s.flags & WM_STYLE_SET::GRID_TYPE_LINES;
    const bool only_used = s.flags & WM_STYLE_SET::GRID_ONLY_DRAW_USED_LINES;
    const bool graphical = is_graphical();

    // 1. The lines: the rows in view, then empty filler lines.
    int32_t f = first_visible_row, l = last_visible_row;
    if (l >= row_count)
        l = row_count - 1;
    const int32_t n = l - f + 1;
    auto row_at = [this](int32_t r) -> WM_GRID_ROW& { return *rows[static_cast<size_t>(r)]; };
    // Taken from the running bottoms, without the spacing after the last row. Three rows of height
    // 20 with spacing 2 have bottoms 22, 44 and 66, giving 66 - 22 + 20 = 64. An empty grid has l
    // at -1 and must not index the rows.
    const int32_t used = l < 0 ? 0 : row_at(l).bottom - row_at(f).bottom + row_at(f).height;
    // A nonzero lines fixes the number of lines shown; otherwise as many whole minimum-height
    // lines as fit are added. The lower limit of 1 keeps the division from dividing by zero.
    int32_t extra = lines != 0 ? lines - n : s16((V - used) / std::max<int32_t>(1, line_h + ysp()));
    extra = std::max<int32_t>(extra, 0);
    const int32_t total = std::max<int32_t>(n, 0) + extra;

    // 2. The scrollbar and the slack a short grid spreads over its lines.
    const int32_t slack = arrange_scrollbar(used, extra, line_h);
    // Cleared only after the slack and total have counted the filler lines, so the used lines keep
    // the height they would have with the fillers drawn.
    if (only_used)
        extra = 0;
    const bool fits = row_count == 0 || content_height() <= V;
    const bool is_fixed = fixed();

    // 3. Where row f starts in the body.
    const int32_t top = fits || row_count == 0 ? 0 : row_at(f).top(ysp()) - offset();

    const int32_t body_x1 = x + bl, body_x2 = x + width - br - 1;
    const int32_t body_y1 = y + bt, body_y2 = y + height - bb - 1;
    const int32_t header_band = is_fixed ? row_at(0).height + ysp() : 0;
    // Outside lines mode one background covers the whole grid, borders included; in lines mode
    // each line paints its own band further down.
    if (!lines_mode)
    {
        if (graphical)
            base_box.draw(x, y, s16(x + width - 1), s16(y + height - 1), back, 0, IMAGE_COPY_TYPE_BLEND);
        else if (visible(s.bg_colour))
            back->fill_rect(x, y, s16(x + width - 1), s16(y + height - 1), s.bg_colour, 1);
    }

    WM_GRID_ROW work;
    init_row(work);
    work.release();
    int32_t Y = top;
    for (int32_t i = f; i <= l + extra; ++i)
    {
        WM_GRID_ROW* line = i <= l && i >= 0 ? &row_at(i) : &work;
        // Skipping before Y is advanced means that a line without objects takes up no room, and
        // the next used line closes the gap.
        if (only_used && std::none_of(line->cells.begin(), line->cells.end(), [](auto* o) { return o != nullptr; }))
            continue;
        // The remainder goes to the first lines one pixel at a time, so the shares add up exactly:
        // a slack of 7 over 3 lines gives 3, 2 and 2.
        const int32_t add = slack > 0 && total > 0 ? slack / total + (i - f < slack % total ? 1 : 0) : 0;
        const int32_t SY = y + bt + Y;
        const bool fixed_slot = is_fixed && i == f;
        // The slot's own row decides how far the next line starts.
        const WM_GRID_ROW& slot_row = *line;
        WM_GRID_ROW* shown_row = line;
        int32_t line_y = SY, lift = 0;
        if (fixed_slot)
        {
            // Row f's objects go out of sight above the body; the slot
            // shows the header at the body top.
            if (f != 0)
                for (int16_t c = 0; c < line->cell_count; ++c)
                    if (WM_SCREEN_OBJECT* object = line->cells[static_cast<size_t>(c)])
                    {
                        object->move(s16(body_x1), s16(SY - line->height));
                        object->resize(s16(body_x2 - body_x1 + 1), line->height, 1);
                    }
            shown_row = &row_at(0);
            // SY already contains top, so subtracting it pins the header to the top of the body
            // whatever the scroll position. place_cells is still given SY, and lift takes the same
            // amount off the cells.
            line_y = SY - top;
            lift = top;
        }
        else
        {
            // The clip is rebuilt from the saved area for each line. Outside lines mode it begins
            // below the header, so a row partly scrolled out cannot paint over it.
            back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
            back->add_rect_to_active_area(s16(body_x1), s16(lines_mode ? body_y1 : body_y1 + header_band),
                                          s16(body_x2), s16(body_y2));
        }
        const int32_t h = shown_row->height;
        if (!lines_mode)
        {
            if (shown_row->highlighted)
            {
                // The highlight image comes first; the flat colour is used only when the grid has
                // no base images, so it does not cover a graphical background.
                if (highlighted_box.are_images_valid())
                    highlighted_box.draw(s16(body_x1), s16(line_y), s16(body_x2), s16(line_y + h + add - 1), back, 0,
                                         IMAGE_COPY_TYPE_BLEND);
                else if (!graphical && visible(s.highlight_colour))
                    back->fill_rect(s16(body_x1), s16(line_y), s16(body_x2), s16(line_y + h + add - 1),
                                    s.highlight_colour, 1);
            }
        }
        else
        {
            // The band stops short of the scrollbar, and last_cell_extra widens it again for a
            // fixed header.
            const int32_t band_x2 =
                body_x2 - (scrollbar != nullptr ? s.grid_scrollbar_width : 0) + shown_row->last_cell_extra;
            const int32_t band_y2 = line_y + h + add + ysp() - 1;
            if (graphical)
            {
                IMAGE_BOX* box = &base_box;
                if (shown_row->highlighted && highlighted_box.are_images_valid())
                    box = &highlighted_box;
                else if (alternate_box.are_images_valid() && ((i - f) & 1))
                    box = &alternate_box;
                box->draw(s16(body_x1), s16(line_y), s16(band_x2), s16(band_y2), back, 0, IMAGE_COPY_TYPE_BLEND);
            }
            else if (shown_row->highlighted && visible(s.highlight_colour))
                back->fill_rect(s16(body_x1), s16(line_y), s16(band_x2), s16(band_y2), s.highlight_colour, 1);
            else if (visible(s.bg_colour))
                back->fill_rect(s16(body_x1), s16(line_y), s16(band_x2), s16(band_y2), s.bg_colour, 1);
        }
        if (shown_row != &work)
            place_cells(*shown_row, SY, add, lift);
        // In the header's slot this is row f's height, not the header's, so the rows below stay at
        // their scrolled positions even when the two heights differ.
        Y += slot_row.height + add + (lines_mode ? 0 : ysp());
    }

    // Dividers between the columns of row 0. A transparent colour would
    // end the program in the line routine: a skin value must not do that.
    if ((s.flags & WM_STYLE_SET::GRID_COLUMN_DIVIDERS) && row_count > 0 && visible(s.fg_colour))
    {
        const WM_GRID_ROW& head = row_at(0);
        const int sb = scrollbar != nullptr ? 1 : 0;
        // The last column gets no divider; each line stands one pixel to the right of its cell's
        // right edge, in the same set of edges that place_cells uses.
        for (int16_t c = 0; c + 1 < head.cell_count; ++c)
            back->draw_vertical_line(s16(x + head.cell_x2[sb][static_cast<size_t>(c)] + head.x_offset + 1),
                                     s16(body_y1), s16(body_y2), s.fg_colour, 1);
    }
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
}

// The grid draws itself before its cells because draw_object moves and resizes them. The header's
// cells follow under the full area, then the other rows under an area that starts below the
// header, then the scrollbar and child objects under the restored area.
void WM_GRID::check_for_redraw()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (!shown || manager == nullptr)
        return;
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr)
        return;
    if (is_in_redraw_area())
        draw_object();
    draw_pending = 0;
    drawn = 1;
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const bool is_fixed = fixed();
    if (is_fixed)
        for_cells(rows, row_count, 0, [](WM_SCREEN_OBJECT* o) { o->check_for_redraw(); return true; });
    const int32_t header = is_fixed ? rows[0]->height + ysp() : 0;
    back->add_rect_to_active_area(s16(x + grid_style.border_left_gap), s16(y + grid_style.border_top_gap + header),
                                  s16(x + width - grid_style.border_right_gap - 1),
                                  s16(y + height - grid_style.border_bottom_gap - 1));
    for (int32_t r = std::max<int32_t>(first_visible_row, 0); r <= last_visible_row && r < row_count; ++r)
        if (!(is_fixed && r == 0))
            for_cells(rows, row_count, r, [](WM_SCREEN_OBJECT* o) { o->check_for_redraw(); return true; });
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
    if (scrollbar)
        scrollbar->check_for_redraw();
    PTRLLIST* modals = manager->get_modal_screen_objects(window);
    WM_OBJECT_SNAPSHOT walk(&children);
    // Children in the window's modal list are passed over here.
    for (int32_t i = 0; i < walk.size(); ++i)
        if (WM_SCREEN_OBJECT* child = walk.at(i); child && !wm_list_contains(modals, child))
            child->check_for_redraw();
    lost_focus = 0;
}

// ---- update

WM_MESG WM_GRID::update(uint8_t modals)
{
    // A nonzero result stops the updates that would follow, but check_scrolling still runs at the
    // end, so the visible range is kept up to date either way.
    if (!shown)
        return 0;
    WM_MESG r = WM_SCREEN_OBJECT::update(modals);
    if (r == 0 && scrollbar)
        r = scrollbar->update(modals);
    const bool is_fixed = fixed();
    // With row 0 in view the row loop below reaches the header anyway; updating it here only when
    // it is scrolled out keeps it from being updated twice.
    if (r == 0 && first_visible_row != 0 && is_fixed)
        for_cells(rows, row_count, 0, [&](WM_SCREEN_OBJECT* o) { r = o->update(modals); return r == 0; });
    if (r == 0 && !(MOUSE::buttons & 1u))
    {
        // Nothing is dragged without the left button held, so a quiet pass
        // touches the rows in view alone, however many rows there are.
        drag_scroll_up_time = drag_scroll_down_time = 0;
        for (int32_t row = std::max<int32_t>(first_visible_row, 0);
             row <= last_visible_row && row < row_count && r == 0; ++row)
            for_cells(rows, row_count, row, [&](WM_SCREEN_OBJECT* o) { r = o->update(modals); return r == 0; });
    }
    else if (r == 0)
    {
        // The rows in view are updated; every row is asked for a dragged
        // object until one is found, for the auto-scroll below.
        WM_SCREEN_OBJECT* dragged = nullptr;
        for (int32_t row = 0; row < row_count && r == 0; ++row)
        {
            // Rows out of view are asked only whether they are dragging; their objects are not
            // updated.
            const bool in_view = row >= first_visible_row && row <= last_visible_row;
            if (!in_view && dragged != nullptr)
            {
                if (row < first_visible_row)
                {
                    // The loop's increment then lands on the first visible row. If the dragged
                    // object is in row 3 and the view starts at 40, rows 4 to 39 are not asked.
                    row = first_visible_row - 1;
                    continue;
                }
                break;
            }
            bool found_here = false;
            for_cells(rows, row_count, row, [&](WM_SCREEN_OBJECT* o) {
                if (dragged == nullptr && o->is_dragging())
                {
                    dragged = o;
                    found_here = true;
                }
                if (in_view)
                    r = o->update(modals);
                return r == 0;
            });
            if (found_here && row < first_visible_row)
                row = first_visible_row - 1;
            else if (found_here && row > last_visible_row)
                break;
        }
        if (r == 0 && dragged != nullptr && scrollbar != nullptr)
        {
            const uint32_t now = get_ms_count();
            const int32_t mx = MOUSE::x, my = MOUSE::y;
            // Each zone is one row height deep, and the upper one begins below a fixed header.
            // With y 100, height 300 and row height 20 and no fixed header, the zones are 100 to
            // 119 and 380 to 399.
            const int32_t zone_top =
                (grid_style.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW) ? y + row_height + ysp() : y;
            const bool across = mx >= x && mx <= x + width - 1;
            const bool in_upper = across && my >= zone_top && my <= zone_top + row_height - 1;
            const bool in_lower = across && my >= y + height - row_height && my <= y + height - 1;
            // A timer of 0 means that the mouse is not in the zone. Entering at 10000 ms sets it
            // to 10500; the first pass from then on scrolls one step and sets the next for 100 ms
            // after that pass, so a late pass does not cause a burst of steps.
            auto drive = [&](bool inside, uint32_t& timer, SCROLLBAR_BUTTON_DOWN_TYPE kind) {
                if (!inside)
                    timer = 0;
                else if (timer == 0)
                    timer = now + DRAG_SCROLL_DELAY;
                // Unsigned subtraction: the steps go on across the wrap of
                // the 32-bit millisecond clock.
                else if (static_cast<int32_t>(now - timer) >= 0)
                {
                    timer = now + DRAG_SCROLL_RATE;
                    set_value(int64_t{value()} + scrollbar_movement_callback(scrollbar, kind));
                    request_draw(0, 0);
                }
            };
            // The value counts from the bottom, as offset() is maximum minus value. Raising it
            // therefore shows earlier rows, and the upper zone uses the MORE step.
            drive(in_upper, drag_scroll_up_time, SCROLLBAR_LINE_MORE);
            drive(in_lower, drag_scroll_down_time, SCROLLBAR_LINE_LESS);
        }
    }
    check_scrolling();
    return r;
}

// ---- monitor

void WM_GRID::focus_moved_to(int16_t new_row, int16_t old_row)
{
    // Shifts the content by the distance between the two rows' bottoms, so the new row takes the
    // old one's place on screen. Going from bottom 110 to 132 lowers the value by 22. Both indices
    // must be existing rows.
    if (!is_row_visible(new_row))
        set_value(int64_t{value()} -
                  (rows[static_cast<size_t>(new_row)]->bottom - rows[static_cast<size_t>(old_row)]->bottom));
}

// Moves the focus to the nearest focusable cell in the key's direction, stepping over cells that
// cannot take it and without wrapping round. Up and down stay in the same column.
bool WM_GRID::arrow_keys()
{
    const int32_t key = KEYBOARD::code;
    // The range test relies on the four arrow codes being adjacent, which also makes down the only
    // key left for the default case.
    if (key < KEY_LEFT || key > KEY_DOWN)
        return false;
    int16_t column = 0, row = 0;
    // Without a focused cell the key is left pending, so that scroll_keys can still use it.
    if (!find_focal_child_object(column, row, 0))
        return false;
    KEYBOARD keyboard;
    // Takes the key out of the keyboard, so its code had to be copied first.
    keyboard.get_code();
    auto focusable = [this](int32_t c, int32_t r) {
        WM_SCREEN_OBJECT* o = get_object(s16(c), s16(r));
        return o != nullptr && o->can_have_focus();
    };
    int32_t target_c = -1, target_r = -1;
    switch (key)
    {
    case KEY_RIGHT:
        for (int32_t c = column + 1; c < rows[static_cast<size_t>(row)]->cell_count && target_c < 0; ++c)
            if (focusable(c, row))
                target_c = c, target_r = row;
        break;
    case KEY_LEFT:
        for (int32_t c = column - 1; c >= 0 && target_c < 0; --c)
            if (focusable(c, row))
                target_c = c, target_r = row;
        break;
    case KEY_UP:
        for (int32_t r = row - 1; r >= 0 && target_r < 0; --r)
            if (focusable(column, r))
                target_c = column, target_r = r;
        break;
    default:
        for (int32_t r = row + 1; r < row_count && target_r < 0; ++r)
            if (focusable(column, r))
                target_c = column, target_r = r;
        break;
    }
    if (target_r >= 0)
    {
        get_object(s16(target_c), s16(target_r))->take_focus(0);
        focus_moved_to(s16(target_r), row);
    }
    // The key counts as used even when no target was found, so pressing down with no focusable
    // cell below does not scroll the grid instead.
    return true;
}

void WM_GRID::scroll_keys()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // monitor gives the bar the wheel focus while the mouse is over the grid, so these keys scroll
    // the grid under the mouse.
    if (scrollbar == nullptr || manager == nullptr || !manager->has_mouse_wheel_focus(scrollbar))
        return;
    KEYBOARD keyboard;
    const bool control = keyboard.get_key_value(KEY_CONTROL) != 0;
    int64_t v = value();
    switch (KEYBOARD::code)
    {
    // Home goes to the maximum because the value is largest at the top of the content.
    case KEY_HOME: v = maximum(); break;
    case KEY_END: v = scroll_position.minimum.l; break;
    case KEY_PAGE_UP: v += scrollbar_movement_callback(scrollbar, SCROLLBAR_PAGE_MORE); break;
    case KEY_PAGE_DOWN: v += scrollbar_movement_callback(scrollbar, SCROLLBAR_PAGE_LESS); break;
    case KEY_UP:
        v += scrollbar_movement_callback(scrollbar, control ? SCROLLBAR_PAGE_MORE : SCROLLBAR_LINE_MORE);
        break;
    case KEY_DOWN:
        v += scrollbar_movement_callback(scrollbar, control ? SCROLLBAR_PAGE_LESS : SCROLLBAR_LINE_LESS);
        break;
    // Other keys return before get_code is called and so stay pending for someone else.
    default: return;
    }
    keyboard.get_code();
    set_value(v);
    request_draw(0, 0);
}

void WM_GRID::select_row()
{
    const uint8_t left = (MOUSE::buttons & 1u) ? 1 : 0;
    const int32_t mx = MOUSE::x, my = MOUSE::y;
    int32_t hit = -1;
    if (mx >= x && mx <= x + width - 1)
    {
        // Row 0 cannot be selected while the header is fixed.
        const int32_t from =
            std::max<int32_t>(first_visible_row, (grid_style.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW) ? 1 : 0);
        for (int32_t r = from; r <= last_visible_row && r < row_count && hit < 0; ++r)
        {
            int32_t y1 = 0, y2 = 0;
            if (get_row_y_pos(s16(r), y1, y2) && my >= y1 && my <= y2)
                hit = r;
        }
    }
    // Cleared on each pass, since monitor returns this field and would otherwise repeat the answer
    // to an earlier selection.
    selection_result = 0;
    if (hit >= 0)
    {
        // Only a fresh press on a different row selects; holding the button while moving over
        // rows, or pressing the selected row again, does not run the callback.
        if (hit != selected_row && left && !mouse_was_down)
        {
            // Rows may have been removed since the last selection, so the old index is checked
            // before use.
            if (selected_row >= 0 && selected_row < row_count)
            {
                WM_GRID_ROW& old = *rows[static_cast<size_t>(selected_row)];
                if (old.highlighted)
                    request_draw(0, 0);
                old.highlighted = 0;
            }
            selected_row = s16(hit);
            WM_GRID_ROW& now = *rows[static_cast<size_t>(hit)];
            if (!now.highlighted)
                request_draw(0, 0);
            now.highlighted = 1;
            // Set before the callback, so that a pass run from inside it does not take the same
            // press for a new one.
            mouse_was_down = left;
            if (handle_callback)
                selection_result = handle_callback(this, handle_data1, handle_data2);
        }
        if (WM_WINDOW_MANAGER* m = WM_WINDOW_MANAGER::get_instance())
            m->set_mouse_icon(1);
    }
    // Recorded even when no row was hit, so a press begun elsewhere and dragged onto a row does
    // not select it.
    mouse_was_down = left;
}

// Settles wheel focus and keys first, then offers input to the scrollbar, row selection and cells
// in that order. A nonzero result from an earlier stage keeps the later ones from being asked.
WM_MESG WM_GRID::monitor()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (manager == nullptr || !shown)
        return 0;
    if (scrollbar != nullptr)
    {
        if (is_in_it(MOUSE::x, MOUSE::y))
        {
            if (manager->get_mouse_wheel_focus(window) != scrollbar)
            {
                manager->set_mouse_wheel_focus(window, scrollbar);
                // Wheel movement gathered before the focus changed hands is dropped, so it does
                // not scroll the new holder.
                MOUSE::wheel_pos = 0;
            }
        }
        else if (manager->get_mouse_wheel_focus(window) == scrollbar)
        {
            manager->set_mouse_wheel_focus(window, nullptr);
            MOUSE::wheel_pos = 0;
        }
    }
    WM_MESG r = WM_SCREEN_OBJECT::monitor();
    // The base monitor can run callbacks, so the manager and the shown state are checked again
    // before going on.
    manager = WM_WINDOW_MANAGER::get_instance();
    if (manager == nullptr || !shown)
        return r;
    bool keys_taken = false;
    if (arrow_keys_move_focus)
        keys_taken = arrow_keys();
    // Cell navigation has first claim on the arrow keys; the grid scrolls with them only if no
    // cell used them.
    if (!keys_taken)
        scroll_keys();

    // Cells scrolled under the borders cannot be hit for the rest of the pass.
    WM_REGION* region = manager->get_is_in_me_region(window);
    const WM_REGION saved = region ? *region : WM_REGION{};
    if (region)
    {
        region->left = s16(x + grid_style.border_left_gap);
        region->top = s16(y + grid_style.border_top_gap);
        region->right = s16(x + width - grid_style.border_right_gap - 1);
        region->bottom = s16(y + height - grid_style.border_bottom_gap - 1);
    }
    if (r == 0 && scrollbar != nullptr)
        r = scrollbar->monitor();
    if (select_rows && r == 0)
    {
        select_row();
        r = selection_result;
    }
    if (r == 0)
    {
        if (first_visible_row != 0 && fixed())
            for_cells(rows, row_count, 0, [&](WM_SCREEN_OBJECT* o) { r = o->monitor(); return r == 0; });
        // Unlike in update, a nonzero result does not end this walk: the remaining shown cells are
        // still monitored, and the first nonzero result is kept.
        for (int32_t row = std::max<int32_t>(first_visible_row, 0); row <= last_visible_row && row < row_count; ++row)
            for_cells(rows, row_count, row, [&](WM_SCREEN_OBJECT* o) {
                if (o->shown)
                    if (const WM_MESG result = o->monitor(); result != 0 && r == 0)
                        r = result;
                return true;
            });
    }
    check_scrolling();
    if (WM_WINDOW_MANAGER* m = WM_WINDOW_MANAGER::get_instance())
        if (WM_REGION* again = m->get_is_in_me_region(window))
            *again = saved;
    return r;
}

// ---- hit tests and tree operations

WM_SCREEN_OBJECT* WM_GRID::find_object_at_pos(int16_t px, int16_t py)
{
    if (!shown || !is_in_it(px, py))
        return nullptr;
    // A later hit replaces an earlier one, and the grid itself is the answer when nothing inside
    // it is hit. The scrolled-out header is searched last, so it wins over a row that has slid
    // beneath it.
    WM_SCREEN_OBJECT* found = this;
    if (scrollbar)
        if (WM_SCREEN_OBJECT* hit = scrollbar->find_object_at_pos(px, py))
            found = hit;
    auto search = [&](WM_SCREEN_OBJECT* o) {
        if (WM_SCREEN_OBJECT* hit = o->find_object_at_pos(px, py))
            found = hit;
        return true;
    };
    for (int32_t r = std::max<int32_t>(first_visible_row, 0); r <= last_visible_row && r < row_count; ++r)
        for_cells(rows, row_count, r, search);
    if (first_visible_row != 0 && fixed())
        for_cells(rows, row_count, 0, search);
    return found;
}

uint8_t WM_GRID::find_object(WM_SCREEN_OBJECT* object)
{
    // Looks in the scrollbar, the rows in view and a fixed header; an object in a row scrolled out
    // of view gives 0, as does the grid itself.
    if (scrollbar && (scrollbar == object || scrollbar->find_object(object)))
        return 1;
    bool found = false;
    auto search = [&](WM_SCREEN_OBJECT* o) {
        found = o == object || o->find_object(object);
        return !found;
    };
    for (int32_t r = std::max<int32_t>(first_visible_row, 0); r <= last_visible_row && r < row_count && !found; ++r)
        for_cells(rows, row_count, r, search);
    if (!found && first_visible_row != 0 && fixed())
        for_cells(rows, row_count, 0, search);
    return found;
}

// Shifts the cells of every row by the grid's own change in position, including rows out of view.
// Moving the grid from x 10 to 15 takes a cell at 40 to 45.
void WM_GRID::move(int16_t new_x, int16_t new_y)
{
    if (new_x == x && new_y == y)
        return;
    // Taken before the base call replaces x and y, which would make both differences 0.
    const int32_t dx = new_x - x, dy = new_y - y;
    for (WM_GRID_ROW* row : rows)
        for (WM_SCREEN_OBJECT* o : row->cells)
            if (o)
                o->move(s16(o->x + dx), s16(o->y + dy));
    WM_SCREEN_OBJECT::move(new_x, new_y);
}

// Covers every row, not just those in view, so a row scrolled in later already has the right area.
// A scrollbar made later gets the area in arrange_scrollbar.
void WM_GRID::set_area(int16_t new_area)
{
    WM_SCREEN_OBJECT::set_area(new_area);
    if (scrollbar)
        scrollbar->set_area(new_area);
    for (WM_GRID_ROW* row : rows)
        for (WM_SCREEN_OBJECT* o : row->cells)
            if (o)
                o->set_area(new_area);
}
