// The error page: message, support link and "Ok".
#include "launcher/code/error_page.h"

#include "launcher/code/launcher.h"

#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/colour.h"

#include "host/log_file.h"
#include "host/unicode.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Colour tags carry the ARGB word as an unsigned decimal; going through
    // uint32_t keeps it from being sign-extended on 64-bit.
    unsigned long tag_value(COLOUR colour)
    {
        return static_cast<unsigned long>(static_cast<uint32_t>(colour.argb));
    }

    int16_t s16(int value)
    {
        return static_cast<int16_t>(value);
    }

    // The cause's letters two points smaller than the message's.
    constexpr int16_t CAUSE_SIZE_DELTA = -2;
}

ERROR_PAGE::ERROR_PAGE(WM_PAGE_MANAGER& manager, int32_t code, const std::string& cause)
    : error_code(code), cause(cause)
{
    setup(-1, manager, 0, 1, 0);
}

const char* ERROR_PAGE::code_text(int32_t code)
{
    return code == AUTOPATCH_ERROR_NONE ? "Unable to install due to an unknown error."
                                        : AUTOPATCH_SYSTEM::get_error_str(code);
}

void ERROR_PAGE::compose_message(int32_t code, char* text, size_t capacity)
{
    const unsigned long red = tag_value(COLOUR_RED), black = tag_value(COLOUR_BLACK);
    const char* link = AUTOPATCH_SYSTEM::get_error_url(code);
    if (code == AUTOPATCH_ERROR_NONE)
        std::snprintf(text, capacity,
                      "%s Please check that your internet connection is "
                      "working.\n\nFor technical support please visit our "
                      "<:colour#%lu><support site:url#%s><:colour#%lu>.",
                      code_text(code), red, link, black);
    else if (code == AUTOPATCH_ERROR_CONNECT)
        std::snprintf(text, capacity,
                      "%s\nPlease check your internet connection. \n\nFor assistance in diagnosing connection "
                      "problems please visit our <:colour#%lu><support site:url#%s><:colour#%lu>.",
                      code_text(code), red, link, black);
    else
        std::snprintf(text, capacity,
                      "%s \n\nFor more information on this problem please visit our "
                      "<:colour#%lu><support site:url#%s><:colour#%lu>.",
                      code_text(code), red, link, black);
}

std::string ERROR_PAGE::compose_cause(const std::string& cause)
{
    if (cause.empty())
        return cause;
    const char last = cause.back();
    return host::mark_control_characters("Cause: " + cause + (last == '.' || last == '?' || last == '!' ? "" : "."));
}

std::string ERROR_PAGE::page_cause(const std::string& cause)
{
    // The box draws each byte as the font's ISO 8859-1 letter: UTF-8 as it
    // stands showed "ü" as "Ã¼", and letters beyond the set as boxes.
    std::string text = host::utf8_to_latin1(compose_cause(cause));
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

void ERROR_PAGE::create(WM_PAGE_MANAGER&)
{
    static int16_t DIALOG_DEFAULT_CONTROL_HEIGHT_INDEX = -1;
    static int32_t DIALOG_BACKGROUND_INDEX = -1;
    static int32_t DIALOG_BUTTON_ACKNOWLEDGE_INDEX = -1;
    const int16_t h =
        GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_HEIGHT", nullptr, &DIALOG_DEFAULT_CONTROL_HEIGHT_INDEX);
    WM_STYLE_SET& background = *GUI_SKIN::get_style_set("DIALOG_BACKGROUND", nullptr, &DIALOG_BACKGROUND_INDEX);
    WM_STYLE_SET& acknowledge =
        *GUI_SKIN::get_style_set("DIALOG_BUTTON_ACKNOWLEDGE", nullptr, &DIALOG_BUTTON_ACKNOWLEDGE_INDEX);
    if (LAUNCHER* launcher = LAUNCHER::instance.load())
        launcher->setup_background();
    // A download that failed leaves its count and rate in the title of the
    // same window.
    LAUNCHER::set_main_window_title(LAUNCHER::INSTANCE_TITLE);

    char message[2048];
    compose_message(error_code, message, sizeof message);

    const int16_t width = get_width(), height = get_height();
    const int16_t left = background.get_object_left_gap(), top = background.get_object_top_gap();
    const int16_t right = s16(width - background.get_object_right_gap() - 1), bottom = s16(height - 2 * h - 1);
    // With a cause the message's box takes the height of its text, and
    // the cause's box the rest above "Ok", half a line below it.
    const std::string shown_cause = page_cause(cause);
    message_box = new TEXT_BOX(left, top, right, shown_cause.empty() ? bottom : int16_t{-1}, message, 0, nullptr,
                               TEXT_BOX::FLAG_MULTI_LINE, "DIALOG_MESSAGE", nullptr, nullptr, nullptr, 0);
    add_object(message_box, 0);

    ok_button = new WM_BUTTON(0, 0, -1, -1, acknowledge, "Ok", nullptr, WM_PAGE_BASE::handle_callback, this, nullptr,
                              2, 0, 1, 0);
    ok_button->move(s16((width - ok_button->width) / 2), s16(height - h - ok_button->height / 2));

    if (!shown_cause.empty())
    {
        // Read as it stands, never as mark-up: a path or a server's name
        // holding a '<' could become a tag, a link among them. Its size is
        // the box's own, smaller than the message's, so that a cause that
        // names two paths fits.
        const int16_t below = s16(message_box->y + message_box->height + h / 4);
        cause_box = new TEXT_BOX(left, below, right, std::max(s16(ok_button->y - 2), below), shown_cause.c_str(), 0,
                                 nullptr, TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_MARKUP, "DIALOG_MESSAGE",
                                 nullptr, nullptr, nullptr, 0);
        cause_box->set_font_size_deltas(CAUSE_SIZE_DELTA, CAUSE_SIZE_DELTA);
        add_object(cause_box, 0);
    }

    // The page's one control: it takes the keyboard focus, and Return
    // presses it.
    ok_button->allowed_focus = 1;
    add_object(ok_button, 0);
    // The support link before it in the page takes the focus too (Tab
    // reaches it); the page opens with "Ok" focused, so that Return ends
    // it as before.
    ok_button->take_focus(0);
}

WM_MESG ERROR_PAGE::handle(WM_SCREEN_OBJECT*, void*, void*)
{
    return WM_MESG_CLOSE_WINDOW;
}
