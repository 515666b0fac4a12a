// PANEL_FRAME: a large skinned frame with main tabs, a strip of sub tabs
// and a title, a centre for the owner's content, an optional icon bar and a
// bottom strip; plus the rows of small objects along its edges
// (panel_frame_rows.cpp).
//
// Promises:
// - Main thread only, like every screen object.
// - Laid out once, in the constructor: resize does nothing. A click on a
//   tab only records the selection and calls the owner, who rebuilds the
//   frame to show it.
// - Every piece, button and container is a child in the screen-object tree
//   and dies with the frame; the tab menu is owned elsewhere and deleted by
//   the destructor.
// - The settings message is not owned; when given it must outlive the
//   frame, which writes the tab selection into it when destroyed.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"

#include <cstdint>
#include <vector>

class DATA_DEVICE;
class MESSAGE;
class TEXT_BOX;
class WM_BUTTON;
class WM_FLOATING_MENU;
class WM_SCRIPT;

struct PANEL_FRAME_TAB
{
    char name[256] = {};
    uint8_t is_sub_tab = 0;
    int32_t id = -1;  // negative: a disabled tab
    int32_t second_id = -1;
    uint8_t activated = 0;

    PANEL_FRAME_TAB() = default;
    // A null name is an empty one; a longer name is cut at 255 characters.
    PANEL_FRAME_TAB(const char* name, uint8_t is_sub_tab, int32_t id, int32_t second_id, uint8_t activated);
};

class PANEL_FRAME : public WM_SCREEN_OBJECT
{
public:
    // Layout flags.
    static constexpr uint8_t SUB_ROW_MARGIN = 0x01, LOWER_FRAME = 0x02, ICON_BAR = 0x04, SMALL_BORDER = 0x08;
    static constexpr uint32_t KIND_COMPOSITE = 0x4000;

    // The inclusive rectangle x1..x2, y1..y2. tabs (tab_count entries) are
    // copied; prefix may be null.
    PANEL_FRAME(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* title, const PANEL_FRAME_TAB* tabs,
                int32_t tab_count, int32_t selected_id, int32_t selected_second_id, char flags, const char* prefix,
                MESSAGE* settings, HANDLE_CALLBACK callback, void* data1, void* data2, char window);
    ~PANEL_FRAME() override;

    // The handle callback of every tab button and menu row: data words
    // (frame, id), first right-click word second_id.
    static WM_MESG handle_callback(WM_SCREEN_OBJECT* sender, void* frame, void* id);
    // The right-click callback of every tab button: pops the tab menu up at
    // the pointer.
    static WM_MESG alt_handle_callback(WM_SCREEN_OBJECT* sender, void*, void*);

    void set_tab_activated(int32_t id, int32_t second_id, uint8_t activated);
    void set_title(const char* title, uint8_t left_aligned);
    // Null without a title.
    char* get_title();

    // In the device's byte order: u32 count of main tabs, then (i32 id,
    // i32 second_id) per main tab. No version field.
    bool write_settings_to_data_device(DATA_DEVICE& device);
    bool read_settings_from_data_device(DATA_DEVICE& device);

    // ---- rows and icon bars (panel_frame_rows.cpp)
    void add_upper_frame_object(WM_SCREEN_OBJECT* object);
    void add_upper_frame_objects(const std::vector<WM_SCREEN_OBJECT*>& objects);
    void add_upper_frame_object(int32_t index, WM_SCREEN_OBJECT* object);
    int32_t find_upper_frame_object(WM_SCREEN_OBJECT* object) const;
    void resize_upper_frame_object(WM_SCREEN_OBJECT* object, int16_t new_width, int16_t new_height);
    void show_upper_frame_objects();
    void hide_upper_frame_objects();
    void clear_upper_frame_objects();

    void add_lower_frame_object(WM_SCREEN_OBJECT* object);
    void add_lower_frame_objects(const std::vector<WM_SCREEN_OBJECT*>& objects);
    void add_lower_frame_object(int32_t index, WM_SCREEN_OBJECT* object);
    int32_t find_lower_frame_object(WM_SCREEN_OBJECT* object) const;
    void resize_lower_frame_object(WM_SCREEN_OBJECT* object, int16_t new_width, int16_t new_height);
    void show_lower_frame_objects();
    void hide_lower_frame_objects();
    void clear_lower_frame_objects();

    void add_upper_icon_bar_object(WM_SCREEN_OBJECT* object);
    void add_upper_icon_bar_objects(const std::vector<WM_SCREEN_OBJECT*>& objects);
    void add_upper_icon_bar_object(int32_t index, WM_SCREEN_OBJECT* object);
    void show_upper_icon_bar_objects();
    void hide_upper_icon_bar_objects();
    void clear_upper_icon_bar_objects();

