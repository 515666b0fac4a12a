// PROFILE_GRID: a "profile" table of title and label-and-value rows (the
// add-on panel's header and description box). It owns one WM_GRID that
// fills it; cells are titles (a label or button) or cell grids (a 1 x 2
// WM_GRID of label and value), whose looks come from the skin under the
// grid's style prefix and a 64-bit style-flag word (profile_grid_cell.cpp).
// Pictures can be laid over the left or right edge of the cells of a
// column, and one special object over a block of cells.
//
// Promises:
// - Main thread only, like every screen object.
// - The inner grid, the picture controls and the special object are
//   children of the profile grid and die with it; the picture records are
//   the profile grid's own. Cells die with the inner grid's rows.
// - Cell grids' border gaps carry exactly the room of the pictures now
//   registered; only objects of the grid kind (cell grids) are written.
// - Events the inner grid reports reach the owner's callback with the
//   profile grid as sender.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>

class IMAGE;
class IMAGE_CACHE;
class WM_GRID;
class WM_IMAGE;
class WM_STYLE_SET;

enum PROFILE_GRID_TYPE : char
{
    PROFILE_GRID_TYPE_STANDARD = 0,
    PROFILE_GRID_TYPE_REPORT = 1,
    PROFILE_GRID_TYPE_PICTURE = 2,
    PROFILE_GRID_TYPE_DOUBLE_HEIGHT = 3,
};

// The style-flag word of the cells. Within a group the first set bit, in
// the order below, wins. Bits from 32 up do not fit a 32-bit word.
// Titles.
constexpr uint64_t PROFILE_STYLE_TITLE_CENTRED = 0x1ULL;
constexpr uint64_t PROFILE_STYLE_TITLE_WITH_ICON = 0x2ULL;
constexpr uint64_t PROFILE_STYLE_TITLE_BACK = 0x4ULL;
constexpr uint64_t PROFILE_STYLE_TITLE_NEXT = 0x8ULL;
// Labels.
constexpr uint64_t PROFILE_STYLE_LABEL_CENTRED = 0x10ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_WITH_ICON = 0x20ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_GREYED_OUT = 0x40ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_GREYED_OUT_CENTRED = 0x80ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_GREYED_OUT_WITH_ICON = 0x100ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_ITALIC = 0x200ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_ITALIC_WITH_ICON = 0x400ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_BOLD = 0x800ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_BOLD_WITH_ICON = 0x1000ULL;
// Values.
constexpr uint64_t PROFILE_STYLE_ENTRY_ATTRIBUTE_VERY_GOOD = 0x2000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_ATTRIBUTE_GOOD = 0x4000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_ATTRIBUTE_OK = 0x8000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_ATTRIBUTE_WEAK = 0x10000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_VERY_GOOD = 0x20000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_GOOD = 0x40000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_OK = 0x80000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_WEAK = 0x100000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_POSITIVE_CASH = 0x200000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_NEGATIVE_CASH = 0x400000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_POSITIVE_CASH_CENTRED = 0x800000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_NEGATIVE_CASH_CENTRED = 0x1000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_POSITIVE_CASH_LEFT_ALIGNED = 0x2000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_NEGATIVE_CASH_LEFT_ALIGNED = 0x4000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_STAT = 0x8000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_STAT_YELLOW_CARDS = 0x10000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_STAT_RED_CARDS = 0x20000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_STAT_AVERAGE_RATING = 0x40000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_BOLD = 0x80000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_LEFT_ALIGNED = 0x100000000ULL;
// Column widths of a cell grid.
constexpr uint64_t PROFILE_STYLE_LABEL_WIDTH_200 = 0x200000000ULL;
constexpr uint64_t PROFILE_STYLE_LABEL_ONLY = 0x400000000ULL;
constexpr uint64_t PROFILE_STYLE_ENTRY_ONLY = 0x800000000ULL;

struct PROFILE_IMAGE_INFO
{
    int16_t column = 0;
    WM_SCREEN_OBJECT* image = nullptr;  // a child of the profile grid, not owned here
};

