// The grid's rows, column layout, cells, scroll position and geometry
// queries. Drawing and the per-frame passes are in wm_grid_draw.cpp.
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"

#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/modules/code/winman/controls/wm_list_box.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"

#include <algorithm>
#include <limits>
#include <string>

uint16_t WM_GRID::mouse_wheel_half_line_factor = 1;

namespace
{
    // Narrows without clamping: 40000 comes out as -25536. A limit has to be applied before the
    // call, as set_value does.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }
}

// ---- rows

void WM_GRID_ROW::clear()
{
    // The row owns its cell objects, so they are deleted here, before release() drops the pointers
    // to them.
    for (WM_SCREEN_OBJECT*& object : cells)
    {
        delete object;
        object = nullptr;
    }
    release();
    highlighted = 0;
}

// Forgets the cells without deleting the objects in them. delete_rows relies on this after it has
// moved the objects into new rows; calling it on a row that still holds objects would lose them.
void WM_GRID_ROW::release()
{
    cells.clear();
    for (int s = 0; s < 2; ++s)
    {
        cell_x1[s].clear();
        cell_x2[s].clear();
    }
    ratios.clear();
    cell_count = 0;
}

// Gives the row its column count, ratios and cell edges. An unchanged count keeps the objects in
// their cells, while a different one deletes them all through clear(). new_ratios must hold at
// least columns entries; null gives every column an equal share.
void WM_GRID_ROW::set_layout(int16_t w, int16_t columns, const int16_t* new_ratios, const WM_STYLE_SET& style)
{
    if (columns < 0)
        columns = 0;
    if (cell_count != columns)
    {
        clear();
        cell_count = columns;
    }
    const size_t n = static_cast<size_t>(cell_count);
    cells.resize(n, nullptr);
    for (int s = 0; s < 2; ++s)
    {
        cell_x1[s].resize(n, 0);
        cell_x2[s].resize(n, 0);
    }
    ratios.assign(n, 1);
    if (new_ratios != nullptr)
        std::copy(new_ratios, new_ratios + n, ratios.begin());
    calc_ratios(w, style);
}

// A ratio of zero or more is a share of the free width, a negative one a fixed width in pixels.
// Take w 200, border gaps 1, no cell gaps, x_spacing 2 and ratios 1, -50, 2: 200 - 6 - 50 leaves
// 144 to share, so the cells span 1..48, 51..100 and 103..198.
void WM_GRID_ROW::calc_ratios(int16_t w, const WM_STYLE_SET& style)
{
    const int n = cell_count;
    if (n <= 0 || ratios.size() < static_cast<size_t>(n))
        return;
    // Both sums are 16-bit numbers, as the stored layouts expect.
    int16_t shares = 0, fixed = 0;
    for (int i = 0; i < n; ++i)
        if (ratios[i] >= 0)
            shares = s16(shares + ratios[i]);
        else
            fixed = s16(fixed - ratios[i]);
    // Only neighbouring cells have cell gaps between them. The outer edges of the first and last
    // cell are set by the border gaps alone.
    const int between = style.cell_left_gap + style.cell_right_gap + style.x_spacing;
    // Both sets of edges are worked out here, index 0 without a scrollbar and 1 with one, so a bar
    // that comes or goes needs no new layout. get_coords picks the set.
    for (int s = 0; s < 2; ++s)
    {
        const int bar = s ? style.grid_scrollbar_width : 0;
        const int16_t avail =
            s16(w - (bar + style.border_left_gap + style.border_right_gap + (n - 1) * between) - fixed);
        int x = style.border_left_gap, acc = 0, placed = 0;
        for (int i = 0; i < n; ++i)
        {
            int cell_w = 0;
            if (ratios[i] >= 0)
            {
                // Cumulative rounding: the shares add up to avail exactly.
                acc += ratios[i];
                // With avail 100 and shares 1, 1, 1 the widths are 33, 33 and 34. Without any
                // shares the width is 0, which also avoids dividing by zero.
                cell_w = (shares != 0 ? acc * avail / shares : 0) - placed;
                placed += cell_w;
            }
            else
                cell_w = -ratios[i];
            if (i > 0)
                x += style.cell_left_gap;
            int x1 = x, x2 = 0;
            if (i < n - 1)
                x2 = x + cell_w - 1;
            else
                x2 = w - style.border_right_gap - bar - 1;  // the last cell takes the rest
            x += cell_w;
            if (i < n - 1)
                x += style.cell_right_gap + style.x_spacing;
            // When the width is too small for the columns a cell still keeps one pixel, so x2
            // never falls below x1.
            if (x2 < x1)
                x2 = x1;
            cell_x1[s][i] = s16(x1);
            cell_x2[s][i] = s16(x2);
        }
    }
}

// Stores obj in the cell but neither places it nor sets its parent, unlike WM_GRID::add_object. A
// null obj empties the cell. With delete_old 0 the displaced object is only hidden, and the caller
// has to keep track of it. Returns 0 and changes nothing for a column out of range.
uint8_t WM_GRID_ROW::set_object(int16_t column, WM_SCREEN_OBJECT* obj, uint8_t delete_old)
{
    if (cell_count <= 0 || column < 0 || column >= cell_count)
        return 0;
    WM_SCREEN_OBJECT* old = cells[static_cast<size_t>(column)];
    // Storing the cell's own object again must not delete it first.
    if (old != nullptr && old != obj)
    {
        old->hide(0, 0);
        if (delete_old)
            delete old;
    }
    cells[static_cast<size_t>(column)] = obj;
    return 1;
}

