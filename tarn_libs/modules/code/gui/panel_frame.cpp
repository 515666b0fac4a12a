// The tabbed panel frame: tabs, construction and layout, selection, the
// title, the settings and destruction.
#include "tarn_libs/modules/code/gui/panel_frame.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/platform/code/message.h"
#include "tarn_libs/platform/code/mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    // Tab identifiers ride in void* data words.
    void* id_word(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
    // The inverse of id_word. Going through intptr_t keeps the sign, so a negative identifier,
    // which marks a tab that cannot be chosen, comes back unchanged.
    int32_t word_id(void* word) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(word)); }

    // A label sized by its style set (a negative size) or given, at a
    // position relative to parent.
    WM_SCRIPT* add_piece(WM_SCREEN_OBJECT* parent, WM_STYLE_SET& style, int16_t px, int16_t py, int16_t x2,
                         int16_t y2, char window)
    {
        // The piece is built at the origin, so x2 and y2 are its width and height less one,
        // whatever its final place. Only then is it moved. The parent takes it as a child, so the
        // returned pointer must not be deleted by the caller.
        auto* piece = new WM_SCRIPT(0, 0, x2, y2, style, "", window);
        piece->move(px, py);
        parent->add_object(piece, 1);
        return piece;
    }

    void disable(WM_BUTTON* button)
    {
        // A button not yet on screen needs no redraw. The hover mark is cleared along with
        // enabled, so a button disabled under the pointer does not stay marked as hovered.
        if (button->shown)
            button->request_draw(0, 0);
        button->enabled = 0;
        button->mouse_was_over = 0;
    }
}

PANEL_FRAME_TAB::PANEL_FRAME_TAB(const char* tab_name, uint8_t sub, int32_t first, int32_t second, uint8_t active)
    : is_sub_tab(sub), id(first), second_id(second), activated(active)
{
    // snprintf cuts a name that is too long and still ends it with a zero byte. A null name is
    // skipped, as %s needs a string.
    if (tab_name)
        std::snprintf(name, sizeof name, "%s", tab_name);
}

int32_t PANEL_FRAME::overflow_percentage(int32_t numerator, int32_t divisor)
{
    // The stored form of this value was a signed byte, which wrapped for
    // wide rows and went negative for a divisor below zero; a shrink is
    // always some part of the natural width.
    if (divisor <= 0)
        return 100;
    // 300 pixels of room for a natural 400 give 75. The clamp keeps the result off 100 even when
    // the room is larger, so a caller can read 100 as "do not try again" and anything else as a
    // real shrink. A negative numerator gives 1.
    return std::clamp(numerator * 100 / divisor, 1, 99);
}

// The order of the steps matters: the tabs are copied and restored from the settings, the main
// tabs are pointed at sub tabs, and only then is the selected main tab looked up, since the
// earlier steps can change identifiers. Layout then runs from the top strip to the centre. The
// given tabs are copied, but the settings message is kept by pointer and written by the
// destructor, so it must outlive the frame.
PANEL_FRAME::PANEL_FRAME(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* title,
                         const PANEL_FRAME_TAB* given_tabs, int32_t given_count, int32_t selected,
                         int32_t selected_second, char frame_flags, const char* frame_prefix, MESSAGE* frame_settings,
                         HANDLE_CALLBACK callback, void* data1, void* data2, char frame_window)
    : WM_SCREEN_OBJECT(1, callback, data1, data2, frame_window)
{
    x = x1;
    y = y1;
    width = static_cast<int16_t>(x2 - x1 + 1);
    height = static_cast<int16_t>(y2 - y1 + 1);
    kind_flags |= KIND_COMPOSITE;
    selected_id = selected;
    selected_second_id = selected_second;
    flags = static_cast<uint8_t>(frame_flags);
    if (frame_prefix)
        std::snprintf(prefix, sizeof prefix, "%s", frame_prefix);
    // Has to be set before take_tabs, which restores from it.
    settings = frame_settings;

    take_tabs(given_tabs, given_count);
    // With fewer than two tabs no row is drawn, so there is no main tab to redirect.
    if (tab_count >= 2)
        lead_main_tabs_to_sub_tabs();
    const int32_t selected_main = selected_main_index();

    static int32_t PANEL_FRAME_BACKGROUND_INDEX = -1;
    background = new WM_SCRIPT(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1),
                               *GUI_SKIN::get_style_set("PANEL_FRAME_BACKGROUND", prefix_or_null(),
                                                        &PANEL_FRAME_BACKGROUND_INDEX),
                               "", window);
    WM_SCREEN_OBJECT::add_object(background, 1);

    // Up to ten attempts at the tab rows, each shrinking the tabs of a row
    // that overflowed.
    int32_t main_percentage = 100, sub_percentage = 100;
    int16_t tab_row_height = 0, title_x = background->caption.left_gap, first_top_height = 0;
    for (int attempt = 1;; ++attempt)
    {
        const bool again =
            lay_out_tabs(main_percentage, sub_percentage, selected_main, tab_row_height, title_x, first_top_height);
        if (!again || attempt >= 10)
            break;
        // The attempt's pieces and buttons are all children of the background, so clearing it
        // deletes them.
        background->clear_objects(0, 0, 1);
        // These pointers refer to the buttons just deleted and must go before the next attempt
        // fills the list again.
        tab_buttons.clear();
    }

    // The top strip sits below the row of main tabs. Without that row its height is 0 and the
    // strip starts at the top gap.
    const int16_t strip_y = static_cast<int16_t>(tab_row_height + background->caption.top_gap);
    add_title(title, title_x, strip_y, first_top_height);
    // The bottom strip comes before the centre because its height decides where the centre ends.
    const int16_t bottom_first_height = add_bottom_strip();
    add_centre(static_cast<int16_t>(strip_y + first_top_height), bottom_first_height);

    // A single tab has no row of its own but still gets a menu.
    if (tab_count != 0)
        build_tab_menu();
}

