// WM_LIST_BOX: the drop-down choice. A menu button that opens downward,
// whose pop-up holds one line per choice (each carrying a user data word,
// by default its index) and whose face shows the chosen line. Choosing a
// line, the wheel over the closed box, or the setters change the
// selection; a change is reported once, at the next pass, to the
// selection callback.
//
// Promises:
// - Main thread only, within the polling pass.
// - The box owns its readout copy and, through the menu, its pop-up and
//   lines.
// - Data words are pointer-sized and compared whole: "nearest" measures
//   their difference in 64 bits, so no pair of words overflows it.
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_menu.h"

#include <cstdint>
#include <vector>

class WM_LIST_BOX : public WM_MENU
{
public:
    static EFFECT_INFO default_list_box_effect_info;

    WM_LIST_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t unused, int16_t selection,
                const char* const* lines, int16_t count, const char* readout, WM_STYLE_SET& button_style,
                WM_STYLE_SET& popup_background, WM_STYLE_SET& title_style, WM_STYLE_SET& item,
                WM_STYLE_SET& alternate, WM_STYLE_SET* up, WM_STYLE_SET* down, HANDLE_CALLBACK callback,
                void* data1, void* data2, const EFFECT_INFO* effect, char window);
    // The grid's form: no scroll-button styles and a default title style;
    // the two unnamed style sets are not read. A null item or alternate
    // style takes the button's.
    WM_LIST_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t unused, int16_t selection,
                const char* const* lines, int16_t count, const char* readout, WM_STYLE_SET& button_style,
                WM_STYLE_SET& unused2, WM_STYLE_SET& popup_background, WM_STYLE_SET& unused4, WM_STYLE_SET* item,
                HANDLE_CALLBACK callback, void* data1, void* data2, WM_STYLE_SET* alternate,
                const EFFECT_INFO* effect, char window);
    ~WM_LIST_BOX() override;

    void setup(int16_t selection, const char* const* lines, int16_t count, const char* readout);
    WM_BUTTON* internal_add_line(const char* text, void* data, uint8_t has_data);
    WM_MENU* add_menu(const char* text, uint8_t separator_before, uint8_t show_arrow);
    void add_title(const char* text);
    void set_current_selection(int16_t selection, uint8_t silent, int16_t sub, int16_t sub_sub);
    // False when nothing was selected.
    uint8_t set_selection_from_data(void* data, uint8_t silent, uint8_t nearest);
    static WM_MESG list_box_selection_callback(WM_SCREEN_OBJECT* line, void* list_box, void* unused);
    void update_current_selection();
    void set_readout_string(const char* text, uint8_t is_readout);

    // ---- virtual operations
    WM_MESG monitor() override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;

    // ---- fields
    int16_t selection = -1;
    int16_t sub_selection = -1;
    int16_t sub_sub_selection = -1;
    int16_t reported_selection = -1, reported_sub_selection = -1, reported_sub_sub_selection = -1;
    uint8_t notify = 0;
    uint8_t refresh_readout = 0;
    void* selected_data = nullptr;
    uint8_t show_icon = 1;
    char* readout = nullptr;
    COLOUR normal_text_colour = COLOUR_BLACK;
    HANDLE_CALLBACK selection_callback = nullptr;
    void* callback_data1 = nullptr;
    void* callback_data2 = nullptr;
    int16_t line_count = 0;
    WM_STYLE_SET title_style_set;

private:
    // The line at (selection, sub, sub_sub), or null when it points nowhere.
    WM_BUTTON* chosen_line(bool& points_nowhere);
    // Every line's data word in row order, sub-menus flattened in place.
    void flatten(WM_FLOATING_MENU& menu, int depth, std::vector<void*>& out);
    void clamp_selection();
};