void WM_GRID_ROW::set_height(int16_t h, const WM_STYLE_SET& style)
{
    // h includes the spacing below the row, while height does not. The lower limit keeps two
    // pixels beyond the cell gaps however small h is.
    const int16_t new_height =
        s16(std::max<int>(h - style.y_spacing, style.cell_top_gap + style.cell_bottom_gap + 2));
    // Uses the old height, so it must come before height is overwritten. Bottoms are cumulative
    // down the grid, and only this row's is moved here; those of later rows do not follow.
    bottom += new_height - height;
    height = new_height;
    inner_top = style.cell_top_gap;
    inner_bottom = s16(height - (style.cell_top_gap + style.cell_bottom_gap) - 1);
}

// The x values count from the grid's left edge and the y values from the row's top, so the caller
// adds the grid's and the row's position. An unknown column gives four zeros, not an error.
void WM_GRID_ROW::get_coords(int16_t column, uint8_t with_scrollbar, int16_t& x1, int16_t& y1, int16_t& x2,
                             int16_t& y2) const
{
    if (column < 0 || column >= cell_count || static_cast<size_t>(column) >= cell_x1[0].size())
    {
        x1 = y1 = x2 = y2 = 0;
        return;
    }
    const int s = with_scrollbar ? 1 : 0;
    const size_t c = static_cast<size_t>(column);
    x1 = s16(cell_x1[s][c] + x_offset);
    x2 = s16(cell_x2[s][c] + x_offset + (column == cell_count - 1 ? last_cell_extra : 0));
    y1 = inner_top;
    y2 = inner_bottom;
}

// ---- construction

WM_GRID::WM_GRID(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window_index)
    : WM_SCREEN_OBJECT(visible, callback, data1, data2, window_index)
{
    for (IMAGE_BOX* box : {&base_box, &highlighted_box, &alternate_box})
        box->cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    scroll_position.type = PARAMETER::TYPE_LONG;
}

WM_GRID::~WM_GRID()
{
    // The grid owns its rows, the objects in their cells and its scrollbar; clear() deletes them
    // all.
    clear(0);
    clear_images();
}

// Starts the grid afresh: old contents go, and style values of -1 are replaced by defaults in the
// grid's own copy, so later arithmetic can use the gaps as they are. clear(0) also zeroes
// row_height and lines, so a caller that wants them must set them after this call. Returns whether
// the grid has images to draw with.
uint8_t WM_GRID::setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t columns, const int16_t* ratios,
                       WM_STYLE_SET& grid_style_in, WM_STYLE_SET& scrollbar_style_in)
{
    clear(0);
    grid_style = grid_style_in;
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    if (grid_style.font == -1 && fonts)
        grid_style.font = fonts->default_font;
    if (grid_style.font_x_sz == -1 && fonts)
        grid_style.font_x_sz = fonts->default_x_size;
    if (grid_style.font_y_sz == -1 && fonts)
        grid_style.font_y_sz = fonts->default_y_size;
    for (int16_t* gap : {&grid_style.border_left_gap, &grid_style.border_right_gap, &grid_style.border_top_gap,
                         &grid_style.border_bottom_gap})
        if (*gap == -1)
            *gap = 1;
    for (int16_t* gap : {&grid_style.cell_left_gap, &grid_style.cell_right_gap, &grid_style.cell_top_gap,
                         &grid_style.cell_bottom_gap})
        if (*gap == -1)
            *gap = 0;
    x = x1;
    y = y1;
    // The corners are inclusive: x1 10 and x2 109 give a width of 100.
    width = s16(x2 - x1 + 1);
    height = s16(y2 - y1 + 1);
    // If either side is too small both become 6, so the grid always starts with a usable
    // rectangle.
    if (width < 2 || height < 2)
        width = height = 6;
    scrollbar_style = scrollbar_style_in;
    select_rows = mouse_was_down = arrow_keys_move_focus = 0;
    drag_scroll_up_time = drag_scroll_down_time = 0;
    selected_row = -1;
    set_current_layout(columns, ratios);
    const uint8_t graphical = set_images(grid_style.image_path, grid_style.image_filename, &grid_style);
    kind_flags |= KIND_GRID;
    return graphical;
}