// Copies the caller's tabs so that identifiers can be changed here, then lets saved settings
// replace those of main tabs. A null array or a count of 0 or less adds no tabs.
void PANEL_FRAME::take_tabs(const PANEL_FRAME_TAB* given_tabs, int32_t given_count)
{
    if (given_tabs && given_count > 0)
    {
        tab_count = given_count;
        tabs = new PANEL_FRAME_TAB[static_cast<size_t>(tab_count)];
        std::copy(given_tabs, given_tabs + tab_count, tabs);
    }

    if (settings)
    {
        // The message may have been left at its end by the last write, so reading starts from the
        // beginning.
        settings->set_pos(0, 0);
        // An empty message means nothing was saved and the given identifiers stand. A read that
        // fails halfway may already have changed some tabs, so the whole array is copied again.
        if (settings->get_length() != 0 && !read_settings_from_data_device(*settings) && tabs)
            std::copy(given_tabs, given_tabs + tab_count, tabs);  // undo a partial restore
    }
}

// A click on a main tab selects whatever pair of identifiers its button carries, so a main tab
// with sub tabs must carry one of theirs. A pair that already matches is kept, which lets a
// restored choice stand; otherwise the first sub tab's is taken. Main (1, 0) followed by subs (10,
// 0) and (11, 0) becomes (10, 0). If 11 is the selected identifier, the main tab's id then becomes
// 11.
void PANEL_FRAME::lead_main_tabs_to_sub_tabs()
{
    int32_t last_main = -1;
    for (int32_t i = 0; i < tab_count; ++i)
    {
        PANEL_FRAME_TAB& tab = tabs[i];
        if (!tab.is_sub_tab)
        {
            last_main = i;
            if (i + 1 < tab_count && tabs[i + 1].is_sub_tab)
            {
                bool leads_to_own = false;
                // A main tab owns the unbroken run of sub tabs after it, so the scan stops at the
                // next main tab.
                for (int32_t j = i + 1; j < tab_count && tabs[j].is_sub_tab; ++j)
                    leads_to_own |= tabs[j].id == tab.id && tabs[j].second_id == tab.second_id;
                if (!leads_to_own)
                {
                    tab.id = tabs[i + 1].id;
                    tab.second_id = tabs[i + 1].second_id;
                }
            }
        }
        else if (selected_id >= 0 && tab.id == selected_id && last_main >= 0)
            tabs[last_main].id = selected_id;
    }
}

// The result counts main tabs only and is not an index into tabs. For main, sub, sub, main, sub
// with the last one selected it is 1. It is -1 when nothing matches, when there is no selection,
// or when the match is a sub tab ahead of the first main tab.
int32_t PANEL_FRAME::selected_main_index() const
{
    int32_t selected_main = -1;
    if (tab_count < 2 || selected_id < 0)
        return selected_main;
    int32_t main_index = -1;
    for (int32_t i = 0; i < tab_count; ++i)
    {
        if (!tabs[i].is_sub_tab)
            ++main_index;
        // There is no early exit, so the last match decides if a pair occurs more than once.
        if (tabs[i].id == selected_id && tabs[i].second_id == selected_second_id)
            selected_main = main_index;
    }
    return selected_main;
}

void PANEL_FRAME::add_title(const char* title, int16_t title_x, int16_t strip_y, int16_t first_top_height)
{
    const int16_t right = background->caption.right_gap;
    const int16_t bw = background->width;
    // A title needs at least 100 pixels. With a background 500 wide, a right gap of 10 and title_x
    // at 390, exactly 100 remain and the area is made; at 391 it is not. title_area then stays
    // null, and set_title does nothing.
    if (bw - right - title_x <= 99)
        return;
    static int32_t PANEL_FRAME_TITLE_INDEX = -1;
    title_area = add_piece(background,
                           *GUI_SKIN::get_style_set("PANEL_FRAME_TITLE", prefix_or_null(), &PANEL_FRAME_TITLE_INDEX),
                           title_x, strip_y, static_cast<int16_t>(bw - right - 1 - title_x),
                           static_cast<int16_t>(first_top_height - 1), window);
    // A lone tab has no button to show its name, so the name serves as the title when none is
    // given.
    const char* text = title ? title : (tab_count == 1 ? tabs[0].name : nullptr);
    set_title(text, 0);
}

// The end pieces take their natural size from the style, and the middle one is stretched between
// them. All three are placed by their own heights so that their lower edges meet the bottom gap.
// The first piece's height is returned so that add_centre can stop above the strip.
int16_t PANEL_FRAME::add_bottom_strip()
{
    const char* pre = prefix_or_null();
    const int16_t left = background->caption.left_gap, right = background->caption.right_gap;
    const int16_t bottom = background->caption.bottom_gap;
    const int16_t bw = background->width, bh = background->height;
    static int32_t BOTTOM_FIRST_INDEX = -1, BOTTOM_MID_INDEX = -1, BOTTOM_LAST_INDEX = -1;
    static int32_t BOTTOM_FIRST_HOLDER_INDEX = -1, BOTTOM_MID_HOLDER_INDEX = -1, BOTTOM_LAST_HOLDER_INDEX = -1;
    // With a lower frame the strip has to hold controls, so it uses a separate set of styles.
    const bool holder = flags & LOWER_FRAME;
    WM_STYLE_SET* first_style =
        holder ? GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_FIRST_HOLDER", pre, &BOTTOM_FIRST_HOLDER_INDEX)
               : GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_FIRST", pre, &BOTTOM_FIRST_INDEX);
    WM_STYLE_SET* mid_style =
        holder ? GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_MID_HOLDER", pre, &BOTTOM_MID_HOLDER_INDEX)
               : GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_MID", pre, &BOTTOM_MID_INDEX);
    WM_STYLE_SET* last_style =
        holder ? GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_LAST_HOLDER", pre, &BOTTOM_LAST_HOLDER_INDEX)
               : GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_LAST", pre, &BOTTOM_LAST_INDEX);
    bottom_first = new WM_SCRIPT(0, 0, -1, -1, *first_style, "", window);
    bottom_first->move(left, static_cast<int16_t>(bh - bottom - bottom_first->height));
    background->add_object(bottom_first, 1);
    bottom_last = new WM_SCRIPT(0, 0, -1, -1, *last_style, "", window);
    bottom_last->move(static_cast<int16_t>(bw - right - bottom_last->width),
                      static_cast<int16_t>(bh - bottom - bottom_last->height));
    background->add_object(bottom_last, 1);
    // With a background 500 wide, gaps of 10 and ends of 40, the right edge is 500 - 10 - 10 - 40
    // - 40 - 1 = 399. The piece is therefore 400 wide and fills 50 to 449, right up to the last
    // piece at 450.
    bottom_mid = new WM_SCRIPT(
        0, 0, static_cast<int16_t>(bw - right - left - bottom_first->width - bottom_last->width - 1), -1, *mid_style,
        "", window);
    bottom_mid->move(static_cast<int16_t>(left + bottom_first->width),
                     static_cast<int16_t>(bh - bottom - bottom_mid->height));
    background->add_object(bottom_mid, 1);
    return bottom_first->height;
}

