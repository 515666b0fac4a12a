// What the skinned dialog and message box tests share: the text box
// fixture's window and fonts, a dialog skin built in code (each button
// style set in its own colour, so a button's look tells its style set),
// the dialog constants, a four-frame please-wait strip, and a callback
// that records the presses.
#pragma once

#include "tarn_libs/modules/code/gui/dialog_base.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/message_box.h"
#include "tarn_libs/modules/code/image_cache.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/tests/gui/text_box_fixture.h"
#include "testing/skin_fixture.h"
#include "testing/test_support.h"

#include <string>
#include <vector>

class DIALOG_TEST : public TEXT_BOX_TEST
{
protected:
    static constexpr uint32_t FILL = 0xFF303848, FILL_CONFIRM = 0xFF304830, FILL_WARNING = 0xFF605020,
                              FILL_ERROR = 0xFF602020;
    static constexpr int16_t SPACING_X = 6, SPACING_Y = 5, BORDER = 4, CELL = 2;
    static constexpr int16_t BOX_W = 300, BOX_H = 150, CONTROL_W = 220, CONTROL_H = 20;
    static constexpr int16_t FRAMES = 4, FRAME_MS = 100, FRAME_W = 24, FRAME_H = 16;

    struct BUTTON_LOOK
    {
        const char* name;
        uint32_t colour;
    };
    static constexpr BUTTON_LOOK LOOKS[] = {
        {"DIALOG_BUTTON_ACKNOWLEDGE", 0xFF208020},      {"DIALOG_BUTTON_CANCEL", 0xFF808020},
        {"DIALOG_BUTTON_NEGATIVE_ACTION", 0xFF802020},  {"DIALOG_BUTTON_POSITIVE_ACTION", 0xFF2040A0},
        {"DIALOG_BUTTON_NORMAL", 0xFF505050},           {"DIALOG_BUTTON_HELP", 0xFF208080},
        {"DIALOG_BUTTON_NEXT", 0xFF602080},             {"DIALOG_BUTTON_BACK", 0xFF806040},
    };
    // The style set a button was made in, by its colour.
    static std::string look_of(const WM_BUTTON& button)
    {
        for (const BUTTON_LOOK& look : LOOKS)
            if (button.background_colour.argb == look.colour)
                return look.name;
        return "?";
    }

    void SetUp() override
    {
        TEXT_BOX_TEST::SetUp();
        pages->set_background_colour(COLOUR(0xFF204060));
        add_dialog_skin();
        DIALOG_BASE::active_dialog = nullptr;
        WM_DIALOG::active_dialog = nullptr;
        MESSAGE_BOX::please_wait_animation_frame_ltv = 1;
        presses.clear();
    }
    void TearDown() override
    {
        TEXT_BOX_TEST::TearDown();
        DIALOG_BASE::active_dialog = nullptr;
        WM_DIALOG::active_dialog = nullptr;
        MESSAGE_BOX::please_wait_animation_frame_ltv = 1;
        KEYBOARD::code = KEY_NONE;
    }

