// The download page: layout, progress, the add-on panel, the end of the
// downloads and the button table.
#include "launcher/code/download_page.h"

#include "launcher/code/launcher.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/gui/panel_frame.h"
#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    int16_t s16(int value)
    {
        return static_cast<int16_t>(value);
    }

    void* word(intptr_t value)
    {
        return reinterpret_cast<void*>(value);
    }

    WM_STYLE_SET& label_style()
    {
        static int32_t DIALOG_LABEL_INDEX = -1;
        return *GUI_SKIN::get_style_set("DIALOG_LABEL", nullptr, &DIALOG_LABEL_INDEX);
    }

    // A grid of the page's look: the layout style, no visible scroll bar,
    // rows of the panel row height (or the style's least) less the spacing.
    WM_GRID* make_grid(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const int16_t (&ratios)[3],
                       int16_t panel_row_height, WM_STYLE_SET& style, WM_STYLE_SET& scroll_style)
    {
        auto* grid = new WM_GRID(style.visible, nullptr, nullptr, nullptr, 0);
        grid->setup(x1, y1, x2, y2, 3, ratios, style, scroll_style);
        const int16_t base = panel_row_height != 0 ? panel_row_height : WM_GRID::calc_min_row_height(style, nullptr);
        grid->row_height = std::max<int16_t>(1, s16(base - style.y_spacing));
        return grid;
    }
}

DOWNLOAD_PAGE::DOWNLOAD_PAGE(WM_PAGE_MANAGER& manager)
{
    setup(-1, manager, 0, 1, 0);
}

void DOWNLOAD_PAGE::format_progress(int32_t index, int32_t count, int32_t percent, double rate, char* text,
                                    size_t capacity)
{
    std::snprintf(text, capacity, "Downloading %d of %d   %d%% - %.1f Kb/s", static_cast<int>(index + 1),
                  static_cast<int>(count), static_cast<int>(percent), rate);
}

void DOWNLOAD_PAGE::create(WM_PAGE_MANAGER&)
{
    static int16_t LAUNCHER_PANEL_ROW_HEIGHT_INDEX = -1;
    static int32_t DIALOG_BUTTON_CANCEL_INDEX = -1;
    static int32_t DIALOG_LAYOUT_GRID_INDEX = -1;
    static int32_t DIALOG_CHECK_BOX_INDEX = -1;
    static int32_t BLANK_INDEX = -1;
    static int32_t DIALOG_PROGRESS_BAR_INDEX = -1;
    const int16_t row_height =
        GUI_SKIN::get_constant("LAUNCHER_PANEL_ROW_HEIGHT", nullptr, &LAUNCHER_PANEL_ROW_HEIGHT_INDEX);
    WM_STYLE_SET& cancel_style = *GUI_SKIN::get_style_set("DIALOG_BUTTON_CANCEL", nullptr, &DIALOG_BUTTON_CANCEL_INDEX);
    WM_STYLE_SET& grid_style = *GUI_SKIN::get_style_set("DIALOG_LAYOUT_GRID", nullptr, &DIALOG_LAYOUT_GRID_INDEX);
    WM_STYLE_SET& check_style = *GUI_SKIN::get_style_set("DIALOG_CHECK_BOX", nullptr, &DIALOG_CHECK_BOX_INDEX);
    WM_STYLE_SET& blank = *GUI_SKIN::get_style_set("BLANK", nullptr, &BLANK_INDEX);
    WM_STYLE_SET& bar_style = *GUI_SKIN::get_style_set("DIALOG_PROGRESS_BAR", nullptr, &DIALOG_PROGRESS_BAR_INDEX);
    WM_STYLE_SET& label = label_style();
    layout_grid = nullptr;
    button = nullptr;
    progress_bar = nullptr;
    add_on_panel = nullptr;
    panel_add_on = nullptr;

    const int16_t width = get_width(), height = get_height();
    static const int16_t LAYOUT[3] = {1, 15, 1};
    static const int16_t BUTTONS[3] = {4, 4, 4};
    layout_grid = make_grid(0, 0, s16(width - 1), s16(height - 1), LAYOUT, row_height, grid_style, blank);

    bar_label = layout_grid->add_script(1, 0, "", label);
    if (bar_label)
    {
        progress_bar = new WM_PROGRESS_BAR(bar_label->x, bar_label->y, bar_label->width, bar_label->height,
                                           "", 100, bar_style, 0, 0);
        bar_label->add_object(progress_bar, 0);
    }

    button_grid = make_grid(0, 0, s16(width - 1), row_height, BUTTONS, row_height, grid_style, blank);
    layout_grid->add_object(1, 1, button_grid);
    button = button_grid->add_button(1, 0, "Cancel", cancel_style, WM_PAGE_BASE::handle_callback, word(CANCEL),
                                     nullptr, 2);
    // Tab reaches the page's button and Return presses it.
    if (button)
        button->allowed_focus = 1;

    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    layout_grid->get_cell_coords(1, 2, x1, y1, x2, y2);
    frame = new PANEL_FRAME(0, 0, s16(x2 - x1), s16(height - y1 - row_height), FRAME_TITLE, nullptr, 0, -1, -1, 0,
                            "DIALOG", nullptr, nullptr, nullptr, nullptr, 0);
    layout_grid->add_object(1, 2, frame);

    button_grid->add_script(2, 0, "", label);

    launch_check_box = new WM_CHECK_BOX(0, 0, check_style, CHECK_BOX_TEXT, WM_PAGE_BASE::handle_callback, nullptr,
                                        nullptr, 0);
    launch_check_box->move(frame->x, s16((height + frame->y + frame->height - launch_check_box->height) / 2 - 1));
    if (LAUNCHER* launcher = LAUNCHER::instance.load())
        launch_check_box->set_checked(launcher->auto_launch);

    add_object(launch_check_box, 0);
    add_object(layout_grid, 0);
}

