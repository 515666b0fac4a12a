// The skinned dialog: construction and button layout, the press lock,
// keys, resizing and growing a text box until its text shows.
#include "tarn_libs/modules/code/gui/dialog_base.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <new>
#include <utility>

// Turns up to four button descriptions into a laid-out dialog and decides what a press does. A
// constructor fills the slots of button_infos, then build sorts them, creates the buttons, places
// them along the bottom and puts object_area above them. Clicks and the Escape and F1 keys meet in
// handle_callback, which saves each button's enabled state, may lock the dialog through actioned,
// and calls the owner's callback. The lock lasts until reset_actioned, or until update finds that
// active_dialog is another dialog. active_dialog is the dialog whose monitor ran last, or null
// once that one is destroyed.
DIALOG_BASE* DIALOG_BASE::active_dialog = nullptr;

namespace
{
    // Can be null, so callers test the result before using it.
    WM_WINDOW_MANAGER* wm() { return WM_WINDOW_MANAGER::get_instance(); }
    // Layout sums are done in int and cut back to the 16 bits that positions and sizes are kept
    // in.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }

    // Types other than 1, 2 and 3 get the error background. The dereference holds for a name the
    // skin lacks too: get_style_set then returns its shared empty set, not null.
    WM_STYLE_SET& background_for(char type)
    {
        const char* name = type == 1   ? "DIALOG_BACKGROUND"
                           : type == 2 ? "DIALOG_BACKGROUND_CONFIRM"
                           : type == 3 ? "DIALOG_BACKGROUND_WARNING"
                                       : "DIALOG_BACKGROUND_ERROR";
        return *GUI_SKIN::get_style_set(name, nullptr, nullptr);
    }
    WM_STYLE_SET& title_style() { return *GUI_SKIN::get_style_set("DIALOG_TITLE", nullptr, nullptr); }
    WM_STYLE_SET& blank_style() { return *GUI_SKIN::get_style_set("BLANK", nullptr, nullptr); }

    // The shared spacing: DIALOG_BACKGROUND's, whatever the dialog's type.
    WM_STYLE_SET& spacing_style()
    {
        // The index is only a hint: the look-up compares the record's name before using it, so
        // after another skin is loaded a stale index costs one new search and does not give a
        // wrong style.
        static int32_t DIALOG_BACKGROUND_INDEX = -1;
        return *GUI_SKIN::get_style_set("DIALOG_BACKGROUND", nullptr, &DIALOG_BACKGROUND_INDEX);
    }

    // Each set through its own cache, so repeated dialogs search once.
    WM_STYLE_SET& button_style(char kind, bool has_negative, bool next_back_looks)
    {
        static int32_t DIALOG_BUTTON_ACKNOWLEDGE_INDEX = -1, DIALOG_BUTTON_CANCEL_INDEX = -1,
                       DIALOG_BUTTON_NEGATIVE_ACTION_INDEX = -1, DIALOG_BUTTON_POSITIVE_ACTION_INDEX = -1,
                       DIALOG_BUTTON_NORMAL_INDEX = -1, DIALOG_BUTTON_HELP_INDEX = -1,
                       DIALOG_BUTTON_NEXT_INDEX = -1, DIALOG_BUTTON_BACK_INDEX = -1;
        switch (kind)
        {
        case DIALOG_BASE::KIND_ACKNOWLEDGE:
            return *GUI_SKIN::get_style_set("DIALOG_BUTTON_ACKNOWLEDGE", nullptr, &DIALOG_BUTTON_ACKNOWLEDGE_INDEX);
        case DIALOG_BASE::KIND_CANCEL:
            if (has_negative)
                return *GUI_SKIN::get_style_set("DIALOG_BUTTON_CANCEL", nullptr, &DIALOG_BUTTON_CANCEL_INDEX);
            return *GUI_SKIN::get_style_set("DIALOG_BUTTON_NEGATIVE_ACTION", nullptr,
                                            &DIALOG_BUTTON_NEGATIVE_ACTION_INDEX);
        case DIALOG_BASE::KIND_POSITIVE:
            return *GUI_SKIN::get_style_set("DIALOG_BUTTON_POSITIVE_ACTION", nullptr,
                                            &DIALOG_BUTTON_POSITIVE_ACTION_INDEX);
        case DIALOG_BASE::KIND_NEGATIVE:
            return *GUI_SKIN::get_style_set("DIALOG_BUTTON_NEGATIVE_ACTION", nullptr,
                                            &DIALOG_BUTTON_NEGATIVE_ACTION_INDEX);
        case DIALOG_BASE::KIND_HELP:
            return *GUI_SKIN::get_style_set("DIALOG_BUTTON_HELP", nullptr, &DIALOG_BUTTON_HELP_INDEX);
        case DIALOG_BASE::KIND_NEXT:
            if (next_back_looks)
                return *GUI_SKIN::get_style_set("DIALOG_BUTTON_NEXT", nullptr, &DIALOG_BUTTON_NEXT_INDEX);
            break;
        case DIALOG_BASE::KIND_BACK:
            if (next_back_looks)
                return *GUI_SKIN::get_style_set("DIALOG_BUTTON_BACK", nullptr, &DIALOG_BUTTON_BACK_INDEX);
            break;
        default:
            break;
        }
        return *GUI_SKIN::get_style_set("DIALOG_BUTTON_NORMAL", nullptr, &DIALOG_BUTTON_NORMAL_INDEX);
    }

