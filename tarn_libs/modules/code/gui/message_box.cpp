// The message box: its size, the wrapped message grown until it shows, and
// the check box or the please-wait animation beneath it.
#include "tarn_libs/modules/code/gui/message_box.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <new>

// Builds a centred dialog around a wrapped message, with a check box or a looping animation
// beneath the text when the flags ask for one. The constructors differ only in the button
// arguments they hand to DIALOG_BASE; each then calls setup, which takes its sizes from the skin,
// resizes the dialog and stacks the content from the top down. The static frame number links
// successive boxes: the destructor stores the running animation's frame in it, and the next setup
// with an animation starts from there. It begins at 1, so the first animation starts at its first
// frame.
int16_t MESSAGE_BOX::please_wait_animation_frame_ltv = 1;

namespace
{
    // Layout sums are done in int and narrowed here to the 16-bit coordinates the controls take.
    // Nothing is clamped, so callers must keep the value within -32768 to 32767.
    int16_t s16(int64_t value) { return static_cast<int16_t>(value); }

    template <typename T>
    T* made(T* object)
    {
        // The callers allocate with std::nothrow, so a failed allocation arrives here as null. A
        // plain new would throw instead and this message would not be reached.
        if (object == nullptr)
        {
            display_message("Error", "MESSAGE_BOX::setup() - unable to allocate a control", 0);
            exit_app("Application was unable to continue");
        }
        return object;
    }
}

// No button arguments, so this form suits a notice that the program closes itself. The four -1
// values stand in for a rectangle, since setup gives the real size and position afterwards.
MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, window_index)
{
    setup(message, box_flags);
}

MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, char kind1, DIALOG_CALLBACK callback, char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, kind1, callback, window_index)
{
    setup(message, box_flags);
}

MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, void* d13, void* d14, char kind1, DIALOG_CALLBACK callback,
                         char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, d13, d14, kind1, callback, window_index)
{
    setup(message, box_flags);
}

// Two buttons share the one callback. The nullptr after it fills the base constructor's next
// parameter, which this signature does not offer to callers.
MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, char kind1, const char* text2, void* d21, void* d22, char kind2,
                         DIALOG_CALLBACK callback, char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, kind1, text2, d21, d22, kind2, callback,
                  nullptr, window_index)
{
    setup(message, box_flags);
}

MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, void* d13, void* d14, char kind1, const char* text2, void* d21,
                         void* d22, void* d23, void* d24, char kind2, DIALOG_CALLBACK callback, char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, d13, d14, kind1, text2, d21, d22, d23, d24,
                  kind2, callback, nullptr, window_index)
{
    setup(message, box_flags);
}

// With three buttons, two nullptr arguments follow the shared callback, one more than in the form
// with two buttons.
MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, char kind1, const char* text2, void* d21, void* d22, char kind2,
                         const char* text3, void* d31, void* d32, char kind3, DIALOG_CALLBACK callback,
                         char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, kind1, text2, d21, d22, kind2, text3, d31,
                  d32, kind3, callback, nullptr, nullptr, window_index)
{
    setup(message, box_flags);
}

MESSAGE_BOX::MESSAGE_BOX(const char* title_text, const char* message, char box_flags, char type, const char* text1,
                         void* d11, void* d12, void* d13, void* d14, char kind1, const char* text2, void* d21,
                         void* d22, void* d23, void* d24, char kind2, const char* text3, void* d31, void* d32,
                         void* d33, void* d34, char kind3, DIALOG_CALLBACK callback, char window_index)
    : DIALOG_BASE(-1, -1, -1, -1, title_text, 0, type, text1, d11, d12, d13, d14, kind1, text2, d21, d22, d23, d24,
                  kind2, text3, d31, d32, d33, d34, kind3, callback, nullptr, nullptr, window_index)
{
    setup(message, box_flags);
}

// The derived destructor runs before the base one, so the animation child can still be read here.
// A box without an animation leaves the stored frame alone, so the sequence carries on across such
// a box.
MESSAGE_BOX::~MESSAGE_BOX()
{
    if (please_wait_animation != nullptr)
        please_wait_animation_frame_ltv = please_wait_animation->sprite.frame;
}