WM_MESG DOWNLOAD_PAGE::handle(WM_SCREEN_OBJECT* sender, void* data1, void*)
{
    WM_MESG answer = 0;
    LAUNCHER* launcher = LAUNCHER::instance.load();
    switch (reinterpret_cast<intptr_t>(data1))
    {
    case CANCEL:
        if (WM_AREA* own = own_area())
        {
            cancel_box = new MESSAGE_BOX(CANCEL_TITLE, CANCEL_MESSAGE, 0, 3, "Yes", word(CANCEL_YES), nullptr, 3, "No",
                                         word(CANCEL_NO), nullptr, 4, WM_PAGE_BASE::handle_callback, 0);
            own->container.add_modal_object(cancel_box, 0);
        }
        break;
    case CANCEL_YES:
        cancel_box = nullptr;
        answer = WM_MESG_CLOSE_WINDOW;
        break;
    case CANCEL_NO:
        cancel_box = nullptr;
        answer = WM_MESG_REMOVE_MODAL;
        break;
    case LAUNCH_GAME:
        if (launcher)
            launcher->ready_to_launch.store(1);
        break;
    default:
        break;
    }
    if (sender != nullptr && sender == launch_check_box && launcher)
        launcher->auto_launch = launch_check_box->checked;
    return answer;
}