// Fills the space between the two strips, then places the optional icon bar and the container for
// the owner's content over it. y0 is the first row below the top strip.
void PANEL_FRAME::add_centre(int16_t y0, int16_t bottom_first_height)
{
    const char* pre = prefix_or_null();
    const int16_t left = background->caption.left_gap, right = background->caption.right_gap;
    const int16_t bottom = background->caption.bottom_gap;
    const int16_t bw = background->width, bh = background->height;
    const bool holder = flags & LOWER_FRAME;
    static int32_t CENTRE_INDEX = -1, CENTRE_SMALL_BORDER_INDEX = -1;
    static int32_t CENTRE_HOLDER_INDEX = -1, CENTRE_HOLDER_SMALL_BORDER_INDEX = -1;
    // Looked up even without a lower frame, because its horizontal spacing also sets the distance
    // between the content and the icon bar.
    WM_STYLE_SET* centre_holder_style = GUI_SKIN::get_style_set("PANEL_FRAME_CENTRE_HOLDER", pre, &CENTRE_HOLDER_INDEX);
    WM_STYLE_SET* centre_style =
        holder ? ((flags & SMALL_BORDER) ? GUI_SKIN::get_style_set("PANEL_FRAME_CENTRE_HOLDER_SMALL_BORDER", pre,
                                                                   &CENTRE_HOLDER_SMALL_BORDER_INDEX)
                                         : centre_holder_style)
               : ((flags & SMALL_BORDER)
                      ? GUI_SKIN::get_style_set("PANEL_FRAME_CENTRE_SMALL_BORDER", pre, &CENTRE_SMALL_BORDER_INDEX)
                      : GUI_SKIN::get_style_set("PANEL_FRAME_CENTRE", pre, &CENTRE_INDEX));
    // With a background 300 high, a bottom gap of 10, a bottom strip of 20 and y0 at 40, the lower
    // edge is 229. That makes the piece 230 high, ending at 269, just above the strip at 270.
    centre = add_piece(background, *centre_style, left, y0, static_cast<int16_t>(bw - right - 1 - left),
                       static_cast<int16_t>(bh - bottom - bottom_first_height - 1 - y0), window);
    // Without a lower frame the bottom strip is only decoration, so the content and the icon bar
    // extend down by its height. With one, the strip is left free.
    const int16_t extra_height = holder ? 0 : bottom_first_height;

    int16_t holder_width = static_cast<int16_t>(centre->width - centre->caption.left_gap - centre->caption.right_gap);
    if (flags & ICON_BAR)
    {
        static int16_t PANEL_FRAME_ICON_BAR_WIDTH_INDEX = -1;
        static int32_t PANEL_FRAME_ICON_BAR_INDEX = -1;
        const int16_t bar_width =
            GUI_SKIN::get_constant("PANEL_FRAME_ICON_BAR_WIDTH", pre, &PANEL_FRAME_ICON_BAR_WIDTH_INDEX);
        const int16_t bar_height =
            static_cast<int16_t>(centre->height - centre->caption.top_gap - centre->caption.bottom_gap + extra_height);
        // Set against the right edge of the centre's inner area. Its parent is the background, not
        // the centre, so the centre's own offset is added to both coordinates.
        icon_bar =
            add_piece(background, *GUI_SKIN::get_style_set("PANEL_FRAME_ICON_BAR", pre, &PANEL_FRAME_ICON_BAR_INDEX),
                      static_cast<int16_t>(left + centre->width - centre->caption.right_gap - bar_width),
                      static_cast<int16_t>(y0 + centre->caption.top_gap), static_cast<int16_t>(bar_width - 1),
                      static_cast<int16_t>(bar_height - 1), window);
        // The content gives up the bar's width and one spacing: 460 with a bar of 40 and a spacing
        // of 5 leaves 415.
        holder_width = static_cast<int16_t>(holder_width - bar_width - centre_holder_style->x_spacing);
    }

    // Also a child of the background, so that it may reach below the centre piece when
    // extra_height is not 0.
    auto* content = new WM_MANAGER(window);
    content->resize(
        holder_width,
        static_cast<int16_t>(centre->height - centre->caption.top_gap - centre->caption.bottom_gap + extra_height), 0);
    content->move(static_cast<int16_t>(left + centre->caption.left_gap),
                  static_cast<int16_t>(y0 + centre->caption.top_gap));
    background->add_object(content, 1);
    centre_holder = content;
}