// A style set loaded at run time takes precedence over base_name. Otherwise the three boxes are
// loaded by name, and a null name leaves the grid without images.
uint8_t WM_GRID::set_images(const char* folder, const char* base_name, WM_STYLE_SET* style)
{
    if (style != nullptr && style->runtime_loaded)
    {
        // Cleared first because a null run-time box is skipped below, and that box would otherwise
        // keep its earlier images.
        clear_images();
        // The style set's run-time boxes "", "_highlighted" and "_alternate"
        // (or "_alt"), in its order of run-time boxes.
        const std::pair<IMAGE_BOX*, int> from[] = {{&base_box, 0}, {&highlighted_box, 9}, {&alternate_box, 10}};
        for (const auto& [box, index] : from)
            if (const IMAGE_BOX* source = style->runtime_boxes[index])
                *box = *source;
    }
    else if (base_name == nullptr)
    {
        clear_images();
        return 0;
    }
    else
    {
        const std::string name(base_name);
        base_box.load_images(folder, name.c_str(), IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        highlighted_box.load_images(folder, (name + "_highlighted").c_str(), IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
        alternate_box.load_images(folder, (name + "_alternate").c_str(), IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
    }
    return is_graphical();
}

void WM_GRID::clear_images()
{
    base_box.clear_images();
    highlighted_box.clear_images();
    alternate_box.clear_images();
}

// Sets the layout for rows created from now on and for rows reset by clear_rows; existing rows
// keep theirs, so rows of one grid can differ in column count. A count of zero or less leaves the
// former layout in force.
void WM_GRID::set_current_layout(int16_t columns, const int16_t* ratios)
{
    if (columns <= 0)
        return;
    layout.assign(static_cast<size_t>(columns), 1);
    if (ratios != nullptr)
        std::copy(ratios, ratios + columns, layout.begin());
    column_count = columns;
}

// ---- helpers

void WM_GRID::set_value(int64_t v)
{
    // Callers compute in 64 bits and the limit is applied before narrowing, so a large sum cannot
    // wrap. The position counts from the end of the content: 0 shows the last rows, and larger
    // values move towards row 0.
    v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    scroll_position.set(scroll_position.value, static_cast<int32_t>(v));
}

void WM_GRID::set_maximum(int32_t m) { scroll_position.set(scroll_position.maximum, m); }

int32_t WM_GRID::body_height() const { return height - grid_style.border_top_gap - grid_style.border_bottom_gap; }

// Each bottom includes the spacing below its row, and the last row's spacing is not content. Three
// rows of 20 with spacing 2 have bottoms 22, 44 and 66, and a content height of 64.
int32_t WM_GRID::content_height() const { return rows.empty() ? 0 : rows.back()->bottom - ysp(); }

int16_t WM_GRID::min_line_height() const
{
    // Even with row_height 0 a row is at least two pixels taller than its cell gaps, so the row
    // pitch that get_cell_coords divides by stays positive unless the spacing is negative.
    return s16(std::max<int>(row_height, grid_style.cell_top_gap + grid_style.cell_bottom_gap + 2));
}

// Fills in a row from the grid's current settings. It also serves temporary rows used to measure
// cells that do not exist yet. bottom is left to the caller, because it depends on the row before.
void WM_GRID::init_row(WM_GRID_ROW& row) const
{
    row.grid = const_cast<WM_GRID*>(this);
    row.highlighted = 0;
    row.x_offset = row.last_cell_extra = 0;
    row.height = min_line_height();
    row.inner_top = grid_style.cell_top_gap;
    row.inner_bottom = s16(row.height - (grid_style.cell_top_gap + grid_style.cell_bottom_gap) - 1);
    row.set_layout(width, column_count, layout.empty() ? nullptr : layout.data(), grid_style);
}

void WM_GRID::delete_scrollbar()
{
    if (scrollbar == nullptr)
        return;
    // The member is cleared before the delete, so anything that runs during the bar's destruction
    // finds no scrollbar on the grid.
    WM_SCROLLBAR* bar = scrollbar;
    scrollbar = nullptr;
    delete bar;
}

void WM_GRID::update_slider_length()
{
    if (scrollbar == nullptr)
        return;
    const int32_t content = content_height();
    // The slider takes the same part of the travel as the body takes of the content: travel 200,
    // body 100 and content 400 give 50. The product is formed in 64 bits, and the configured
    // slider width is the lower limit, also for an empty grid.
    const int64_t length = content > 0 ? int64_t{scrollbar->get_max_travel()} * body_height() / content : 0;
    scrollbar->slider_length = s16(std::max<int64_t>(length, scrollbar_style.scrollbar_slider_width));
    scrollbar->set_travel();
    if (scrollbar->shown)
        scrollbar->request_draw(0, 0);
}

// ---- cells

WM_SCREEN_OBJECT* WM_GRID::add_object(int16_t column, int16_t row, WM_SCREEN_OBJECT* obj)
{
    // row_count is 16 bits: it can count rows 0 .. 32766, no further.
    if (obj == nullptr || row < 0 || row >= INT16_MAX)
        return nullptr;
    const int32_t V = body_height();
    // Remembered from before the rows grow, so that the earlier rows are laid out again only on
    // the step from fitting to not fitting.
    const bool overflowed = row_count > 0 && content_height() > V;
    if (row >= row_count)
    {
        try
        {
            // Room for the row pointers is taken up front, so when this fails null is returned
            // before any row or counter has changed.
            rows.reserve(static_cast<size_t>(row) + 1);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
        if (last_visible_row == -1)
            last_visible_row = 0;
        const int16_t old_count = row_count;
        for (int32_t k = old_count; k <= row; ++k)
        {
            auto* fresh = new WM_GRID_ROW;
            init_row(*fresh);
            // Bottoms build on one another: rows of 20 with spacing 2 end at 22, 44, 66 and so on.
            // Code that searches by position depends on them rising.
            fresh->bottom = (k > 0 ? rows[static_cast<size_t>(k - 1)]->bottom : 0) + fresh->height + ysp();
            rows.push_back(fresh);
            if (fresh->top(ysp()) - rows[static_cast<size_t>(first_visible_row)]->top(ysp()) <= V)
                last_visible_row = s16(k);
        }
        row_count = s16(row + 1);
        // The position counts from the end, so content added there has to be added to the position
        // as well. Two new rows of 20 with spacing 2 raise it by 44, and the row on top stays on
        // top.
        set_maximum(std::max<int32_t>(0, content_height() - V));
        // The rows shown stay where they are: a new grid shows row 0 on top.
        set_value(int64_t{value()} + int64_t{row - old_count + 1} * (row_height + ysp()));
    }
    // While everything fits, get_cell_coords spreads the left-over pixels over the rows; once the
    // content overflows it no longer does. The rows above were placed with those extra pixels and
    // are moved to their plain positions here.
    if (content_height() > V && !overflowed && row > 0)
    {
        for (int16_t r = 0; r < row; ++r)
        {
            WM_GRID_ROW& earlier = *rows[static_cast<size_t>(r)];
            for (int16_t c = 0; c < earlier.cell_count; ++c)
                if (WM_SCREEN_OBJECT* object = earlier.cells[static_cast<size_t>(c)])
                {
                    int16_t x1, y1, x2, y2;
                    get_cell_coords(c, r, x1, y1, x2, y2);
                    object->resize(s16(x2 - x1 + 1), s16(y2 - y1 + 1), 1);
                    object->move(x1, y1);
                }
        }
    }
    obj->set_area(area);
    if (shown)
        request_draw(0, 0);
    int16_t x1, y1, x2, y2;
    get_cell_coords(column, row, x1, y1, x2, y2);
    obj->resize(s16(x2 - x1 + 1), s16(y2 - y1 + 1), 1);
    obj->move(x1, y1);
    update_slider_length();

    WM_GRID_ROW& target = *rows[static_cast<size_t>(row)];
    if (column < 0 || column >= target.cell_count)
        return nullptr;
    WM_SCREEN_OBJECT*& cell = target.cells[static_cast<size_t>(column)];
    // Adding the cell's own object again only re-places it: deleting the
    // old one first would leave the cell holding a freed object.
    if (cell != nullptr && cell != obj)
    {
        // The displaced object is deleted, so pointers to it held elsewhere are dead after this
        // call.
        WM_SCREEN_OBJECT* old = cell;
        old->parent = nullptr;
        old->hide(0, 0);
        delete old;
    }
    cell = obj;
    obj->parent = this;
    return obj;
}

// Finds the rectangle for an object about to be built, using a temporary row when the row does not
// exist yet. The result is only provisional, without the grid's own position; add_object gives the
// final size and place. False for a bad column, so nothing is built for a cell that cannot hold
// it.
bool WM_GRID::new_cell_rect(int16_t column, int16_t row, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2)
{
    if (row < 0)
        return false;
    const uint8_t with_bar = scrollbar != nullptr;
    if (row < row_count)
    {
        rows[static_cast<size_t>(row)]->get_coords(column, with_bar, x1, y1, x2, y2);
        return column >= 0 && column < rows[static_cast<size_t>(row)]->cell_count;
    }
    WM_GRID_ROW work;
    init_row(work);
    work.get_coords(column, with_bar, x1, y1, x2, y2);
    return column >= 0 && column < work.cell_count;
}

WM_BUTTON* WM_GRID::add_button(int16_t column, int16_t row, const char* text, WM_STYLE_SET& style,
                               HANDLE_CALLBACK callback, void* data1, void* data2, uint8_t flag)
{
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!new_cell_rect(column, row, x1, y1, x2, y2))
        return nullptr;
    auto* button = new WM_BUTTON(x1, y1, x2, y2, style, text, nullptr, callback, data1, data2, flag, window, 1, 0);
    if (add_object(column, row, button) == nullptr)
    {
        delete button;
        return nullptr;
    }
    return button;
}

WM_SCRIPT* WM_GRID::add_script(int16_t column, int16_t row, const char* text, WM_STYLE_SET& style)
{
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!new_cell_rect(column, row, x1, y1, x2, y2))
        return nullptr;
    auto* script = new WM_SCRIPT(x1, y1, x2, y2, style, text, window);
    if (add_object(column, row, script) == nullptr)
    {
        delete script;
        return nullptr;
    }
    return script;
}

WM_IMAGE* WM_GRID::add_image(int16_t column, int16_t row, DISK_MANAGER& folder, const char* name,
                             HANDLE_CALLBACK callback, void* data1, void* data2)
{
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!new_cell_rect(column, row, x1, y1, x2, y2))
        return nullptr;
    const int16_t w = s16(x2 - x1 + 1), h = s16(y2 - y1 + 1);
    auto* image = new WM_IMAGE(x1, y1, w, h, 1, callback, data1, data2, 3, window);
    image->image.load(folder, name, w, h);
    if (add_object(column, row, image) == nullptr)
    {
        delete image;
        return nullptr;
    }
    return image;
}

WM_LIST_BOX* WM_GRID::add_list_box(int16_t column, int16_t row, int16_t a, int16_t b, const char* const* lines,
                                   int16_t line_count, const char* text, WM_STYLE_SET& s1, WM_STYLE_SET& s2,
                                   WM_STYLE_SET& s3, WM_STYLE_SET& s4, WM_STYLE_SET* s5, HANDLE_CALLBACK callback,
                                   void* data1, void* data2, WM_STYLE_SET* s6)
{
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!new_cell_rect(column, row, x1, y1, x2, y2))
        return nullptr;
    auto* list = new WM_LIST_BOX(x1, y1, x2, y2, a, b, lines, line_count, text, s1, s2, s3, s4, s5, callback, data1,
                                 data2, s6, nullptr, window);
    if (add_object(column, row, list) == nullptr)
    {
        delete list;
        return nullptr;
    }
    return list;
}