void MESSAGE_BOX::setup(const char* message, char box_flags)
{
    // These statics are passed by address and start at -1, so whatever the skin lookup stores in
    // them lasts for later boxes. Each name needs its own variable.
    static int16_t MESSAGE_BOX_WIDTH_INDEX = -1, MESSAGE_BOX_HEIGHT_INDEX = -1,
                   DIALOG_DEFAULT_CONTROL_WIDTH_INDEX = -1, DIALOG_DEFAULT_CONTROL_HEIGHT_INDEX = -1,
                   MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT_INDEX = -1,
                   MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_RATE_INDEX = -1;
    static int32_t DIALOG_BACKGROUND_INDEX = -1, DIALOG_CHECK_BOX_INDEX = -1, PLEASE_WAIT_ANIMATION_INDEX = -1;
    const int16_t box_w = GUI_SKIN::get_constant("MESSAGE_BOX_WIDTH", nullptr, &MESSAGE_BOX_WIDTH_INDEX);
    const int16_t box_h = GUI_SKIN::get_constant("MESSAGE_BOX_HEIGHT", nullptr, &MESSAGE_BOX_HEIGHT_INDEX);
    const int16_t control_w =
        GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_WIDTH", nullptr, &DIALOG_DEFAULT_CONTROL_WIDTH_INDEX);
    const int16_t control_h =
        GUI_SKIN::get_constant("DIALOG_DEFAULT_CONTROL_HEIGHT", nullptr, &DIALOG_DEFAULT_CONTROL_HEIGHT_INDEX);
    // A skin without the count would divide by 0 below and give the
    // animation no frame at all: one frame, the whole image.
    const int16_t frame_count = std::max<int16_t>(
        1, GUI_SKIN::get_constant("MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT", nullptr,
                                  &MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_COUNT_INDEX));
    const int16_t frame_rate = GUI_SKIN::get_constant("MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_RATE", nullptr,
                                                      &MESSAGE_BOX_PLEASE_WAIT_ANIMATION_FRAME_RATE_INDEX);
    const int16_t t = GUI_SKIN::get_style_set("DIALOG_BACKGROUND", nullptr, &DIALOG_BACKGROUND_INDEX)->y_spacing;
    WM_STYLE_SET& check_style = *GUI_SKIN::get_style_set("DIALOG_CHECK_BOX", nullptr, &DIALOG_CHECK_BOX_INDEX);
    IMAGE& strip = *GUI_SKIN::get_image("PLEASE_WAIT_ANIMATION", nullptr, &PLEASE_WAIT_ANIMATION_INDEX);

    // The size comes first because centring depends on it, and because the content area's width
    // and height are read just below.
    DIALOG_BASE::resize(box_w, box_h, 0);
    centre_x();
    centre_y();
    flags = static_cast<uint8_t>(box_flags);
    do_not_show_check_box = nullptr;
    please_wait_animation = nullptr;

    const bool with_check = flags & FLAG_DO_NOT_SHOW;
    const bool with_wait = !with_check && (flags & FLAG_PLEASE_WAIT);
    const int16_t cw = object_area->width, ch = object_area->height;
    // With a control beneath, the message gives up the control's height and six spacings. For a
    // content height of 200, a spacing of 5 and a control 20 high, text_h is 200 - 30 - 20 = 150.
    // Without a control, the text takes the whole height.
    int16_t text_h = ch;
    if (with_check)
        text_h = s16(ch - 6 * t - control_h);
    else if (with_wait)
        text_h = s16(ch - 6 * t - std::max<int16_t>(0, strip.height));
    // The corners are inclusive, hence the -1. The floor of 1 keeps the bottom edge at 0 or more
    // when the control and spacings leave no room: a text_h of -10 gives a bottom edge of 0.
    message_text_box = made(new (std::nothrow)
                                TEXT_BOX(0, 0, s16(cw - 1), s16(std::max<int16_t>(1, text_h) - 1), message, -1,
                                         nullptr, TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_AUTO_SIZE,
                                         "DIALOG_MESSAGE", nullptr, nullptr, nullptr, window));
    int16_t dx = 0, dy = 0;
    // This may change the message's height, so it has to run before the position of the control
    // beneath is worked out from that height.
    expand_text_box(*message_text_box, dx, dy);
    add_object(message_text_box, 1);

    // Two of the six reserved spacings go above the control and the rest stay below it. With a
    // message 150 high and a spacing of 5, the control starts at 160; if it is 20 high it ends at
    // 180 of 200, leaving 20.
    const int16_t below = s16(message_text_box->height + 2 * t);
    if (with_check)
    {
        do_not_show_check_box = made(new (std::nothrow) WM_CHECK_BOX(0, 0, check_style, "Do Not Show This Again",
                                                                     nullptr, nullptr, nullptr, window));
        do_not_show_check_box->resize(control_w, control_h, 1);
        // Centring uses the check box's own width, so the resize must come first. The area's width
        // is read again instead of using cw, which was taken before the text was expanded.
        do_not_show_check_box->move(s16((object_area->width - do_not_show_check_box->width) / 2), below);
        add_object(do_not_show_check_box, 1);
    }
    else if (with_wait)
    {
        // The strip holds its frames side by side: 640 pixels with 8 frames gives 80 each.
        // Centring uses this one-frame width, not the strip's.
        const int16_t frame_w = s16(strip.width / frame_count);
        please_wait_animation = made(new (std::nothrow) WM_ANIMATION(
            s16((object_area->width - frame_w) / 2), below, &strip, frame_count, frame_rate, 1, nullptr, nullptr,
            nullptr, ANIMATION_CALLBACK_ON_BOTH, window));
        please_wait_animation->playing = 1;
        // With both stops off, the animation keeps looping for as long as the box is open.
        please_wait_animation->stop_at_first_frame = 0;
        please_wait_animation->stop_at_last_frame = 0;
        add_object(please_wait_animation, 1);
        if (please_wait_animation_frame_ltv != -1)
        {
            SPRITE& sprite = please_wait_animation->sprite;
            // Passing the sprite's present x and y changes only its frame. This comes after
            // add_object, so the position read here is the one the sprite has as a child.
            sprite.move(sprite.x, sprite.y, please_wait_animation_frame_ltv);
            if (please_wait_animation->shown)
                please_wait_animation->request_draw(0, 0);
        }
    }
}

// The state lives in the check box, a child of this dialog, so it must be read before the box is
// destroyed.
uint8_t MESSAGE_BOX::get_do_not_show_this_again() const
{
    return do_not_show_check_box ? do_not_show_check_box->checked : 0;
}