// What the tab rows of one attempt share: the frame's gaps and width, and
// the two end pieces of the top strip.
struct PANEL_FRAME::TAB_ROW
{
    const char* pre = nullptr;
    // The background's border gaps and its width; a piece's right limit is bw less right.
    int16_t left = 0, right = 0, top = 0, bw = 0;
    // Offsets of the first main tab and the first sub tab from the left gap, as the skin gives
    // them.
    int16_t main_start = 0, sub_start = 0;
    // Both end pieces belong to the background. They are deleted when it is cleared for another
    // attempt, so a row must not be kept beyond its own attempt.
    WM_SCRIPT* first = nullptr;
    WM_SCRIPT* last = nullptr;
};

namespace
{
    // A tab of a row too wide is narrowed, and shows its whole name as a hint.
    void shrink(WM_BUTTON* button, int32_t percentage, const PANEL_FRAME_TAB& tab)
    {
        // At natural width the whole name shows and no hint is needed.
        if (percentage == 100)
            return;
        // The division rounds down, so 85 pixels at 75 percent become 63 and the row never comes
        // out wider than planned. Callers shrink before they use the width to place the next tab.
        button->resize(static_cast<int16_t>(button->width * percentage / 100), button->height, 1);
        button->set_hint_text(tab.name);
    }
}

// Builds one attempt at the top of the frame and returns true when a percentage was lowered and
// everything must be built again. The three reference results are then overwritten by the next
// attempt.
bool PANEL_FRAME::lay_out_tabs(int32_t& main_percentage, int32_t& sub_percentage, int32_t selected_main,
                               int16_t& tab_row_height, int16_t& title_x, int16_t& first_top_height)
{
    static int16_t MAIN_TAB_START_X_INDEX = -1, SUB_TAB_START_X_INDEX = -1;
    static int32_t TOP_NO_TABS_MID_INDEX = -1;
    TAB_ROW row;
    row.pre = prefix_or_null();
    row.left = background->caption.left_gap;
    row.right = background->caption.right_gap;
    row.top = background->caption.top_gap;
    row.bw = background->width;
    row.main_start = GUI_SKIN::get_constant("PANEL_FRAME_MAIN_TAB_START_X", row.pre, &MAIN_TAB_START_X_INDEX);
    row.sub_start = GUI_SKIN::get_constant("PANEL_FRAME_SUB_TAB_START_X", row.pre, &SUB_TAB_START_X_INDEX);
    add_top_ends(row);
    first_top_height = row.first->height;
    tab_row_height = 0;

    // One tab or none gets a plain strip between the end pieces, and the title may begin at the
    // left gap.
    if (tab_count < 2)
    {
        add_piece(background,
                  *GUI_SKIN::get_style_set("PANEL_FRAME_TOP_NO_TABS_MID", row.pre, &TOP_NO_TABS_MID_INDEX),
                  static_cast<int16_t>(row.left + row.first->width), row.top,
                  static_cast<int16_t>(row.bw - row.right - row.left - row.first->width - row.last->width - 1), -1,
                  window);
        title_x = row.left;
        return false;
    }
    const bool repeat = lay_out_main_tabs(row, main_percentage, selected_main, tab_row_height);
    // The sub tabs are laid out even if the main row already asks for a repeat, so one attempt can
    // find both percentages.
    if (lay_out_sub_tabs(row, sub_percentage, selected_main, tab_row_height, first_top_height, title_x))
        return true;
    return repeat;
}

void PANEL_FRAME::add_top_ends(TAB_ROW& row)
{
    static int32_t TOP_FIRST_INDEX = -1, TOP_LAST_INDEX = -1;
    static int32_t TOP_NO_TABS_FIRST_INDEX = -1, TOP_NO_TABS_LAST_INDEX = -1;
    // A single tab still gets the normal end pieces; only a frame with no tabs at all uses the
    // other pair.
    const bool no_tabs = tab_count == 0;
    row.first = add_piece(
        background,
        *(no_tabs ? GUI_SKIN::get_style_set("PANEL_FRAME_TOP_NO_TABS_FIRST", row.pre, &TOP_NO_TABS_FIRST_INDEX)
                  : GUI_SKIN::get_style_set("PANEL_FRAME_TOP_FIRST", row.pre, &TOP_FIRST_INDEX)),
        row.left, row.top, -1, -1, window);
    // Made by hand instead of through add_piece, because its x depends on its natural width, which
    // is known only once it exists.
    row.last = new WM_SCRIPT(0, 0, -1, -1,
                             *(no_tabs ? GUI_SKIN::get_style_set("PANEL_FRAME_TOP_NO_TABS_LAST", row.pre,
                                                                 &TOP_NO_TABS_LAST_INDEX)
                                       : GUI_SKIN::get_style_set("PANEL_FRAME_TOP_LAST", row.pre, &TOP_LAST_INDEX)),
                             "", window);
    row.last->move(static_cast<int16_t>(row.bw - row.right - row.last->width), row.top);
    background->add_object(row.last, 1);
}

WM_SCRIPT* PANEL_FRAME::add_strip_piece(const TAB_ROW& row, WM_STYLE_SET& style, int16_t px, int16_t py,
                                        int16_t piece_width)
{
    // A strip piece under the tab row must not start inside the first top
    // piece.
    auto* piece = new WM_SCRIPT(0, 0, static_cast<int16_t>(piece_width - 1), -1, style, "", window);
    piece->move(px, py);
    // The overlap with the first piece. If that piece ends before x = 60 and a piece 100 wide is
    // asked for at 50, d is 10: it moves to 60 and becomes 90 wide, so its right edge stays where
    // the caller wanted it.
    const int16_t d = static_cast<int16_t>(row.left + row.first->width - px);
    if (d > 0)
    {
        piece->move(static_cast<int16_t>(px + d), py);
        piece->resize(static_cast<int16_t>(piece->width - d), piece->height, 1);
    }
    background->add_object(piece, 1);
    return piece;
}