    void add_dialog_skin()
    {
        auto background = [](uint32_t colour) {
            return [colour](WM_STYLE_SET& s) {
                s.bg_colour = COLOUR(colour);
                s.fg_colour = COLOUR(0xFFFFFFFF);
                s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = BORDER;
                s.cell_left_gap = s.cell_right_gap = s.cell_top_gap = s.cell_bottom_gap = CELL;
                s.x_spacing = SPACING_X;
                s.y_spacing = SPACING_Y;
            };
        };
        add_style("DIALOG_BACKGROUND", background(FILL));
        add_style("DIALOG_BACKGROUND_CONFIRM", background(FILL_CONFIRM));
        add_style("DIALOG_BACKGROUND_WARNING", background(FILL_WARNING));
        add_style("DIALOG_BACKGROUND_ERROR", background(FILL_ERROR));
        add_style("DIALOG_TITLE", [](WM_STYLE_SET& s) {
            word_style(s, 0xFFFFFFFF, 0xFF101828);
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 3;
        });
        add_style("BLANK", [](WM_STYLE_SET& s) { s.bg_colour = COLOUR_INVISIBLE; });
        for (const BUTTON_LOOK& look : LOOKS)
            add_style(look.name, [&look](WM_STYLE_SET& s) {
                word_style(s, 0xFFFFFFFF, look.colour);
                s.border_left_gap = s.border_right_gap = 8;
                s.border_top_gap = s.border_bottom_gap = 3;
            });
        add_style("DIALOG_CHECK_BOX", [](WM_STYLE_SET& s) {
            word_style(s, 0xFFFFFFFF, 0xFF404040);
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = 2;
        });
        // The message's text box under its prefix.
        add_style("DIALOG_MESSAGE_TEXT_BOX_WORD", [](WM_STYLE_SET& s) { word_style(s, 0xFFFFFFFF, 0); });
        add_style("DIALOG_MESSAGE_TEXT_BOX_BACKGROUND", [](WM_STYLE_SET& s) {
            s.bg_colour = COLOUR_INVISIBLE;
            s.flags = WM_STYLE_SET::LEFT_JUSTIFY_TEXT;
            s.border_left_gap = s.border_right_gap = s.border_top_gap = s.border_bottom_gap = GAP;
        });
        add_style("DIALOG_MESSAGE_TEXT_BOX_GRID", [](WM_STYLE_SET& s) { s.bg_colour = COLOUR_INVISIBLE; });
        add_style("DIALOG_MESSAGE_TEXT_BOX_SCROLLBAR", [](WM_STYLE_SET& s) {
            s.grid_scrollbar_width = SCROLLBAR;
            s.scrollbar_slider_width = 10;
            s.scrollbar_button_width = 10;
        });
        for (auto [name, value] : std::vector<std::pair<const char*, int16_t>>{
                 {"MESSAGE_BOX_WIDTH", BOX_W},
                 {"MESSAGE_BOX_HEIGHT", BOX_H},
                 {"DIALOG_DEFAULT_CONTROL_WIDTH", CONTROL_W},
                 {"DIALOG_DEFAULT_CONTROL_HEIGHT", CONTROL_H},
                 {"DIALOG_AUTO_RESIZE_X_AMOUNT", 4},
                 {"DIALOG_AUTO_RESIZE_Y_AMOUNT", 2},
                 {"MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT", FRAMES},
                 {"MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_RATE", FRAME_MS},
             })
            set_constant(name, value);
        add_wait_strip();
    }

    void set_constant(const char* name, int16_t value)
    {
        int16_t at = -1;
        if (WM_PTM_CONSTANT_INFO* old = store->find_constant(name, &at))
        {
            old->value = value;
            return;
        }
        auto* record = new WM_PTM_CONSTANT_INFO;
        record->set_name(name);
        record->value = value;
        store->constants.add(record);
        store->sort_constants();
    }

    // Four frames side by side, each its own colour.
    void add_wait_strip()
    {
        IMAGE strip(static_cast<int16_t>(FRAMES * FRAME_W), FRAME_H);
        const uint32_t colours[FRAMES] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
        for (int f = 0; f < FRAMES; ++f)
            strip.fill_rect(static_cast<int16_t>(f * FRAME_W), 0, static_cast<int16_t>((f + 1) * FRAME_W - 1),
                            FRAME_H - 1, COLOUR(colours[f]), 0);
        skin_fixture::SKIN_FOLDER folder;
        folder.write("please_wait", strip);
        auto* record = new WM_PTM_IMAGE_INFO;
        record->set_name("PLEASE_WAIT_ANIMATION");
        record->image =
            WM_PAGE_TOOL_MANAGER::non_styleset_image_cache().open_image(folder.folder, "please_wait", -1, -1, 0, 0);
        ASSERT_NE(record->image, nullptr);
        store->images.add(record);
        store->sort_images();
    }

    // The callback of every test button: records data1 (the button's name).
    static WM_MESG record_press(WM_SCREEN_OBJECT*, void* data1, void*)
    {
        presses.push_back(static_cast<const char*>(data1));
        return 0;
    }
    static void* name(const char* text) { return const_cast<char*>(text); }

    // A click the way a person makes one, with a frame between each step.
    void click(WM_SCREEN_OBJECT& object)
    {
        const int cx = object.x + object.width / 2, cy = object.y + object.height / 2;
        move_to(cx, cy);
        pass_after(20);
        press(cx, cy);
        pass_after(20);
        release(cx, cy);
        pass_after(20);
    }
    void press_key(int32_t code)
    {
        key(code);
        pass_after(20);
        key(code, false);
        pass_after(20);
    }

    static std::string row_order(const DIALOG_BASE& dialog)
    {
        std::string out;
        for (const DIALOG_BUTTON_INFO& slot : dialog.button_infos)
            if (slot.button)
                out += (out.empty() ? "" : ",") + std::string(slot.text);
        return out;
    }

    static inline std::vector<std::string> presses;
};