class PROFILE_GRID : public WM_SCREEN_OBJECT
{
public:
    // The inclusive rectangle x1..x2, y1..y2. visible_lines serves types 0
    // and 2; a null prefix is none.
    PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char grid_type, int16_t number_of_columns,
                 const int16_t* column_layout, int16_t visible_lines, const char* style_prefix,
                 HANDLE_CALLBACK callback, void* data1, void* data2, char window_index);
    ~PROFILE_GRID() override;

    // ---- rows and cells
    int16_t get_number_of_rows() const;
    int16_t get_number_of_columns(int16_t row) const;
    void delete_rows(int16_t first, int16_t last);
    void clear();
    void set_current_layout(int16_t number_of_columns, const int16_t* column_layout);
    WM_SCREEN_OBJECT* get_title_object(int16_t column, int16_t row) const;
    WM_SCREEN_OBJECT* get_label_script(int16_t column, int16_t row) const;
    WM_SCREEN_OBJECT* get_entry_object(int16_t column, int16_t row) const;

    // ---- cells and their looks (profile_grid_cell.cpp)
    WM_SCREEN_OBJECT* add_title_script(int16_t column, int16_t row, const char* text, uint64_t flags);
    WM_SCREEN_OBJECT* add_title_button(int16_t column, int16_t row, const char* text, uint64_t flags,
                                       HANDLE_CALLBACK callback, void* data1, void* data2);
    WM_SCREEN_OBJECT* add_script(int16_t column, int16_t row, const char* label, const char* value,
                                 uint64_t flags);
    WM_SCREEN_OBJECT* add_button(int16_t column, int16_t row, const char* label, const char* text, uint64_t flags,
                                 HANDLE_CALLBACK callback, void* data1, void* data2);
    // The cell grid takes object; a null label gives a cell without one.
    void add_object(int16_t column, int16_t row, const char* label, WM_SCREEN_OBJECT* object, uint64_t flags);
    // The style-set names a flag word picks (without the prefix).
    static const char* title_style_name(uint64_t flags, int16_t column, int16_t columns);
    static const char* label_style_name(uint64_t flags);
    static const char* value_style_name(uint64_t flags);

    // ---- selection and highlight
    uint8_t get_highlighted(int16_t row) const;
    void set_highlighted(int16_t row, uint8_t highlighted);
    int16_t get_selected_row() const;
    void set_selected_row(int16_t row);

    // ---- scrolling: 0 is the bottom of the content, the maximum the top
    int32_t get_scroll_position() const;
    void set_scroll_position(int32_t position);
    void set_scroll_to_top();
    void set_scroll_to_bottom();
    uint8_t is_scroll_at_top() const;
    uint8_t is_scroll_at_bottom() const;

    // ---- pictures: null when refused (a grid type other than 2, or a row
    // outside 1 .. the last visible row)
    WM_SCREEN_OBJECT* add_left_picture_image(int16_t column, int16_t row, IMAGE& image, uint8_t draw_border,
                                             HANDLE_CALLBACK callback, void* data1, void* data2);
    WM_SCREEN_OBJECT* add_right_picture_image(int16_t column, int16_t row, IMAGE& image, uint8_t draw_border,
                                              HANDLE_CALLBACK callback, void* data1, void* data2);
    WM_SCREEN_OBJECT* add_left_picture_image(int16_t column, int16_t row, IMAGE_CACHE& cache, const char* path,
                                             const char* name, uint8_t reload_image, uint8_t draw_border,
                                             HANDLE_CALLBACK callback, void* data1, void* data2);
    WM_SCREEN_OBJECT* add_right_picture_image(int16_t column, int16_t row, IMAGE_CACHE& cache, const char* path,
                                              const char* name, uint8_t reload_image, uint8_t draw_border,
                                              HANDLE_CALLBACK callback, void* data1, void* data2);
    void clear_left_picture_images();
    void clear_right_picture_images();
    int16_t get_left_border_adjustment(int16_t column, int16_t row) const;
    int16_t get_right_border_adjustment(int16_t column, int16_t row) const;
    // The number of rows that fit from the first visible one (at least 1
    // row tall each); the last visible row is one less.
    int16_t get_visible_row_count() const;

    // ---- the special object: the profile grid takes it; null changes
    // nothing, a new one deletes the old
    void set_special_object(int16_t column1, int16_t row1, int16_t column2, int16_t row2, WM_SCREEN_OBJECT* object);
    void set_special_object(WM_SCREEN_OBJECT* object);
    void clear_special_object();

    static WM_MESG handle_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2);
    static void delete_image_info_callback(void* record);

    void add_object(WM_SCREEN_OBJECT* object, uint8_t relative) override;
    using WM_SCREEN_OBJECT::remove_object;

    // ---- fields
    char grid_type = 0;
    char style_prefix[256] = {};
    WM_GRID* grid = nullptr;
    PTRARRAY left_picture_images;
    PTRARRAY right_picture_images;
    WM_SCREEN_OBJECT* special_object = nullptr;