// Both identifiers travel in the button's data words: the first as handle_data2, the second as
// alt_data1, with the frame itself as handle_data1. handle_callback, alt_handle_callback and
// set_tab_activated all read them from there, so the three must change together with this. The
// button is returned unplaced, sized to its name, and the caller adds it to the background.
WM_BUTTON* PANEL_FRAME::make_tab_button(WM_STYLE_SET& style, const PANEL_FRAME_TAB& tab)
{
    auto* button = new WM_BUTTON(0, 0, -1, -1, style, tab.name, nullptr, handle_callback, this, id_word(tab.id),
                                 WM_BUTTON::EVENT_RELEASE, window, 1, 0);
    button->alt_handle_callback = alt_handle_callback;
    button->alt_handle_mode = 1;
    button->alt_data1 = id_word(tab.second_id);
    button->alt_data2 = nullptr;
    return button;
}

// Position 0 is tested before the last position, so a sole main tab gets the first style, not the
// last one.
WM_STYLE_SET* PANEL_FRAME::main_tab_style(const char* pre, int32_t k, int32_t last_main, bool selected)
{
    static int32_t TAB_FIRST_INDEX = -1, TAB_MID_INDEX = -1, TAB_LAST_INDEX = -1;
    static int32_t TAB_FIRST_SELECTED_INDEX = -1, TAB_MID_SELECTED_INDEX = -1, TAB_LAST_SELECTED_INDEX = -1;
    if (k == 0)
        return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_TAB_FIRST_SELECTED", pre, &TAB_FIRST_SELECTED_INDEX)
                        : GUI_SKIN::get_style_set("PANEL_FRAME_TAB_FIRST", pre, &TAB_FIRST_INDEX);
    if (k == last_main)
        return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_TAB_LAST_SELECTED", pre, &TAB_LAST_SELECTED_INDEX)
                        : GUI_SKIN::get_style_set("PANEL_FRAME_TAB_LAST", pre, &TAB_LAST_INDEX);
    return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_TAB_MID_SELECTED", pre, &TAB_MID_SELECTED_INDEX)
                    : GUI_SKIN::get_style_set("PANEL_FRAME_TAB_MID", pre, &TAB_MID_INDEX);
}

// As with the main tabs, a sole sub tab counts as the first. The total is that of the sub tabs on
// show, not of every sub tab in the array.
WM_STYLE_SET* PANEL_FRAME::sub_tab_style(const char* pre, int32_t j, int32_t sub_total, bool selected)
{
    static int32_t SUB_FIRST_INDEX = -1, SUB_MID_INDEX = -1, SUB_LAST_INDEX = -1;
    static int32_t SUB_FIRST_SELECTED_INDEX = -1, SUB_MID_SELECTED_INDEX = -1, SUB_LAST_SELECTED_INDEX = -1;
    if (j == 0)
        return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_SUB_FIRST_SELECTED", pre, &SUB_FIRST_SELECTED_INDEX)
                        : GUI_SKIN::get_style_set("PANEL_FRAME_SUB_FIRST", pre, &SUB_FIRST_INDEX);
    if (j < sub_total - 1)
        return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_SUB_MID_SELECTED", pre, &SUB_MID_SELECTED_INDEX)
                        : GUI_SKIN::get_style_set("PANEL_FRAME_SUB_MID", pre, &SUB_MID_INDEX);
    return selected ? GUI_SKIN::get_style_set("PANEL_FRAME_SUB_LAST_SELECTED", pre, &SUB_LAST_SELECTED_INDEX)
                    : GUI_SKIN::get_style_set("PANEL_FRAME_SUB_LAST", pre, &SUB_LAST_INDEX);
}