WM_SCREEN_OBJECT* WM_GRID::get_object(int16_t column, int16_t row) const
{
    if (row < 0 || row >= row_count)
        return nullptr;
    const WM_GRID_ROW& r = *rows[static_cast<size_t>(row)];
    if (column < 0 || column >= r.cell_count)
        return nullptr;
    return r.cells[static_cast<size_t>(column)];
}

// Leaves row and column untouched when nothing is found. Empty cells hold null, so a null obj
// would match the first of them; remove_object rules null out beforehand.
uint8_t WM_GRID::get_object_cell(WM_SCREEN_OBJECT* obj, int16_t& row, int16_t& column, uint8_t from_top) const
{
    for (int32_t i = 0; i < row_count; ++i)
    {
        const int16_t r = s16(from_top ? i : row_count - 1 - i);
        const WM_GRID_ROW& line = *rows[static_cast<size_t>(r)];
        for (int16_t c = 0; c < line.cell_count; ++c)
            if (line.cells[static_cast<size_t>(c)] == obj)
            {
                row = r;
                column = c;
                return 1;
            }
    }
    return 0;
}

// Without hidden_rows_too only wholly visible rows are searched, and a grid that is not shown has
// none, so the result is then 0.
uint8_t WM_GRID::find_focal_child_object(int16_t& column, int16_t& row, uint8_t hidden_rows_too)
{
    for (int16_t r = 0; r < row_count; ++r)
    {
        if (!hidden_rows_too && !is_row_visible(r))
            continue;
        const WM_GRID_ROW& line = *rows[static_cast<size_t>(r)];
        for (int16_t c = 0; c < line.cell_count; ++c)
            if (WM_SCREEN_OBJECT* object = line.cells[static_cast<size_t>(c)]; object && object->has_focus())
            {
                column = c;
                row = r;
                return 1;
            }
    }
    return 0;
}