    // The kinds that are disabled together once one of them is pressed. Acknowledge, cancel and
    // help are not among them, yet pressing those still sets actioned.
    bool locks_others(char kind)
    {
        return kind == DIALOG_BASE::KIND_POSITIVE || kind == DIALOG_BASE::KIND_NEGATIVE ||
               kind == DIALOG_BASE::KIND_OTHER;
    }

    // Leaves slot.button null; button_count relies on that until build creates the button.
    void fill(DIALOG_BUTTON_INFO& slot, const char* text, void* d1, void* d2, void* d3, void* d4, char kind,
              DIALOG_CALLBACK callback)
    {
        // The caller's pointer, kept as the slot's text; never written.
        slot.text = const_cast<char*>(text);
        slot.data1 = d1;
        slot.data2 = d2;
        slot.data3 = d3;
        slot.data4 = d4;
        slot.kind = kind;
        slot.callback = callback;
    }
}

// ---- construction

// Every constructor starts from the dialog frame alone (400 by 200 where a
// size is negative), then fills its buttons' slots and builds.
DIALOG_BASE::DIALOG_BASE(UNBUILT, int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, char window_index)
    : WM_DIALOG(px, py, w < 0 ? int16_t{400} : w, h < 0 ? int16_t{200} : h, title_text, flags, background_for(type),
                title_style(), blank_style(), nullptr, window_index)
{
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    // With no buttons the content area takes the whole content height, and focus is left alone.
    build(0);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, char kind1, DIALOG_CALLBACK cb1,
                         char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, nullptr, nullptr, kind1, cb1);
    build(1, true);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, void* d13, void* d14, char kind1,
                         DIALOG_CALLBACK cb1, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, d13, d14, kind1, cb1);
    build(1);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, char kind1, const char* text2,
                         void* d21, void* d22, char kind2, DIALOG_CALLBACK cb1, DIALOG_CALLBACK cb2,
                         char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, nullptr, nullptr, kind1, cb1);
    fill(button_infos[1], text2, d21, d22, nullptr, nullptr, kind2, cb2);
    // Callbacks come after all the button words in the parameter list. A null cb2 is replaced in
    // build by cb1, so one callback can serve the whole row.
    build(2);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, void* d13, void* d14, char kind1,
                         const char* text2, void* d21, void* d22, void* d23, void* d24, char kind2,
                         DIALOG_CALLBACK cb1, DIALOG_CALLBACK cb2, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, d13, d14, kind1, cb1);
    fill(button_infos[1], text2, d21, d22, d23, d24, kind2, cb2);
    build(2);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, char kind1, const char* text2,
                         void* d21, void* d22, char kind2, const char* text3, void* d31, void* d32, char kind3,
                         DIALOG_CALLBACK cb1, DIALOG_CALLBACK cb2, DIALOG_CALLBACK cb3, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, nullptr, nullptr, kind1, cb1);
    fill(button_infos[1], text2, d21, d22, nullptr, nullptr, kind2, cb2);
    fill(button_infos[2], text3, d31, d32, nullptr, nullptr, kind3, cb3);
    build(3);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, void* d13, void* d14, char kind1,
                         const char* text2, void* d21, void* d22, void* d23, void* d24, char kind2,
                         const char* text3, void* d31, void* d32, void* d33, void* d34, char kind3,
                         DIALOG_CALLBACK cb1, DIALOG_CALLBACK cb2, DIALOG_CALLBACK cb3, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, d13, d14, kind1, cb1);
    fill(button_infos[1], text2, d21, d22, d23, d24, kind2, cb2);
    fill(button_infos[2], text3, d31, d32, d33, d34, kind3, cb3);
    build(3);
}

