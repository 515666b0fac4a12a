// WM_GRID: a table of screen objects in rows and columns that scrolls
// vertically. Each row (WM_GRID_ROW) lays its cells out across the grid's
// width from column ratios; the grid keeps its scroll position in a
// PARAMETER, shown and driven by a scrollbar it makes for itself while the
// rows do not fit, and keeps the keyboard focus on rows that can be seen.
//
// Promises:
// - Main thread only, within the polling pass.
// - The grid owns its rows, their cell objects (whatever their
//   owned_elsewhere byte says) and its scrollbar. An object add_object does
//   not take (a column outside the row) stays the caller's.
// - Rows are kept as running bottoms, so scrolling never sums heights, and
//   the per-frame passes touch only the rows in view (f .. l); a still grid
//   does not recompute its visible rows.
// - Dividers in a fully transparent colour are not drawn: a skin value
//   never ends the program.
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/param.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"

#include <cstdint>
#include <vector>

class DISK_MANAGER;
class WM_BUTTON;
class WM_GRID;
class WM_IMAGE;
class WM_LIST_BOX;
class WM_SCRIPT;

class WM_GRID_ROW
{
public:
    WM_GRID_ROW() = default;
    ~WM_GRID_ROW() { clear(); }
    WM_GRID_ROW(const WM_GRID_ROW&) = delete;
    WM_GRID_ROW& operator=(const WM_GRID_ROW&) = delete;

    // A column count other than the row's clears it first (its objects are
    // deleted); then the ratios are copied and the cells laid out.
    void set_layout(int16_t width, int16_t columns, const int16_t* ratios, const WM_STYLE_SET& style);
    void calc_ratios(int16_t width, const WM_STYLE_SET& style);
    // False without cells or for a column out of range. The old object is
    // hidden and, with delete_old, deleted; obj's parent is not changed.
    uint8_t set_object(int16_t column, WM_SCREEN_OBJECT* obj, uint8_t delete_old);
    void set_height(int16_t h, const WM_STYLE_SET& style);
    // All four 0 for a column out of range.
    void get_coords(int16_t column, uint8_t with_scrollbar, int16_t& x1, int16_t& y1, int16_t& x2,
                    int16_t& y2) const;
    // Deletes every cell object and frees the arrays.
    void clear();
    // Frees the arrays without deleting the objects (they have moved on).
    void release();

    // Content position of the row's top, given the grid's y spacing.
    int32_t top(int16_t y_spacing) const { return bottom - height - y_spacing; }

    WM_GRID* grid = nullptr;
    uint8_t highlighted = 0;
    std::vector<WM_SCREEN_OBJECT*> cells;
    int16_t cell_count = 0;
    int16_t height = 0;
    int16_t inner_top = 0;
    int16_t inner_bottom = 0;
    // 32 bits, not the 16 of the other positions: a grid of a few thousand
    // rows (the download page's add-ons) passes 32,767 pixels of content.
    int32_t bottom = 0;
    std::vector<int16_t> cell_x1[2];
    std::vector<int16_t> cell_x2[2];
    std::vector<int16_t> ratios;
    int16_t last_cell_extra = 0;
    int16_t x_offset = 0;
};

class WM_GRID : public WM_SCREEN_OBJECT
{
public:
    // The scrollbar's wheel step is half the row height times this.
    static uint16_t mouse_wheel_half_line_factor;
    // Runs before the drag auto-scroll fires, then between its steps.
    static constexpr uint32_t DRAG_SCROLL_DELAY = 500, DRAG_SCROLL_RATE = 100;

    WM_GRID(uint8_t visible, HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    ~WM_GRID() override;

    uint8_t setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t columns, const int16_t* ratios,
                  WM_STYLE_SET& grid_style, WM_STYLE_SET& scrollbar_style);
    // Whether the base box is valid afterwards.
    uint8_t set_images(const char* folder, const char* base_name, WM_STYLE_SET* style);
    void clear_images();
    uint8_t is_graphical() const { return base_box.are_images_valid(); }
    void set_current_layout(int16_t columns, const int16_t* ratios);

    // ---- cells
    // obj, or null when not taken: a null obj, a negative row, a column
    // outside the row (obj is placed but stays the caller's) or no memory.
    WM_SCREEN_OBJECT* add_object(int16_t column, int16_t row, WM_SCREEN_OBJECT* obj);
    // The new control, or null when the cell does not exist (nothing is
    // left behind then).
    WM_BUTTON* add_button(int16_t column, int16_t row, const char* text, WM_STYLE_SET& style,
                          HANDLE_CALLBACK callback, void* data1, void* data2, uint8_t flag);
    WM_SCRIPT* add_script(int16_t column, int16_t row, const char* text, WM_STYLE_SET& style);
    WM_IMAGE* add_image(int16_t column, int16_t row, DISK_MANAGER& folder, const char* name,
                        HANDLE_CALLBACK callback, void* data1, void* data2);
    // A list box in the cell: the list box's grid form with the remaining
    // arguments in order, no effect record.
    WM_LIST_BOX* add_list_box(int16_t column, int16_t row, int16_t a, int16_t b, const char* const* lines,
                              int16_t line_count, const char* text, WM_STYLE_SET& s1, WM_STYLE_SET& s2,
                              WM_STYLE_SET& s3, WM_STYLE_SET& s4, WM_STYLE_SET* s5, HANDLE_CALLBACK callback,
                              void* data1, void* data2, WM_STYLE_SET* s6);
    WM_SCREEN_OBJECT* get_object(int16_t column, int16_t row) const;
    uint8_t get_object_cell(WM_SCREEN_OBJECT* obj, int16_t& row, int16_t& column, uint8_t from_top) const;
    uint8_t find_focal_child_object(int16_t& column, int16_t& row, uint8_t hidden_rows_too);
    void give_child_object_focus(int16_t column, int16_t row);
    void clear(uint8_t keep_layout);
    void clear_rows(int16_t first, int16_t last);
    void delete_rows(int16_t first, int16_t last);

