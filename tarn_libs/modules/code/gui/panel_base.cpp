// The skinned panel: background label, internal and upper areas.
#include "tarn_libs/modules/code/gui/panel_base.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

// Draws a skinned rectangle through a background label and hangs two containers on it, one inside
// the label's border gaps and one in the strip of its top gap. The constructor picks the style
// from the flags, fixes the rectangle, then adds the label to the panel and both containers to the
// label. Afterwards the add, remove and clear calls go straight to one container, so the label
// itself stays out of callers' reach. BLANK is tested first and so wins over EXTENDED.
const char* PANEL_BASE::background_style_name(uint8_t panel_flags)
{
    if (panel_flags & BLANK)
        return "BLANK";
    if (panel_flags & EXTENDED)
        return "PANEL_BACKGROUND_EXTENDED";
    return "PANEL_BACKGROUND";
}

// The button base needs a style set before the body runs, so the name comes from a static
// function. No index variable is passed there, because the name differs from call to call and one
// index can serve only one name.
PANEL_BASE::PANEL_BASE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char panel_flags, HANDLE_CALLBACK callback,
                       void* data1, void* data2, char window)
    : WM_BUTTON(x1, y1, x2, y2,
                *GUI_SKIN::get_style_set(background_style_name(static_cast<uint8_t>(panel_flags)), nullptr, nullptr),
                nullptr, nullptr, callback, data1, data2, EVENT_PRESS | EVENT_RELEASE, window, 0, 0)
{
    static int32_t PANEL_BACKGROUND_EXTENDED_INDEX = -1;
    static int32_t PANEL_BACKGROUND_INDEX = -1;
    static int32_t BLANK_INDEX = -1;
    WM_STYLE_SET* extended = GUI_SKIN::get_style_set("PANEL_BACKGROUND_EXTENDED", nullptr,
                                                     &PANEL_BACKGROUND_EXTENDED_INDEX);
    WM_STYLE_SET* plain = GUI_SKIN::get_style_set("PANEL_BACKGROUND", nullptr, &PANEL_BACKGROUND_INDEX);
    WM_STYLE_SET* blank = GUI_SKIN::get_style_set("BLANK", nullptr, &BLANK_INDEX);

    flags = static_cast<uint8_t>(panel_flags);
    // This repeats the order of background_style_name, and the two must agree. Flags of 3 give the
    // blank style in both.
    WM_STYLE_SET* background = (flags & BLANK) ? blank : (flags & EXTENDED) ? extended : plain;

    // The button base may have sized itself to its (empty) text; a panel is
    // exactly its rectangle.
    x = x1;
    y = y1;
    // Both ends belong to the rectangle: 10 to 109 is 100 pixels.
    width = static_cast<int16_t>(x2 - x1 + 1);
    height = static_cast<int16_t>(y2 - y1 + 1);

    auto* label = new WM_SCRIPT(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1), *background,
                                "", window);
    // The base version is named on purpose. This class's own add_object forwards to internal_area,
    // which is still null here.
    WM_SCREEN_OBJECT::add_object(label, 1);

    // A label 100 wide with gaps of 5 on each side leaves 90 for both areas.
    const int16_t inner_width =
        static_cast<int16_t>(label->get_width() - label->caption.left_gap - label->caption.right_gap);
    const int16_t inner_height =
        static_cast<int16_t>(label->get_height() - label->caption.top_gap - label->caption.bottom_gap);

    auto* internal = new WM_MANAGER(window);
    internal->resize(inner_width, inner_height, 0);
    // The position is relative to the label, which is the parent.
    internal->move(label->caption.left_gap, label->caption.top_gap);
    label->add_object(internal, 1);
    internal_area = internal;

    auto* upper = new WM_MANAGER(window);
    // The strip is as high as the top gap and starts at 0, so it ends where the internal area
    // begins. A style with no top gap gives it no height.
    upper->resize(inner_width, label->caption.top_gap, 0);
    upper->move(label->caption.left_gap, 0);
    label->add_object(upper, 1);
    upper_area = upper;
}

PANEL_BASE::~PANEL_BASE() = default;

WM_MESG PANEL_BASE::monitor()
{
    return WM_BUTTON::monitor();
}

void PANEL_BASE::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    add_internal_object(object, relative);
}

// Only content of the internal area can be taken out this way; objects in the upper area need
// remove_upper_area_object.
void PANEL_BASE::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    remove_internal_object(object, delete_it, relative);
}

void PANEL_BASE::add_internal_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    internal_area->add_object(object, relative);
}
void PANEL_BASE::remove_internal_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    internal_area->remove_object(object, delete_it, relative);
}
// This empties the container but keeps the container itself, so new content can be added straight
// away.
void PANEL_BASE::clear_internal_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children)
{
    internal_area->clear_objects(all_modals, ignored, delete_children);
}
int16_t PANEL_BASE::get_internal_x() { return internal_area->get_x(); }
int16_t PANEL_BASE::get_internal_y() { return internal_area->get_y(); }
int16_t PANEL_BASE::get_internal_width() { return internal_area->get_width(); }
int16_t PANEL_BASE::get_internal_height() { return internal_area->get_height(); }

void PANEL_BASE::add_upper_area_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    upper_area->add_object(object, relative);
}
void PANEL_BASE::remove_upper_area_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    upper_area->remove_object(object, delete_it, relative);
}
void PANEL_BASE::clear_upper_area_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children)
{
    upper_area->clear_objects(all_modals, ignored, delete_children);
}
int16_t PANEL_BASE::get_upper_area_x() { return upper_area->get_x(); }
int16_t PANEL_BASE::get_upper_area_y() { return upper_area->get_y(); }
int16_t PANEL_BASE::get_upper_area_width() { return upper_area->get_width(); }
int16_t PANEL_BASE::get_upper_area_height() { return upper_area->get_height(); }