// Places the main tabs from left to right, each with a piece of the top strip beneath it, and
// moves the strip's end pieces down to make room. tab_row_height receives the height of the tabs,
// which the sub tabs and the rest of the frame build on.
bool PANEL_FRAME::lay_out_main_tabs(TAB_ROW& row, int32_t& main_percentage, int32_t selected_main,
                                    int16_t& tab_row_height)
{
    static int16_t MAIN_TAB_X_GAP_INDEX = -1;
    static int32_t TOP_MID_INDEX = -1, TOP_MID_SELECTED_INDEX = -1;
    const char* pre = row.pre;
    const int16_t main_gap = GUI_SKIN::get_constant("PANEL_FRAME_MAIN_TAB_X_GAP", pre, &MAIN_TAB_X_GAP_INDEX);
    WM_STYLE_SET* top_mid = GUI_SKIN::get_style_set("PANEL_FRAME_TOP_MID", pre, &TOP_MID_INDEX);
    WM_STYLE_SET* top_mid_selected =
        GUI_SKIN::get_style_set("PANEL_FRAME_TOP_MID_SELECTED", pre, &TOP_MID_SELECTED_INDEX);
    WM_SCRIPT* first = row.first;
    WM_SCRIPT* last = row.last;
    const int16_t top = row.top;

    int32_t main_total = 0;
    for (int32_t i = 0; i < tab_count; ++i)
        main_total += tabs[i].is_sub_tab ? 0 : 1;
    const int32_t last_main = main_total - 1;
    bool repeat = false;

    int16_t x = static_cast<int16_t>(row.left + row.main_start);
    int32_t k = -1;
    for (int32_t i = 0; i < tab_count && !repeat; ++i)
    {
        const PANEL_FRAME_TAB& tab = tabs[i];
        if (tab.is_sub_tab)
            continue;
        ++k;
        // Both sides count main tabs only. A selected_main of -1 matches none.
        const bool selected = k == selected_main;
        WM_BUTTON* button = make_tab_button(*main_tab_style(pre, k, last_main, selected), tab);
        button->move(x, top);
        shrink(button, main_percentage, tab);
        background->add_object(button, 1);
        tab_buttons.push_back(button);
        if (tab.activated)
            button->set_activated(1);

        // The piece spans the tab and the gap, so consecutive pieces join without a hole. It uses
        // the width after shrinking.
        add_strip_piece(row, selected ? *top_mid_selected : *top_mid, x, static_cast<int16_t>(top + button->height),
                        static_cast<int16_t>(main_gap + button->width));
        x = static_cast<int16_t>(x + main_gap + button->width);
        tab_row_height = button->height;
        // A negative identifier marks a tab that cannot be chosen; the selected one is left
        // enabled.
        if (!selected && tab.id < 0)
            disable(button);

        // The end pieces were placed at the top gap before any tab height was known. They move
        // down once, with the first tab; doing it for each tab would push them further every time.
        if (k == 0)
        {
            first->move(first->x, static_cast<int16_t>(first->y + button->height));
            // Closes the space between the end piece and the first tab. An end piece 20 wide with
            // a start of 50 gets a filler 30 wide.
            if (first->width < row.main_start)
                add_piece(background, *top_mid, static_cast<int16_t>(row.left + first->width),
                          static_cast<int16_t>(top + button->height),
                          static_cast<int16_t>(row.main_start - first->width - 1), -1, window);
            last->move(last->x, static_cast<int16_t>(last->y + button->height));
        }
        if (k == last_main)
        {
            // The rest of the strip up to the last end piece. If the tabs already reach that far,
            // the width is zero or less, its right edge turns negative, and the piece takes the
            // style's own width.
            WM_SCRIPT* filler = add_strip_piece(row, *top_mid, x, static_cast<int16_t>(top + button->height),
                                                static_cast<int16_t>(row.bw - row.right - last->width - x));
            // A filler that fits ends one pixel before the last piece, so touching it means the
            // row is too wide. With the last piece at 450 and the tabs ending at 300, the filler
            // covers 300 to 449 and passes. A row that was shrunk already is accepted as it is.
            if (last->x <= filler->x + filler->width - 1 && main_percentage == 100)
            {
                const int32_t pct =
                    overflow_percentage(last->x - row.main_start, filler->x + filler->width - row.main_start);
                if (pct != 100)
                {
                    main_percentage = pct;
                    repeat = true;
                }
            }
        }
    }
    return repeat;
}

// Shows only the sub tabs of the selected main tab, inside the top strip. On success title_x is
// set to the place after the last one, where the title may begin.
bool PANEL_FRAME::lay_out_sub_tabs(const TAB_ROW& row, int32_t& sub_percentage, int32_t selected_main,
                                   int16_t tab_row_height, int16_t first_top_height, int16_t& title_x)
{
    static int16_t SUB_TAB_X_GAP_INDEX = -1;
    static int32_t PANEL_FRAME_TITLE_INDEX = -1;
    const char* pre = row.pre;
    const int16_t sub_gap = GUI_SKIN::get_constant("PANEL_FRAME_SUB_TAB_X_GAP", pre, &SUB_TAB_X_GAP_INDEX);
    WM_STYLE_SET* title_style = GUI_SKIN::get_style_set("PANEL_FRAME_TITLE", pre, &PANEL_FRAME_TITLE_INDEX);

    // Sub tabs before the first main tab belong to no main tab (-1).
    std::vector<int32_t> subs;
    int32_t owner = -1;
    for (int32_t i = 0; i < tab_count; ++i)
    {
        if (!tabs[i].is_sub_tab)
            ++owner;
        else if (owner == selected_main)
            subs.push_back(i);
    }
    int16_t x = static_cast<int16_t>(row.left + row.sub_start);
    const int32_t sub_total = static_cast<int32_t>(subs.size());
    int32_t sub_row_start = 0;  // the first sub tab's window x
    for (int32_t j = 0; j < sub_total; ++j)
    {
        const PANEL_FRAME_TAB& tab = tabs[subs[static_cast<size_t>(j)]];
        const bool selected = selected_id >= 0 && tab.id == selected_id && tab.second_id == selected_second_id;
        WM_BUTTON* button = make_tab_button(*sub_tab_style(pre, j, sub_total, selected), tab);
        // Centres the button in the strip between the title style's border gaps. With a tab row of
        // 24, a top gap of 5, borders of 2, a strip of 30 and a button of 20, y is 24 + 5 + 2 +
        // (30 - 4 - 20) / 2 = 34.
        button->move(x, static_cast<int16_t>(tab_row_height + row.top + title_style->border_top_gap +
                                              (first_top_height - title_style->border_top_gap -
                                               title_style->border_bottom_gap - button->height) /
                                                  2));
        shrink(button, sub_percentage, tab);
        background->add_object(button, 1);
        // Read after add_object, so that it is in the same coordinates as the last end piece's x
        // used for the limit.
        if (j == 0)
            sub_row_start = button->x;
        if (j == sub_total - 1)
        {
            // The flag keeps 150 more pixels free to the right of the sub tabs.
            const int32_t limit = row.last->x - ((flags & SUB_ROW_MARGIN) ? 150 : 0);
            if (button->x + button->width - 1 >= limit && sub_percentage == 100)
            {
                // The tabs' widths shrink, the gaps between them do not:
                // the room left for the tabs against their natural widths,
                // both measured from the row's own start, so that the
                // shrunk row ends before the limit wherever the frame is.
                const int32_t gaps = sub_gap * (sub_total - 1);
                // With a start of 20, a limit of 420, gaps totalling 8 and a row reaching 520, the
                // room is 392 for a natural 492, which gives 79 percent. The tabs then take about
                // 388 pixels and fit.
                const int32_t pct = overflow_percentage(limit - sub_row_start - gaps,
                                                        button->x + button->width - sub_row_start - gaps);
                if (pct != 100)
                {
                    sub_percentage = pct;
                    // The last button is not yet in tab_buttons and title_x is not set. Neither
                    // matters, because the caller clears the background, which already owns the
                    // button, and starts again.
                    return true;
                }
            }
        }
        if (tab.activated)
            button->set_activated(1);
        tab_buttons.push_back(button);
        x = static_cast<int16_t>(x + sub_gap + button->width);
        // The selected sub tab cannot be caught by this, since a selection requires an identifier
        // of 0 or more.
        if (tab.id < 0)
            disable(button);
    }
    title_x = x;
    return false;
}