    // ---- scrolling and geometry
    void check_scrolling();
    void set_scroll_to_row(int16_t row, uint8_t centre);
    void set_scroll_to_position(int32_t value);
    uint8_t is_row_visible(int16_t row);
    uint8_t get_row_y_pos(int16_t row, int32_t& y1, int32_t& y2) const;
    uint8_t get_cell_coords(int16_t column, int16_t row, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) const;
    static int32_t scrollbar_movement_callback(WM_SCROLLBAR* bar, SCROLLBAR_BUTTON_DOWN_TYPE kind);
    static int16_t calc_min_row_height(WM_STYLE_SET& grid_style, WM_STYLE_SET* object_style);
    int16_t calc_row_height_from_visible_lines(int16_t n) const;
    static int16_t calc_x_border_gap_from_style_set(const WM_STYLE_SET& style);
    static int16_t calc_y_border_gap_from_style_set(const WM_STYLE_SET& style);
    static int16_t calc_x_cell_gap_from_style_set(const WM_STYLE_SET& style);
    static int16_t calc_y_cell_gap_from_style_set(const WM_STYLE_SET& style);

    // ---- virtual operations
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    WM_SCREEN_OBJECT* find_object_at_pos(int16_t px, int16_t py) override;
    uint8_t find_object(WM_SCREEN_OBJECT* object) override;
    void move(int16_t new_x, int16_t new_y) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    void set_area(int16_t new_area) override;
    void add_object(WM_SCREEN_OBJECT* object, uint8_t relative) override;
    void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative) override;
    uint8_t can_have_focus() override { return 0; }
    // The cells of rows in view, row by row: Tab never lands on a control
    // scrolled out of sight.
    void visit_focus_cells(FOCUS_VISIT visit, void* data) override;
    void check_for_redraw() override;
    void draw_object() override;

    // ---- fields
    std::vector<WM_GRID_ROW*> rows;
    int16_t row_count = 0;
    int16_t first_visible_row = 0;
    int16_t last_visible_row = -1;
    std::vector<int16_t> layout;
    int16_t column_count = 0;
    int16_t row_height = 0;
    int16_t lines = 0;
    WM_STYLE_SET grid_style;
    WM_STYLE_SET scrollbar_style;
    IMAGE_BOX base_box, highlighted_box, alternate_box;
    PARAMETER scroll_position;
    WM_SCROLLBAR* scrollbar = nullptr;
    int32_t seen_value = 0, seen_maximum = 0;
    uint32_t drag_scroll_up_time = 0, drag_scroll_down_time = 0;
    uint8_t select_rows = 0;
    uint8_t mouse_was_down = 0;
    int16_t selected_row = -1;
    uint8_t arrow_keys_move_focus = 0;

private:
    int32_t value() const { return scroll_position.value.l; }
    int32_t maximum() const { return scroll_position.maximum.l; }
    void set_value(int64_t v);
    void set_maximum(int32_t m);
    int16_t ysp() const { return grid_style.y_spacing; }
    // The visible height of the body.
    int32_t body_height() const;
    int32_t content_height() const;
    // Pixels of content scrolled out above the body.
    int32_t offset() const { return maximum() - value(); }
    int16_t min_line_height() const;
    bool fixed() const { return (grid_style.flags & WM_STYLE_SET::GRID_FIX_TOP_ROW) && row_count > 0; }
    // A fresh row of the current layout and the new-row height.
    void init_row(WM_GRID_ROW& row) const;
    // The rectangle a control made for a cell gets before add_object
    // places it; false for a column out of range.
    bool new_cell_rect(int16_t column, int16_t row, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);
    void delete_scrollbar();
    void update_slider_length();
    // The part of drawing that makes, moves or deletes the scrollbar and
    // the slack; called by draw_object.
    int32_t arrange_scrollbar(int32_t used, int32_t extra, int32_t line_h);
    void place_cells(WM_GRID_ROW& row, int32_t screen_y, int32_t add, int32_t lift);
    void focus_moved_to(int16_t new_row, int16_t old_row);
    // Whether the pending arrow key was the cells' (consumed).
    bool arrow_keys();
    void scroll_keys();
    void select_row();
    // The handle callback's answer to the last row selection.
    WM_MESG selection_result = 0;
};