DIALOG_BASE::DIALOG_BASE(int16_t px, int16_t py, int16_t w, int16_t h, const char* title_text, uint8_t flags,
                         char type, const char* text1, void* d11, void* d12, char kind1, const char* text2,
                         void* d21, void* d22, char kind2, const char* text3, void* d31, void* d32, char kind3,
                         const char* text4, void* d41, void* d42, char kind4, DIALOG_CALLBACK cb1,
                         DIALOG_CALLBACK cb2, DIALOG_CALLBACK cb3, DIALOG_CALLBACK cb4, char window_index)
    : DIALOG_BASE(UNBUILT{}, px, py, w, h, title_text, flags, type, window_index)
{
    fill(button_infos[0], text1, d11, d12, nullptr, nullptr, kind1, cb1);
    fill(button_infos[1], text2, d21, d22, nullptr, nullptr, kind2, cb2);
    fill(button_infos[2], text3, d31, d32, nullptr, nullptr, kind3, cb3);
    fill(button_infos[3], text4, d41, d42, nullptr, nullptr, kind4, cb4);
    // Four is MAX_BUTTONS, the length of button_infos; a fifth button needs that constant raised
    // as well.
    build(4);
}

// Only the one-button constructor with two data words gives kinds 7 and 8
// the next and back looks: the wizard pages build their buttons with it.
void DIALOG_BASE::build(int count, bool next_back_looks)
{
    // Reset before anything is added, so that the members are defined while the dialog is still
    // being put together.
    effect.drag_alpha = 255;
    actioned = 0;
    object_area = nullptr;
    spacing_style();
    // Must run before the sort: sorting may move another button into slot 0, and the callback
    // handed on would then be that button's instead of the first one the caller gave.
    for (int i = 1; i < count; ++i)
        if (button_infos[i].callback == nullptr)
            button_infos[i].callback = button_infos[0].callback;
    if (count >= 2)
        sort_button_infos();

    // Needed before the first button is made, because a cancel button's look depends on whether a
    // negative one is anywhere in the row.
    bool has_negative = false;
    for (int i = 0; i < count; ++i)
        has_negative = has_negative || button_infos[i].kind == KIND_NEGATIVE;

    for (int i = 0; i < count; ++i)
    {
        DIALOG_BUTTON_INFO& slot = button_infos[i];
        // Each button reports to DIALOG_BASE::handle_callback with this dialog as its first data
        // word. The owner's callback and data stay in the slot and are reached from there, so no
        // click gets round the press lock.
        slot.button = new (std::nothrow)
            WM_BUTTON(0, 0, -1, -1, button_style(slot.kind, has_negative, next_back_looks), slot.text, nullptr,
                      handle_callback, this, nullptr, WM_BUTTON::EVENT_RELEASE, window, 1, 0);
        if (slot.button == nullptr)
        {
            display_message("Error", "DIALOG_BASE - unable to allocate a button", 0);
            exit_app("Application was unable to continue");
        }
        // The button takes over the third and fourth data words. The slot's copies are null from
        // here on, so later code must read them from the button.
        slot.button->alt_data1 = slot.data3;
        slot.button->alt_data2 = slot.data4;
        slot.data3 = slot.data4 = nullptr;
    }

    const int16_t cw = content_width(), ch = content_height(), s = spacing_style().x_spacing;
    // Buttons stand on the bottom edge of the content area: with a content height of 150, a button
    // 24 high gets y 126.
    auto place = [&](int i, int16_t bx) {
        WM_BUTTON* b = button_infos[i].button;
        b->move(bx, s16(ch - b->height));
    };
    // A lone button is centred: content width 380 and button width 80 give x 150.
    if (count == 1)
        place(0, s16((cw - button_infos[0].button->width) / 2));
    else if (count == 2)
    {
        // Two buttons are packed against the right edge. With content width 380, spacing 10 and
        // widths 80 and 100, the second goes to 270 and the first to 180. A help button in slot 0
        // goes to the left edge instead, at x 10.
        const int16_t w1 = button_infos[0].button->width, w2 = button_infos[1].button->width;
        place(1, s16(cw - s - w2));
        place(0, button_infos[0].kind == KIND_HELP ? s : s16(cw - s - w2 - s - w1));
    }
    else if (count >= 3)
    {
        // The first button stands at the left edge, the last at the right, and the rest queue up
        // leftwards from the last. With content width 380, spacing 10 and four buttons 60 wide,
        // the places are 10, 170, 240 and 310.
        place(0, s);
        place(count - 1, s16(cw - s - button_infos[count - 1].button->width));
        // Runs from right to left because each place is worked out from the x its right-hand
        // neighbour was just given.
        for (int i = count - 2; i >= 1; --i)
            place(i, s16(button_infos[i + 1].button->x - s - button_infos[i].button->width));
    }
    for (int i = 0; i < count; ++i)
    {
        WM_DIALOG::add_object(button_infos[i].button, 1);
        button_infos[i].button->allowed_focus = 1;
    }

    auto* area = new (std::nothrow) WM_MANAGER(window);
    if (area == nullptr)
    {
        display_message("Error", "DIALOG_BASE - unable to allocate the contents", 0);
        exit_app("Application was unable to continue");
    }
    // Slot 0's height stands for the whole row. With a content height of 150, a button 24 high and
    // a vertical spacing of 8, the area is 118 high; a dialog too low for its buttons still gets
    // 1.
    const int16_t above = count ? s16(ch - button_infos[0].button->height - spacing_style().y_spacing) : ch;
    // A container without a size would take the window's.
    area->width = std::max<int16_t>(1, cw);
    area->height = std::max<int16_t>(1, above);
    area->x = area->y = 0;
    // Beside the buttons in the dialog's contents; the owner's objects go
    // into it from here on.
    WM_DIALOG::add_object(area, 1);
    object_area = area;

    // Focus starts on a positive button, the last one if there are several, or else on the last
    // button of the row. A dialog with one button or none sets no focus here.
    if (count >= 2)
    {
        WM_BUTTON* focus = button_infos[count - 1].button;
        for (int i = 0; i < count; ++i)
            if (button_infos[i].kind == KIND_POSITIVE)
                focus = button_infos[i].button;
        if (WM_WINDOW_MANAGER* manager = wm())
            manager->set_focal_object(window, focus);
    }
}