// Lists every place a main tab leads to, including sub tabs whose main tab is not selected and
// which have no button. A main tab with sub tabs gets no row of its own; its sub tabs appear as
// "Main - Sub".
void PANEL_FRAME::build_tab_menu()
{
    static int32_t FLOATING_MENU_POPUP_INDEX = -1, FLOATING_MENU_TITLE_INDEX = -1, FLOATING_MENU_ITEM_INDEX = -1;
    static int32_t FLOATING_MENU_ITEM_ALTERNATE_INDEX = -1, FLOATING_MENU_SEPARATOR_INDEX = -1;
    tab_menu = new WM_FLOATING_MENU(
        0, 0, nullptr, *GUI_SKIN::get_style_set("FLOATING_MENU_POPUP", nullptr, &FLOATING_MENU_POPUP_INDEX),
        *GUI_SKIN::get_style_set("FLOATING_MENU_TITLE", nullptr, &FLOATING_MENU_TITLE_INDEX),
        *GUI_SKIN::get_style_set("FLOATING_MENU_ITEM", nullptr, &FLOATING_MENU_ITEM_INDEX),
        *GUI_SKIN::get_style_set("FLOATING_MENU_ITEM_ALTERNATE", nullptr, &FLOATING_MENU_ITEM_ALTERNATE_INDEX),
        *GUI_SKIN::get_style_set("FLOATING_MENU_SEPARATOR", nullptr, &FLOATING_MENU_SEPARATOR_INDEX), 0, 1, nullptr,
        nullptr, nullptr, nullptr, window, 0);
    // The menu is attached only while it is open, and this mark keeps the object tree from
    // deleting it. The destructor does that instead.
    tab_menu->owned_elsewhere = 1;

    auto add_row = [&](const char* text, const PANEL_FRAME_TAB& tab, bool separator) {
        // The same callback and data words as on a tab button, so choosing a row has the same
        // effect as clicking the tab.
        WM_BUTTON* row = tab_menu->add_button(text, handle_callback, this, id_word(tab.id), separator ? 1 : 0,
                                              nullptr, nullptr);
        if (!row)
            return;
        row->alt_data1 = id_word(tab.second_id);
        row->alt_data2 = nullptr;
        if (tab.id < 0)
            disable(row);
    };
    for (int32_t i = 0; i < tab_count; ++i)
    {
        const PANEL_FRAME_TAB& main = tabs[i];
        // Sub tabs are reached through their main tab below; those ahead of the first main tab are
        // left out of the menu.
        if (main.is_sub_tab)
            continue;
        const bool separator = i != 0;
        if (i + 1 < tab_count && tabs[i + 1].is_sub_tab)
        {
            for (int32_t j = i + 1; j < tab_count && tabs[j].is_sub_tab; ++j)
            {
                char text[520];
                std::snprintf(text, sizeof text, "%s - %s", main.name, tabs[j].name);
                // The separator goes before a group's first row only, and the first group has
                // none.
                add_row(text, tabs[j], separator && j == i + 1);
            }
        }
        else
            add_row(main.name, main, separator);
    }
}

PANEL_FRAME::~PANEL_FRAME()
{
    if (tab_menu)
    {
        // The menu has to leave the frame's modal list before it is deleted, or the list would
        // keep a pointer to freed memory.
        remove_modal_object(tab_menu, 0, 0);
        delete tab_menu;
        tab_menu = nullptr;
    }
    if (settings)
    {
        // Old content is dropped so that the message holds only this frame's record. If a write
        // fails, the message is emptied again, and the next frame then finds a length of 0 and
        // uses its given tabs.
        settings->clear();
        if (!write_settings_to_data_device(*settings))
            settings->clear();
    }
    // Only after the settings are written, since writing reads the tabs.
    delete[] tabs;
    tabs = nullptr;
    tab_count = 0;
    upper_frame_objects.clear();
    upper_frame_widths.clear();
    lower_frame_objects.clear();
    lower_frame_widths.clear();
    upper_icon_bar_objects.clear();
    lower_icon_bar_objects.clear();
    tab_buttons.clear();
    title_box = nullptr;
}

// Runs for both tab buttons and menu rows. It records the new selection and tells the owner, but
// does not lay out the tabs again, so the highlighted tab stays as it was built.
WM_MESG PANEL_FRAME::handle_callback(WM_SCREEN_OBJECT* sender, void* frame_word, void* id)
{
    auto* frame = static_cast<PANEL_FRAME*>(frame_word);
    if (!frame || !sender)
        return 0;
    const int32_t first = word_id(id), second = word_id(sender->alt_data1);
    // A click on the tab already selected is not reported. Both identifiers must match, as several
    // tabs may share the first.
    if (frame->selected_id == first && frame->selected_second_id == second)
        return 0;
    // Stored before the owner is called, so that the owner finds the new selection in the frame.
    frame->selected_id = first;
    frame->selected_second_id = second;
    // The owner's callback is the base's field, hidden by this function's name.
    if (HANDLE_CALLBACK owner = frame->WM_SCREEN_OBJECT::handle_callback)
        return owner(frame, frame->handle_data1, frame->handle_data2);
    return 0;
}