void WM_GRID::give_child_object_focus(int16_t column, int16_t row)
{
    WM_SCREEN_OBJECT* object = get_object(column, row);
    if (object == nullptr || !object->can_have_focus())
        return;
    // The reference row is looked up before take_focus moves the focus, as it decides where the
    // newly focused row will appear: the row that had the focus, or else the first visible one.
    int16_t reference = first_visible_row, focal_column = 0, focal_row = 0;
    if (find_focal_child_object(focal_column, focal_row, 0))
        reference = focal_row;
    object->take_focus(0);
    if (!is_row_visible(row))
    {
        // Moving down from row 0 uses row 1 as reference instead, so the new row lands one place
        // lower than the top.
        if (reference == 0 && row > 0)
            reference = 1;
        // Scrolls by the distance between the two rows. From a reference with bottom 88 to a row
        // with bottom 132 the position falls by 44, which puts the new row where the reference
        // stood.
        set_value(int64_t{value()} -
                  (rows[static_cast<size_t>(row)]->bottom - rows[static_cast<size_t>(reference)]->bottom));
    }
}

// Looks in the cells first and leaves anything not found there to the base class. The cell is
// emptied before the object can be deleted, so it never holds a dangling pointer. Without
// delete_it the object is only hidden, and the grid no longer owns it.
void WM_GRID::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    int16_t row = 0, column = 0;
    if (object != nullptr && get_object_cell(object, row, column, 1))
    {
        rows[static_cast<size_t>(row)]->cells[static_cast<size_t>(column)] = nullptr;
        object->hide(0, 0);
        if (delete_it)
            delete object;
        return;
    }
    WM_SCREEN_OBJECT::remove_object(object, delete_it, relative);
}

void WM_GRID::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    WM_SCREEN_OBJECT::add_object(object, relative);
}

// Deletes all rows with their objects. keep_layout spares the columns, row_height and lines, which
// delete_rows needs to rebuild the grid.
void WM_GRID::clear(uint8_t keep_layout)
{
    for (WM_GRID_ROW* row : rows)
        delete row;
    rows.clear();
    delete_scrollbar();
    if (!keep_layout)
    {
        layout.clear();
        column_count = row_height = lines = 0;
    }
    row_count = 0;
    first_visible_row = 0;
    last_visible_row = -1;
    scroll_position.value.l = 0;
    scroll_position.maximum.l = 0;
    mouse_was_down = 0;
    selected_row = -1;
    seen_value = seen_maximum = 0;
    if (shown && parent && parent->drawn)
        mark_redraw_subarea(x, y, s16(x + width - 1), s16(y + height - 1), 32);
}

// Empties the rows but keeps them and their heights. The range is trimmed to the existing rows.
// clear() also drops the column edges, so the current layout has to be applied again, and it may
// have another column count than before.
void WM_GRID::clear_rows(int16_t first, int16_t last)
{
    for (int32_t r = std::max<int32_t>(first, 0); r <= last && r < row_count; ++r)
    {
        WM_GRID_ROW& row = *rows[static_cast<size_t>(r)];
        row.clear();
        row.set_layout(width, column_count, layout.empty() ? nullptr : layout.data(), grid_style);
    }
    if (shown)
        request_draw(0, 0);
}

void WM_GRID::delete_rows(int16_t first, int16_t last)
{
    if (first < 0)
        return;
    // Row first is removed again and again while the later ones move up, with last shrinking in
    // step: 2 to 4 removes three rows.
    while (first < row_count && first <= last)
    {
        delete rows[static_cast<size_t>(first)];
        rows.erase(rows.begin() + first);
        --row_count;
        --last;
    }
    // Rebuilt from what is left, so every bottom and the position start
    // afresh (row 0 at the top).
    std::vector<WM_GRID_ROW*> taken;
    // The remaining rows are taken out of the grid first, so clear(1) resets the counters and
    // position without deleting them.
    taken.swap(rows);
    row_count = 0;
    clear(1);
    for (size_t i = 0; i < taken.size(); ++i)
    {
        WM_GRID_ROW* row = taken[i];
        // Makes the row's own columns current, because add_object builds the new row from the
        // current layout. The layout of the last row handled stays in force afterwards.
        if (row->cell_count > 0)
            set_current_layout(row->cell_count, row->ratios.data());
        for (int16_t c = 0; c < row->cell_count; ++c)
            if (WM_SCREEN_OBJECT* object = row->cells[static_cast<size_t>(c)])
            {
                // Taken out of the old row before it is handed over, so that two rows never own
                // the same object.
                row->cells[static_cast<size_t>(c)] = nullptr;
                if (add_object(c, s16(i), object) == nullptr)
                    delete object;
            }
        row->release();
        delete row;
    }
    if (shown)
        request_draw(0, 0);
}