// Both registrations are plain pointers that would dangle. Each is cleared only while it still
// names this dialog, so a dialog that has since taken its place keeps it.
DIALOG_BASE::~DIALOG_BASE()
{
    if (WM_WINDOW_MANAGER* manager = wm(); manager && manager->get_active_dialog(window) == this)
        manager->set_active_dialog(window, nullptr);
    if (active_dialog == this)
        active_dialog = nullptr;
}

// Counts up to the first slot without a button, which works because slots are filled from the
// front without gaps. It is 0 until build has made the first button, so the methods that loop over
// it do nothing before then.
int DIALOG_BASE::button_count() const
{
    int n = 0;
    while (n < MAX_BUTTONS && button_infos[n].button != nullptr)
        ++n;
    return n;
}

// The width less the border and cell gaps on both sides: 400 with four gaps of 5 leaves 380.
int16_t DIALOG_BASE::content_width() const
{
    return s16(width - style_set.border_left_gap - style_set.border_right_gap - style_set.cell_left_gap -
               style_set.cell_right_gap);
}

// The title height stands for everything above the contents, so only the bottom gaps are
// subtracted, and no top gap.
int16_t DIALOG_BASE::content_height() const
{
    return s16(height - get_title_height() - style_set.border_bottom_gap - style_set.cell_bottom_gap);
}

// ---- buttons