// Opens the tab menu at the pointer. The two data words are ignored, and the frame is taken from
// the sender's handle_data1, where make_tab_button put it.
WM_MESG PANEL_FRAME::alt_handle_callback(WM_SCREEN_OBJECT* sender, void*, void*)
{
    auto* frame = sender ? static_cast<PANEL_FRAME*>(sender->handle_data1) : nullptr;
    if (!frame || !frame->tab_menu)
        return 0;
    // The menu may still be open from an earlier click, so it is taken out first and is not in the
    // modal list twice.
    frame->remove_modal_object(frame->tab_menu, 0, 0);
    frame->tab_menu->move(MOUSE::x, MOUSE::y);
    frame->add_modal_object(frame->tab_menu, 0);
    frame->tab_menu->request_draw(0, 0);
    return 0;
}

// Marks a button already on show; the tab array is not changed. A sub tab of another main tab has
// no button, so the call does nothing for it. The search ends at the first match, and main tabs
// come before sub tabs in the list.
void PANEL_FRAME::set_tab_activated(int32_t id, int32_t second_id, uint8_t activated_flag)
{
    for (WM_BUTTON* button : tab_buttons)
        if (word_id(button->handle_data2) == id && word_id(button->alt_data1) == second_id)
        {
            button->set_activated(activated_flag);
            button->request_draw(0, 0);
            return;
        }
}

void PANEL_FRAME::set_title(const char* title, uint8_t left_aligned)
{
    if (!title_area)
        return;
    if (title_box)
    {
        // The old text box is deleted with its removal, so any pointer from get_title ends here.
        title_area->remove_object(title_box, 1, 0);
        title_box = nullptr;
    }
    // A null or empty title only removes the old one.
    if (!title || !*title)
        return;
    bool has_sub = false;
    for (int32_t i = 0; i < tab_count; ++i)
        has_sub |= tabs[i].is_sub_tab != 0;
    // Sub tabs fill the strip from the left, so in a frame that has them the title moves to the
    // right edge unless the caller asks otherwise.
    const bool right_aligned = !left_aligned && has_sub;

    char style_prefix[300];
    if (prefix[0])
        std::snprintf(style_prefix, sizeof style_prefix, "%s_PANEL_FRAME_TITLE", prefix);
    else
        std::snprintf(style_prefix, sizeof style_prefix, "PANEL_FRAME_TITLE");
    // Built at its natural size first, so that the text's width can be compared with the room
    // available.
    title_box = new TEXT_BOX(0, 0, -1, -1, title, -1, nullptr, 0, style_prefix, nullptr, nullptr, nullptr, window);

    const int16_t inner =
        static_cast<int16_t>(title_area->width - title_area->caption.left_gap - title_area->caption.right_gap);
    int16_t px;
    // Too wide a title is narrowed to the inner width and fills it, so alignment no longer
    // matters.
    if (title_box->get_width() > inner)
    {
        title_box->resize(inner, title_box->get_height(), 1);
        px = title_area->caption.left_gap;
    }
    else if (right_aligned)
        px = static_cast<int16_t>(title_area->width - title_area->caption.right_gap - title_box->get_width());
    else
        px = title_area->caption.left_gap;
    // Centred between the vertical gaps: an area 30 high with gaps of 3 and a box of 16 gives 3 +
    // (30 - 6 - 16) / 2 = 7.
    const int16_t py =
        static_cast<int16_t>(title_area->caption.top_gap + (title_area->height - title_area->caption.top_gap -
                                                            title_area->caption.bottom_gap - title_box->get_height()) /
                                                               2);
    title_box->move(px, py);
    title_area->add_object(title_box, 1);
}

// The text belongs to the title box, so the pointer is good only until the next set_title or the
// end of the frame. Null means no title is shown.
char* PANEL_FRAME::get_title()
{
    return title_box ? title_box->text : nullptr;
}

// Writes the number of main tabs, then the identifier pair of each in array order. Sub tabs are
// not written, because a main tab's pair already names the one it leads to.
// read_settings_from_data_device expects this same layout.
bool PANEL_FRAME::write_settings_to_data_device(DATA_DEVICE& device)
{
    uint32_t mains = 0;
    for (int32_t i = 0; i < tab_count; ++i)
        mains += tabs[i].is_sub_tab ? 0 : 1;
    if (!(device << mains))
        return false;
    for (int32_t i = 0; i < tab_count; ++i)
    {
        if (tabs[i].is_sub_tab)
            continue;
        if (!(device << tabs[i].id) || !(device << tabs[i].second_id))
            return false;
    }
    return true;
}

// Applies each saved identifier to the main tabs that have a sub tab with it. Records are matched
// by identifier and not by position, so a saved sub tab that no longer exists is ignored and the
// tabs may be reordered between runs. On false, some tabs may already be changed; take_tabs undoes
// that.
bool PANEL_FRAME::read_settings_from_data_device(DATA_DEVICE& device)
{
    uint32_t count = 0;
    if (!(device >> count))
        return false;
    // The count is outside input: the loop ends at the first short read, so
    // a huge count costs nothing.
    for (uint32_t n = 0; n < count; ++n)
    {
        int32_t id = 0, unused = 0;
        // The second value takes no part in the match but must be read to reach the next record.
        if (!(device >> id) || !(device >> unused))
            return false;
        for (int32_t i = 0; i + 1 < tab_count; ++i)
        {
            // Only a main tab followed by sub tabs can lead elsewhere, so others keep their given
            // identifiers.
            if (tabs[i].is_sub_tab || !tabs[i + 1].is_sub_tab)
                continue;
            for (int32_t j = i + 1; j < tab_count && tabs[j].is_sub_tab; ++j)
                if (tabs[j].id == id)
                {
                    tabs[i].id = id;
                    // Leaves only the scan of this main tab's own sub tabs; later main tabs are
                    // still checked for the same identifier.
                    break;
                }
        }
    }
    return true;
}