// ---- scrolling

void WM_GRID::check_scrolling()
{
    // Does nothing until the position or maximum differs from the last pass, so it is cheap to
    // call often. resize() resets the seen values to force a pass.
    if (row_count == 0 || (value() == seen_value && maximum() == seen_maximum))
        return;
    WM_SCREEN_OBJECT* focused = nullptr;
    int16_t focused_row = -1, focused_column = -1;
    for (int16_t r = 0; r < row_count && focused == nullptr; ++r)
    {
        const WM_GRID_ROW& line = *rows[static_cast<size_t>(r)];
        for (int16_t c = 0; c < line.cell_count; ++c)
            if (WM_SCREEN_OBJECT* object = line.cells[static_cast<size_t>(c)]; object && object->has_focus())
            {
                focused = object;
                focused_row = r;
                focused_column = c;
                break;
            }
    }
    seen_value = value();
    seen_maximum = maximum();
    const int32_t O = offset();
    auto bottom_of = [this](int32_t r) { return int32_t{rows[static_cast<size_t>(r)]->bottom}; };
    auto top_of = [this](int32_t r) { return rows[static_cast<size_t>(r)]->top(ysp()); };
    int32_t f = std::clamp<int32_t>(first_visible_row, 0, row_count - 1);
    // Walks from the old first row in whichever direction is needed, so small scrolls cost few
    // steps. With bottoms 22, 44, 66 and an offset of 44 both directions stop at row 2, which
    // begins exactly at the offset.
    if (f > 0 && bottom_of(f - 1) > O)
        while (f > 0 && bottom_of(f - 1) > O)
            --f;
    else
        // A row whose bottom meets the offset lies wholly above the body:
        // row f is the first that reaches into it, as the scrollbar's
        // steps count it, so a row scrolled to from below shows.
        while (f < row_count - 1 && bottom_of(f) <= O)
            ++f;
    first_visible_row = s16(f);
    const int32_t V = body_height();
    int32_t l = -1;
    // A row counts here as soon as its top is within the body, so the last row may be cut off.
    // is_row_visible is stricter and wants the whole row.
    for (int32_t i = f; i < row_count && top_of(i) - O <= V; ++i)
        l = i;
    last_visible_row = s16(l);

    if (focused != nullptr && !is_row_visible(focused_row))
    {
        // A focused row that has scrolled out passes the focus to the nearest wholly visible row
        // in the same column. With rows 4 to 8 in view the middle is 6: focus on row 9 searches
        // upwards from 8, focus on row 3 downwards from 4. If there is none, or its cell is empty,
        // the focus stays.
        const int32_t mid = f + (l - f) / 2;
        int32_t r = focused_row;
        if (mid < r)
        {
            for (r = focused_row - 1; r >= 0 && !is_row_visible(s16(r)); --r)
            {
            }
        }
        else
        {
            for (r = focused_row + 1; r < row_count && !is_row_visible(s16(r)); ++r)
            {
            }
        }
        if (r >= 0 && r < row_count)
            if (WM_SCREEN_OBJECT* object = get_object(focused_column, s16(r)))
                object->take_focus(0);
    }
    if (shown)
        request_draw(0, 0);
}

// Without centre the view moves just far enough: a row above lands where the first visible row
// was, one below where the last was. A row already in view moves nothing.
void WM_GRID::set_scroll_to_row(int16_t row, uint8_t centre)
{
    if (row < 0 || row >= row_count)
        return;
    if (!centre)
    {
        if (!is_row_visible(row))
        {
            const int16_t anchor = row < first_visible_row ? first_visible_row : last_visible_row;
            if (anchor >= 0 && anchor < row_count)
                set_value(int64_t{value()} -
                          (rows[static_cast<size_t>(row)]->bottom - rows[static_cast<size_t>(anchor)]->bottom));
        }
    }
    else
    {
        const int32_t difference = last_visible_row - first_visible_row;
        // Half the rows in view are left below the wanted one. With 30 rows of pitch 22 and rows 0
        // to 4 in view, half is 2, so row 10 puts row 12 at the foot: 660 - 286 sets the position
        // to 374. Near the end, 0 shows the last rows.
        const int32_t half = (difference + 1) / 2;
        if (row + half < row_count - 1)
            set_value(rows.back()->bottom - rows[static_cast<size_t>(row + half)]->bottom);
        else
            set_value(0);
    }
    if (shown)
        check_scrolling();
}

void WM_GRID::set_scroll_to_position(int32_t v)
{
    if (v < 0)
        return;
    // A hidden grid only stores the position; the visible rows are worked out by a later
    // check_scrolling.
    set_value(v);
    if (shown)
        check_scrolling();
}

// True only for a row wholly inside the body, and below the first row when that is fixed. With
// body 64, pitch 22, row height 20 and offset 44, row 4 covers 44..63 and counts, row 5 does not.
uint8_t WM_GRID::is_row_visible(int16_t row)
{
    if (!shown || row < 0 || row >= row_count)
        return 0;
    const WM_GRID_ROW& line = *rows[static_cast<size_t>(row)];
    const int32_t V = body_height();
    const int32_t top = line.top(ysp()) - (content_height() > V ? offset() : 0);
    const int32_t T = y + grid_style.border_top_gap;
    const int32_t header = (grid_style.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW) ? rows[0]->height : 0;
    return T + header <= T + top && T + top + line.height - 1 <= y + height - grid_style.border_bottom_gap - 1;
}