void DIALOG_BASE::sort_button_infos()
{
    // Counts by text, since the buttons do not exist yet when build calls this. A null text ends
    // the count, and the slots from there on keep their order.
    int n = 0;
    while (n < MAX_BUTTONS && button_infos[n].text != nullptr)
        ++n;
    // Settled before any swap: with a negative button present, cancel buttons are not moved to the
    // front.
    bool no_negative = true;
    for (int i = 0; i < n; ++i)
        no_negative = no_negative && button_infos[i].kind != KIND_NEGATIVE;
    // Puts negative before positive and, without a negative, cancel first. Positive, cancel
    // becomes cancel, positive; positive, cancel, negative becomes negative, cancel, positive.
    // Whole slots are swapped, so texts, data and callbacks stay together.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if ((button_infos[i].kind == KIND_POSITIVE && button_infos[j].kind == KIND_NEGATIVE) ||
                (button_infos[j].kind == KIND_CANCEL && no_negative))
                std::swap(button_infos[i], button_infos[j]);
}

// Changes every button of the kind. Only the button's own string changes: slot.text keeps the
// pointer given to the constructor.
void DIALOG_BASE::set_button_text(char kind, const char* text)
{
    for (int i = 0; i < button_count(); ++i)
        if (button_infos[i].kind == kind)
        {
            button_infos[i].button->set_string(text ? text : "", 0);
            if (button_infos[i].button->shown)
                button_infos[i].button->request_draw(0, 0);
        }
}

// Compares the kind exactly; -1 is no wildcard here, unlike in get_button_enabled and
// set_button_enabled.
int16_t DIALOG_BASE::get_number_of_buttons(char kind) const
{
    int16_t n = 0;
    for (int i = 0; i < button_count(); ++i)
        n = s16(n + (button_infos[i].kind == kind));
    return n;
}

// The first match in sorted order, which is the leftmost as build places them; null when the
// dialog has none of the kind.
WM_BUTTON* DIALOG_BASE::get_button(char kind) const
{
    for (int i = 0; i < button_count(); ++i)
        if (button_infos[i].kind == kind)
            return button_infos[i].button;
    return nullptr;
}

// Answers for the first match only, so kind -1 gives the state of slot 0 and not of the row as a
// whole.
uint8_t DIALOG_BASE::get_button_enabled(char kind) const
{
    for (int i = 0; i < button_count(); ++i)
        if (kind == -1 || button_infos[i].kind == kind)
            return button_infos[i].button->enabled;
    return 0;
}

// The one place where the dialog changes a button's enabled state. Disabling also clears
// mouse_was_over, so the button does not come back still marked as having the mouse over it.
void DIALOG_BASE::show_enabled(WM_BUTTON& button, uint8_t enabled)
{
    if (button.shown)
        button.request_draw(0, 0);
    button.enabled = enabled;
    if (!enabled)
        button.mouse_was_over = 0;
}

// While actioned is set, a change made here lasts only until the lock is lifted:
// restore_saved_enabled then puts back the states saved at the press.
void DIALOG_BASE::set_button_enabled(char kind, uint8_t enabled)
{
    for (int i = 0; i < button_count(); ++i)
        if (kind == -1 || button_infos[i].kind == kind)
            show_enabled(*button_infos[i].button, enabled);
}

// Goes through the button's own handler, which build set to handle_callback, so the press lock
// applies here too: while actioned is set, the result is 0. Disabled buttons are passed over, and
// 0 is also the answer when none is left.
WM_MESG DIALOG_BASE::call_button_callback(char kind)
{
    for (int i = 0; i < button_count(); ++i)
    {
        WM_BUTTON* b = button_infos[i].button;
        if (button_infos[i].kind == kind && b->enabled)
            return b->handle_callback ? b->handle_callback(b, b->handle_data1, b->handle_data2) : WM_MESG(0);
    }
    return 0;
}

// Puts back every button, not just those the press disabled, and lifts the lock. It needs a press
// to have filled saved_enabled, so both callers test actioned first.
void DIALOG_BASE::restore_saved_enabled()
{
    for (int i = 0; i < button_count(); ++i)
        show_enabled(*button_infos[i].button, button_infos[i].saved_enabled);
    actioned = 0;
}

void DIALOG_BASE::reset_actioned()
{
    // Without this test a dialog that was not yet pressed would have all its buttons disabled,
    // because saved_enabled starts at 0.
    if (actioned)
        restore_saved_enabled();
}