    void add_lower_icon_bar_object(WM_SCREEN_OBJECT* object);
    void add_lower_icon_bar_objects(const std::vector<WM_SCREEN_OBJECT*>& objects);
    void add_lower_icon_bar_object(int32_t index, WM_SCREEN_OBJECT* object);
    void show_lower_icon_bar_objects();
    void hide_lower_icon_bar_objects();
    void clear_lower_icon_bar_objects();

    // The centre area: the content container.
    void clear_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children);
    int16_t get_internal_x();
    int16_t get_internal_y();
    int16_t get_internal_width();
    int16_t get_internal_height();

    // ---- virtual operations
    void resize(int16_t, int16_t, uint8_t) override {}
    void add_object(WM_SCREEN_OBJECT* object, uint8_t relative) override;
    void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative) override;

    // ---- fields
    PANEL_FRAME_TAB* tabs = nullptr;
    int32_t tab_count = 0;
    int32_t selected_id = -1;
    int32_t selected_second_id = -1;
    uint8_t flags = 0;
    char prefix[256] = {};
    MESSAGE* settings = nullptr;
    WM_SCRIPT* background = nullptr;
    WM_SCRIPT* title_area = nullptr;
    TEXT_BOX* title_box = nullptr;
    WM_SCRIPT* bottom_first = nullptr;
    WM_SCRIPT* bottom_mid = nullptr;
    WM_SCRIPT* bottom_last = nullptr;
    WM_SCRIPT* centre = nullptr;
    WM_SCRIPT* icon_bar = nullptr;
    WM_SCREEN_OBJECT* centre_holder = nullptr;
    WM_FLOATING_MENU* tab_menu = nullptr;
    std::vector<WM_SCREEN_OBJECT*> upper_frame_objects;
    std::vector<int16_t> upper_frame_widths;
    std::vector<WM_SCREEN_OBJECT*> lower_frame_objects;
    std::vector<int16_t> lower_frame_widths;
    std::vector<WM_SCREEN_OBJECT*> upper_icon_bar_objects;
    std::vector<WM_SCREEN_OBJECT*> lower_icon_bar_objects;
    std::vector<WM_BUTTON*> tab_buttons;

    // The shrink percentage of a row that overflows: numerator * 100 /
    // divisor, kept within 1..99; 100 (no shrink) when the divisor is not
    // positive.
    static int32_t overflow_percentage(int32_t numerator, int32_t divisor);

private:
    const char* prefix_or_null() const { return prefix[0] ? prefix : nullptr; }
    // One attempt at the top strip and tab rows; true when a percentage
    // changed and the strip must be built again.
    bool lay_out_tabs(int32_t& main_percentage, int32_t& sub_percentage, int32_t selected_main,
                      int16_t& tab_row_height, int16_t& title_x, int16_t& first_top_height);
    // The steps of construction: the tabs copied (and restored from the
    // settings), a main tab with sub tabs led to one of its own, the main
    // tab the selection is under, and below the top strip the title, the
    // bottom strip (its first piece's height) and the centre with its
    // holder and icon bar.
    void take_tabs(const PANEL_FRAME_TAB* given_tabs, int32_t given_count);
    void lead_main_tabs_to_sub_tabs();
    int32_t selected_main_index() const;
    void add_title(const char* title, int16_t title_x, int16_t strip_y, int16_t first_top_height);
    int16_t add_bottom_strip();
    void add_centre(int16_t y0, int16_t bottom_first_height);
    // The steps of lay_out_tabs: the top strip's end pieces, the row of
    // main tabs and the row of the selected main tab's sub tabs, each true
    // when its row overflowed and was given a new percentage.
    struct TAB_ROW;
    void add_top_ends(TAB_ROW& row);
    bool lay_out_main_tabs(TAB_ROW& row, int32_t& main_percentage, int32_t selected_main, int16_t& tab_row_height);
    bool lay_out_sub_tabs(const TAB_ROW& row, int32_t& sub_percentage, int32_t selected_main, int16_t tab_row_height,
                          int16_t first_top_height, int16_t& title_x);
    WM_SCRIPT* add_strip_piece(const TAB_ROW& row, WM_STYLE_SET& style, int16_t px, int16_t py, int16_t piece_width);
    WM_BUTTON* make_tab_button(WM_STYLE_SET& style, const PANEL_FRAME_TAB& tab);
    static WM_STYLE_SET* main_tab_style(const char* pre, int32_t k, int32_t last_main, bool selected);
    static WM_STYLE_SET* sub_tab_style(const char* pre, int32_t j, int32_t sub_total, bool selected);
    void build_tab_menu();
    // Deletes the listed objects of a container (not those owned
    // elsewhere) and forgets them.
    static void delete_listed(WM_SCREEN_OBJECT* container, std::vector<WM_SCREEN_OBJECT*>& list);
};