void WM_GRID::visit_focus_cells(FOCUS_VISIT visit, void* data)
{
    for (int16_t row = 0; row < row_count; ++row)
    {
        if (!is_row_visible(row))
            continue;
        // Re-read each step: a visit may not keep the grid as it found it.
        for (int16_t column = 0; row < row_count && column < rows[static_cast<size_t>(row)]->cell_count; ++column)
            if (WM_SCREEN_OBJECT* cell = get_object(column, row); cell && !visit(cell, data))
                return;
    }
}

// The positions include the grid's own y. They are also given for rows scrolled out of view, and
// may then lie outside the grid; 0 means only that there is no such row.
uint8_t WM_GRID::get_row_y_pos(int16_t row, int32_t& y1, int32_t& y2) const
{
    if (row < 0 || row >= row_count)
        return 0;
    const WM_GRID_ROW& line = *rows[static_cast<size_t>(row)];
    const int32_t top = line.top(ysp()) - (content_height() > body_height() ? offset() : 0);
    y1 = y + grid_style.border_top_gap + top;
    y2 = y1 + line.height - 1;
    return 1;
}

// Gives a cell's screen rectangle, also for rows not yet added, which are measured with a
// temporary row. The result tells whether the row is in the visible range or, for a new row, would
// still fit below it.
uint8_t WM_GRID::get_cell_coords(int16_t column, int16_t row, int16_t& x1, int16_t& y1, int16_t& x2,
                                 int16_t& y2) const
{
    WM_GRID_ROW work;
    init_row(work);
    const int32_t L = work.height + ysp();
    const int32_t V = body_height();
    const int32_t f = first_visible_row, l = last_visible_row;
    auto bottom_of = [this](int32_t r) { return int32_t{rows[static_cast<size_t>(r)]->bottom}; };
    int32_t used = 0;
    if (l >= 0)
        used = bottom_of(l) - bottom_of(f) + rows[static_cast<size_t>(f)]->height + ysp();
    // The number of further fresh rows that fit in the space below the visible ones. They share
    // the left-over pixels too, so existing rows do not shift when those places are filled.
    const int32_t extra = L > 0 ? s16((V - used) / L) : 0;
    const int32_t total = (l - f + 1) + extra;
    int32_t slack = 0;
    if (content_height() <= V)
        slack = std::max<int32_t>(0, V - (used + (extra > 0 ? extra * work.height + (extra - 1) * ysp() : 0)));

    int32_t pos = 0;
    uint8_t result = 0;
    const WM_GRID_ROW* line = &work;
    if (row >= 0 && row < row_count)
    {
        line = rows[static_cast<size_t>(row)];
        // Measured from the top of the first visible row, so that row is at 0 even when it is
        // partly scrolled away.
        pos = line->top(ysp()) - (row_count > 0 ? rows[static_cast<size_t>(f)]->top(ysp()) : 0);
        result = f <= row && row <= l;
    }
    else
    {
        const int32_t difference = row - (l >= 0 ? l + 1 : 0);
        pos = (l >= 0 ? bottom_of(l) : 0) + L * difference;
        result = difference < extra;
    }
    const int32_t k = row - f;
    // Spreads the left-over pixels over the rows from the top. Body 103 with two rows of 20 and no
    // spacing has room for three more and 3 pixels left: rows start at 0, 21, 42, 63 and 83, and
    // the first three are one pixel taller.
    if (slack > 0 && k >= 0 && total > 0)
        pos += k * (slack / total) + std::min(k, slack % total);
    line->get_coords(column, scrollbar != nullptr, x1, y1, x2, y2);
    x1 = s16(x1 + x);
    x2 = s16(x2 + x);
    y1 = s16(pos + y1 + y);
    y2 = s16(pos + y2 + y);
    if (slack > 0 && k >= 0 && k < slack)
        y2 = s16(y2 + 1);
    return result;
}

// Returns the signed change to the scroll position for a click on the bar: positive towards the
// first row, negative towards the last. The bar's alt_data1 must point to its grid.
int32_t WM_GRID::scrollbar_movement_callback(WM_SCROLLBAR* bar, SCROLLBAR_BUTTON_DOWN_TYPE kind)
{
    WM_GRID* grid = bar ? static_cast<WM_GRID*>(bar->alt_data1) : nullptr;
    if (grid == nullptr || grid->row_count == 0)
        return 0;
    const int32_t O = grid->offset();
    const int32_t count = grid->row_count;
    auto bottom_of = [grid](int32_t r) { return int32_t{grid->rows[static_cast<size_t>(r)]->bottom}; };
    int32_t r = std::clamp<int32_t>(grid->first_visible_row, 0, count - 1);
    while (r < count && bottom_of(r) <= O)
        ++r;
    if (r >= count)
        r = count - 1;
    const int32_t h = grid->rows[static_cast<size_t>(r)]->height, b = bottom_of(r), spacing = grid->ysp();
    // The part of the top row hidden above the body. With pitch 22 and offset 50 the top row is 2
    // and d is 6: a line towards the start returns 6 to uncover it, a line towards the end returns
    // 6 - 22 = -16 to reach row 3.
    const int32_t d = O - (b - h - spacing);
    const int32_t V = grid->body_height();
    switch (kind)
    {
    case SCROLLBAR_LINE_MORE:
        if (d != 0)
            return d;
        return r > 0 ? spacing + grid->rows[static_cast<size_t>(r - 1)]->height : 0;
    case SCROLLBAR_LINE_LESS: return d - (h + spacing);
    case SCROLLBAR_PAGE_MORE:
    {
        // Looks for the row about one body height back, so the present top row ends up near the
        // foot of the view.
        const int32_t target = b - V + 1;
        int32_t p = r;
        while (p > 0 && bottom_of(p - 1) >= target)
            --p;
        return d + (b - bottom_of(p));
    }
    case SCROLLBAR_PAGE_LESS:
    {
        // Looks for the first row reaching past the view; the one before it goes on top, so a row
        // stays in sight across the page. With pitch 22, offset 50 and body 64, q is 5 and the
        // result 6 - 44 = -38 brings row 4 to the top.
        const int32_t target = b + V - 1;
        int32_t q = r + 1;
        while (q < count && bottom_of(q) < target)
            ++q;
        if (q >= count)
            q = count - 1;
        const int32_t above = q > 0 ? bottom_of(q - 1) : 0;
        return d - (above - b);
    }
    default: return 0;
    }
}