// The single path of every press. It finds the slot whose button is the sender, saves the enabled
// states, locks, and then calls the owner's callback with the button and the slot's first two data
// words. A press while actioned is set, or from a sender that is not one of the buttons, gives 0
// and changes nothing.
WM_MESG DIALOG_BASE::handle_callback(WM_SCREEN_OBJECT* sender, void* dialog_word, void*)
{
    auto* dialog = static_cast<DIALOG_BASE*>(dialog_word);
    if (dialog == nullptr || dialog->actioned)
        return 0;
    const int n = dialog->button_count();
    int pressed = -1;
    for (int i = 0; i < n && pressed < 0; ++i)
        if (dialog->button_infos[i].button == sender)
            pressed = i;
    if (pressed < 0)
        return 0;
    // Saved before the lock below disables anything; taken afterwards, the states would bring the
    // buttons back disabled.
    for (int i = 0; i < n; ++i)
        dialog->button_infos[i].saved_enabled = dialog->button_infos[i].button->enabled;
    DIALOG_BUTTON_INFO& slot = dialog->button_infos[pressed];
    // Pressing a positive, negative or other button disables all buttons of those three kinds, the
    // pressed one included. Cancel and help keep their look, but their presses are ignored while
    // actioned is set.
    if (locks_others(slot.kind))
        for (int i = 0; i < n; ++i)
            if (locks_others(dialog->button_infos[i].kind))
                show_enabled(*dialog->button_infos[i].button, 0);
    // Kind 0 does not lock, so a normal button can be pressed again and again. The flag is set
    // before the callback runs, so a press that arrives during the callback is dropped, and the
    // callback itself may call reset_actioned.
    if (slot.kind > 0)
        dialog->actioned = 1;
    // Kept last: the dialog is not read after the callback returns, so a callback may close and
    // delete it.
    return slot.callback ? slot.callback(slot.button, slot.data1, slot.data2) : WM_MESG(0);
}

// ---- virtual operations

WM_MESG DIALOG_BASE::monitor()
{
    // Set on every pass, so the dialog monitored last holds it. update compares against it to see
    // whether another dialog has taken over.
    active_dialog = this;
    WM_WINDOW_MANAGER* manager = wm();
    if (manager && shown)
        manager->set_active_dialog(window, this);
    // Keys count only for a dialog on the focal window, so that one Escape does not close dialogs
    // in other windows.
    if (manager && manager->is_object_on_focal_window(this))
    {
        KEYBOARD keyboard;
        char wanted[2] = {0, 0};
        // Escape prefers the cancel button and falls back to acknowledge, so a dialog with only an
        // acknowledge button can be closed with it too.
        if (KEYBOARD::code == KEY_ESCAPE)
        {
            keyboard.get_code();
            wanted[0] = KIND_CANCEL;
            wanted[1] = KIND_ACKNOWLEDGE;
        }
        else if (KEYBOARD::code == KEY_F1)
        {
            keyboard.get_code();
            wanted[0] = KIND_HELP;
        }
        // Zero marks an unused entry, which is why a normal button, kind 0, has no key. The pass
        // ends with the first button found, before WM_DIALOG::monitor, as its callback may have
        // closed the dialog. Without a matching button the normal pass goes on.
        for (char kind : wanted)
            if (kind != 0)
                if (WM_BUTTON* b = get_button(kind))
                    return handle_callback(b, this, nullptr);
    }
    return WM_DIALOG::monitor();
}

WM_MESG DIALOG_BASE::update(uint8_t modals)
{
    // Unlocks a pressed dialog once another has become the active one. When a callback opens a
    // message dialog, for instance, the buttons below it are ready again by the time the message
    // is closed.
    if (active_dialog != this && actioned)
        restore_saved_enabled();
    return WM_DIALOG::update(modals);
}

void DIALOG_BASE::resize(int16_t new_width, int16_t new_height, uint8_t children)
{
    // Taken before WM_DIALOG::resize, which changes width and height; afterwards both differences
    // would be 0.
    const int16_t dw = s16(new_width - width), dh = s16(new_height - height);
    WM_DIALOG::resize(new_width, new_height, children);
    const int n = button_count();
    for (int i = 0; i < n; ++i)
    {
        WM_BUTTON* b = button_infos[i].button;
        // Keeps build's layout by shifting instead of placing anew. Growing from 400 to 440 moves
        // a lone button by 20; with three or more, the first stays at the left and the others move
        // by 40. All of them follow the bottom edge.
        const int16_t bx = n == 1 ? s16(dw / 2) : (n >= 3 && i == 0) ? int16_t{0} : dw;
        b->move(s16(b->x + bx), s16(b->y + dh));
    }
    // Null until build has made the area. The lower bound of 1 matches build: a container without
    // a size would take the window's.
    if (object_area)
        object_area->resize(std::max<int16_t>(1, s16(object_area->width + dw)),
                            std::max<int16_t>(1, s16(object_area->height + dh)), children);
}