private:
    enum SIDE
    {
        LEFT,
        RIGHT
    };
    PTRARRAY& pictures(SIDE side) { return side == LEFT ? left_picture_images : right_picture_images; }
    const PTRARRAY& pictures(SIDE side) const { return side == LEFT ? left_picture_images : right_picture_images; }
    int16_t border_size() const;
    int16_t border_adjustment(SIDE side, int16_t column, int16_t row) const;
    // The cell grid of a cell, or null for an empty cell or another object.
    WM_GRID* cell_grid(int16_t column, int16_t row) const;
    // Adds change to the side's border gap of a cell grid and lays it out.
    static void adjust_gap(WM_GRID& cell, SIDE side, int16_t change);
    // Steps 1-4 of adding a picture: the control, or null when refused;
    // max_w and max_h the room, x1, y1, x2 the cell rectangle's edges.
    WM_IMAGE* start_picture(int16_t column, int16_t row, SIDE side, HANDLE_CALLBACK callback, void* data1,
                            void* data2, int16_t& max_w, int16_t& max_h, int16_t& x1, int16_t& y1, int16_t& x2);
    WM_SCREEN_OBJECT* finish_picture(WM_IMAGE* control, int16_t column, int16_t row, SIDE side, uint8_t draw_border,
                                     int16_t x1, int16_t y1, int16_t x2);
    WM_SCREEN_OBJECT* add_picture(int16_t column, int16_t row, SIDE side, IMAGE& image, uint8_t draw_border,
                                  HANDLE_CALLBACK callback, void* data1, void* data2);
    WM_SCREEN_OBJECT* add_picture(int16_t column, int16_t row, SIDE side, IMAGE_CACHE& cache, const char* path,
                                  const char* name, uint8_t reload_image, uint8_t draw_border,
                                  HANDLE_CALLBACK callback, void* data1, void* data2);
    void clear_pictures(SIDE side);
    // The cell grid of add_script, add_button and add_object, placed in the
    // cell with its label; the value goes into its cell (1, 0) afterwards.
    WM_GRID* make_cell_grid(int16_t column, int16_t row, const char* label, uint64_t flags);
    void finish_cell_grid(WM_GRID& cell, int16_t column, int16_t row);
    // Whether a title may go into row.
    bool accepts_title(int16_t row) const;
};

// The same grid under the skin prefixes "DIALOG" and "PANEL".
class DIALOG_PROFILE_GRID : public PROFILE_GRID
{
public:
    DIALOG_PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char grid_type, int16_t number_of_columns,
                        const int16_t* column_layout, int16_t visible_lines, HANDLE_CALLBACK callback, void* data1,
                        void* data2, char window_index);
    ~DIALOG_PROFILE_GRID() override;
};

class PANEL_PROFILE_GRID : public PROFILE_GRID
{
public:
    PANEL_PROFILE_GRID(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char grid_type, int16_t number_of_columns,
                       const int16_t* column_layout, int16_t visible_lines, HANDLE_CALLBACK callback, void* data1,
                       void* data2, char window_index);
    ~PANEL_PROFILE_GRID() override;
};