WM_MESG DOWNLOAD_PAGE::monitor()
{
    // Escape on "Cancel Download?" answers No, as the question's safe
    // answer. Its buttons are Yes and No, neither of the kinds a dialog
    // gives Escape to; the page is monitored before its modal box, so it
    // sees the key first.
    if (cancel_box && KEYBOARD::code == KEY_ESCAPE)
    {
        KEYBOARD keyboard;
        keyboard.get_code();
        close_cancel_box();
    }
    if (!AUTOPATCH_SYSTEM::get_instance())
        return 0;
    // One copy of what the engine publishes: the bar, its text and the
    // panel all show the same moment of the download.
    const AUTOPATCH_PROGRESS progress = LAUNCHER::engine_progress();
    if (progress.all_downloaded() && !all_downloaded)
    {
        set_all_downloaded();
        all_downloaded = 1;
    }

    if (progress_bar)
    {
        const int32_t percent = progress.download_progress;
        const double rate = progress.download_rate;
        // The index and the count are a change of their own: an archive of
        // one part goes from 0 % through 100 % to the next one's 0 % within
        // one pass, where the page sees neither the percentage nor the
        // rate move, and the text would go on naming the archive before.
        if (percent != shown_progress || rate != shown_rate || progress.download_index != shown_index ||
            progress.download_count != shown_count)
        {
            // Both only ask for a redraw: this pass draws and presents the
            // bar once, after the page monitors, instead of once per call.
            progress_bar->set_pos(percent, 0);
            char text[128];
            format_progress(progress.download_index, progress.download_count, percent, rate, text, sizeof text);
            shown_progress = percent;
            shown_rate = rate;
            shown_index = progress.download_index;
            shown_count = progress.download_count;
            // A rate that moved by less than the tenth shown reads the same:
            // the text is neither redrawn nor given to the window again.
            const char* shown_text = progress_bar->custom_bar_string;
            if (shown_text == nullptr || std::strcmp(shown_text, text) != 0)
            {
                progress_bar->set_custom_bar_string(text, 0);
                LAUNCHER::set_main_window_title(text);
            }
        }
    }

    if (progress.current_add_on)
        show_panel(progress.current_add_on->get_top_level_parent());
    return 0;
}

void DOWNLOAD_PAGE::show_panel(const ADD_ON* top)
{
    if (!frame || (add_on_panel && top == panel_add_on))
        return;
    if (add_on_panel)
    {
        frame->remove_object(add_on_panel, 1, 0);
        add_on_panel = nullptr;
        panel_add_on = nullptr;
    }
    add_on_panel = new ADD_ON_PANEL(0, 0, s16(frame->get_internal_width() - 1), s16(frame->get_internal_height() - 1),
                                    top, "DIALOG", 1, nullptr, nullptr, nullptr, 0);
    panel_add_on = top;
    frame->add_object(add_on_panel, 1);
}

WM_AREA* DOWNLOAD_PAGE::own_area() const
{
    return page_manager ? page_manager->get_area(area == -1 ? page_manager->current_area : area) : nullptr;
}

void DOWNLOAD_PAGE::close_cancel_box()
{
    // Taken off at once rather than faded: an error page may replace this
    // page in a smaller window in the same tick.
    if (WM_AREA* own = own_area(); own && cancel_box)
        own->container.remove_modal_object(cancel_box, 1, 0);
    cancel_box = nullptr;
}

void DOWNLOAD_PAGE::set_all_downloaded()
{
    static int32_t DIALOG_BUTTON_ACKNOWLEDGE_INDEX = -1;
    close_cancel_box();
    if (button_grid && button)
        button_grid->remove_object(button, 1, 1);
    button = nullptr;
    // The bar lives inside its cell's label: both go.
    if (layout_grid && bar_label)
        layout_grid->remove_object(bar_label, 1, 1);
    bar_label = nullptr;
    progress_bar = nullptr;

    LAUNCHER* launcher = LAUNCHER::instance.load();
    if (launcher && !launcher->auto_launch)
    {
        if (layout_grid)
            bar_label = layout_grid->add_script(1, 0, "", label_style());
        WM_STYLE_SET& acknowledge =
            *GUI_SKIN::get_style_set("DIALOG_BUTTON_ACKNOWLEDGE", nullptr, &DIALOG_BUTTON_ACKNOWLEDGE_INDEX);
        if (button_grid)
            button = button_grid->add_button(1, 0, "Launch Game", acknowledge, WM_PAGE_BASE::handle_callback,
                                             word(LAUNCH_GAME), nullptr, 2);
        if (launch_check_box)
            for (WM_BUTTON* part : {launch_check_box->box, launch_check_box->label})
                if (part)
                {
                    part->enabled = 0;
                    part->request_draw(0, 0);
                }
        // The box it had, now frozen, would keep the focus and leave
        // Return without an answer: the page's one answer takes it.
        if (button)
        {
            button->allowed_focus = 1;
            button->take_focus(1);
        }
    }
    else if (launcher)
        launcher->ready_to_launch.store(1);

    LAUNCHER::set_main_window_title(LAUNCHER::INSTANCE_TITLE);
    if (frame)
        frame->set_title("", 0);
}