// True only when the rectangle lies wholly inside the content area, corners included. With x 100,
// left gaps of 5 and 5 and a content width of 380, x1 must be at least 110 and x2 at most 489. A
// rectangle that reaches into the border or title is not counted as obscured.
uint8_t DIALOG_BASE::is_obscuring(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    const int left = x + style_set.border_left_gap + style_set.cell_left_gap, top = y + get_title_height();
    return x1 >= left && y1 >= top && x2 <= left + content_width() - 1 && y2 <= top + content_height() - 1;
}

// ---- growing a text box

void DIALOG_BASE::expand_text_box(TEXT_BOX& box, int16_t& dx, int16_t& dy)
{
    static int16_t DIALOG_AUTO_RESIZE_X_AMOUNT_INDEX = -1, DIALOG_AUTO_RESIZE_Y_AMOUNT_INDEX = -1;
    const int amount_x = GUI_SKIN::get_constant("DIALOG_AUTO_RESIZE_X_AMOUNT", nullptr,
                                                &DIALOG_AUTO_RESIZE_X_AMOUNT_INDEX);
    const int amount_y = GUI_SKIN::get_constant("DIALOG_AUTO_RESIZE_Y_AMOUNT", nullptr,
                                                &DIALOG_AUTO_RESIZE_Y_AMOUNT_INDEX);
    // Every trial size is worked out from these starting sizes, so going up and down leaves no
    // rounding or drift behind.
    const int w0 = box.width, h0 = box.height;
    dx = dy = 0;
    // Amounts that never grow, or a text that never fits, would search
    // for ever: nothing grows without a positive amount, and the dialog
    // never grows past its window (or what a short holds).
    if (amount_x <= 0 && amount_y <= 0)
        return;
    int max_w = 32767, max_h = 32767;
    int16_t window_w = 0, window_h = 0;
    if (WM_WINDOW_MANAGER* manager = wm(); manager && manager->get_layout_size(window, window_w, window_h))
    {
        // A dialog already larger than its window keeps its own size as the limit, so it is not
        // ruled out from the start; it just cannot grow further that way.
        max_w = std::max<int>(width, window_w);
        max_h = std::max<int>(height, window_h);
    }
    // The text fits when the box reports itself valid and needs no scrolling. The answer depends
    // on the box's present size, so each trial has to resize the box first.
    auto fits = [&box] { return box.get_valid() && !box.get_scrolling(); };
    if (fits())
        return;
    // The growth is always `units` of each amount.
    int units = 0;
    // Checks a trial before it is applied: box and dialog grow by the same amount, so both must
    // stay within range. The lower bounds matter when one of the two amounts is negative and that
    // side shrinks.
    auto allowed = [&](int u) {
        const int gx = amount_x * u, gy = amount_y * u;
        return u >= 0 && w0 + gx >= 1 && h0 + gy >= 1 && width + gx <= max_w && height + gy <= max_h &&
               w0 + gx <= 32767 && h0 + gy <= 32767;
    };
    auto apply = [&](int u) {
        units = u;
        box.resize(s16(w0 + amount_x * u), s16(h0 + amount_y * u), 1);
    };
    // Grows by 64, 16, 4 and 1 units while the text does not fit, and between those goes back by
    // 32, 8 and 2 while it does. A text needing 10 units goes 64, 32, 0, 16, 8, 12, 10, 8, 9, 10.
    // With room for only 20 units and a text needing more, it stops at 20.
    int step = 64;
    for (;;)
    {
        while (!fits() && allowed(units + step))
            apply(units + step);
        if (step <= 1)
            break;
        step /= 2;
        while (fits() && allowed(units - step))
            apply(units - step);
        if (step > 1)
            step /= 2;
    }
    dx = s16(amount_x * units);
    dy = s16(amount_y * units);
    if (dx != 0 || dy != 0)
    {
        // The dialog follows only now, once, by the growth finally settled on. The box already has
        // its size, so children is 0. Centring comes after, since it depends on the new size.
        resize(s16(width + dx), s16(height + dy), 0);
        centre_x();
        centre_y();
    }
}