int16_t WM_GRID::calc_min_row_height(WM_STYLE_SET& grid_style_in, WM_STYLE_SET* object_style)
{
    const WM_STYLE_SET& object = object_style ? *object_style : grid_style_in;
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    const int font_h = fonts ? fonts->default_y_size : 0;
    // The style may not have been through setup() yet, so -1 is read here as the same default of 0
    // that setup() gives cell gaps.
    auto or_zero = [](int16_t v) { return v == -1 ? 0 : v; };
    return s16(object.get_object_top_gap() + object.get_object_bottom_gap() + font_h +
               or_zero(grid_style_in.cell_top_gap) + or_zero(grid_style_in.cell_bottom_gap) +
               or_zero(grid_style_in.y_spacing));
}

int16_t WM_GRID::calc_row_height_from_visible_lines(int16_t n) const
{
    if (n == 0)
        return 0;
    // The last line needs no spacing below it, so one spacing is added before dividing. A body of
    // 98 with spacing 2 and 5 lines gives 20 per line, spacing included.
    return s16((height - grid_style.border_top_gap - grid_style.border_bottom_gap + ysp()) / n);
}

int16_t WM_GRID::calc_x_border_gap_from_style_set(const WM_STYLE_SET& s)
{
    // Applies setup()'s default of 1 for an unset border gap, so sizes worked out before the grid
    // is set up agree with it. The cell gap versions below use 0 in the same way.
    return s16((s.border_left_gap == -1 ? 1 : s.border_left_gap) + (s.border_right_gap == -1 ? 1 : s.border_right_gap));
}

int16_t WM_GRID::calc_y_border_gap_from_style_set(const WM_STYLE_SET& s)
{
    return s16((s.border_top_gap == -1 ? 1 : s.border_top_gap) + (s.border_bottom_gap == -1 ? 1 : s.border_bottom_gap));
}

int16_t WM_GRID::calc_x_cell_gap_from_style_set(const WM_STYLE_SET& s)
{
    return s16((s.cell_left_gap == -1 ? 0 : s.cell_left_gap) + (s.cell_right_gap == -1 ? 0 : s.cell_right_gap));
}

int16_t WM_GRID::calc_y_cell_gap_from_style_set(const WM_STYLE_SET& s)
{
    return s16((s.cell_top_gap == -1 ? 0 : s.cell_top_gap) + (s.cell_bottom_gap == -1 ? 0 : s.cell_bottom_gap));
}

// ---- geometry of the grid itself

void WM_GRID::resize(int16_t new_width, int16_t new_height, uint8_t with_children)
{
    if (new_width == width && new_height == height)
        return;
    WM_SCREEN_OBJECT::resize(new_width, new_height, with_children);
    delete_scrollbar();
    const int32_t V = body_height();
    if (lines != 0)
        row_height = s16(std::max<int32_t>(1, s16((V + ysp()) / lines - ysp())));
    if (row_count == 0)
        return;
    const int32_t new_max = std::max<int32_t>(0, content_height() - V);
    if (new_max != maximum())
    {
        set_maximum(new_max);
        if (shown)
            request_draw(0, 0);
    }
    // Makes the stored values differ from the current ones, so check_scrolling works out the
    // visible rows for the new size even when the position has not changed.
    seen_value = seen_maximum = -1;
    check_scrolling();
    const int32_t f = first_visible_row;
    const int32_t f_top = rows[static_cast<size_t>(f)]->top(ysp());
    const int32_t top = content_height() > V ? f_top - offset() : 0;
    last_visible_row = -1;
    for (int16_t i = 0; i < row_count; ++i)
    {
        WM_GRID_ROW& row = *rows[static_cast<size_t>(i)];
        if (lines != 0)
        {
            row.height = min_line_height();
            row.inner_top = grid_style.cell_top_gap;
            row.inner_bottom = s16(row.height - (grid_style.cell_top_gap + grid_style.cell_bottom_gap) - 1);
            // Has to run from the first row down, since each bottom builds on the one already
            // renewed above it.
            row.bottom = (i > 0 ? rows[static_cast<size_t>(i - 1)]->bottom : 0) + row.height + ysp();
        }
        row.calc_ratios(width, grid_style);
        if (row.top(ysp()) - rows[static_cast<size_t>(f)]->top(ysp()) + top <= V)
            last_visible_row = i;
    }
}
