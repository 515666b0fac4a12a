// The panel frame's rows of small objects (title strip, bottom strip), its
// two icon-bar columns and its centre area. Every change hides the family,
// edits its list and lays the whole family out again.
#include "tarn_libs/modules/code/gui/panel_frame.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

#include <algorithm>

namespace
{
    // Hiding leaves the objects in their list and container, so the matching show can lay the same
    // row out again. There is no null check here because both add paths refuse null objects.
    void hide_all(const std::vector<WM_SCREEN_OBJECT*>& list)
    {
        for (WM_SCREEN_OBJECT* object : list)
            object->hide(0, 0);
    }

    // Each object of a row shrinks from its natural width, never from its
    // current one, so laying out again gives the same widths.
    int32_t row_percentage(int32_t available, const std::vector<int16_t>& widths, int16_t spacing)
    {
        // Returning early also keeps size() - 1 below from wrapping round on an empty list.
        if (widths.empty())
            return 100;
        // There is one gap fewer than there are objects. Widths 100 and 60 with spacing 10 need
        // 170.
        int32_t needed = spacing * static_cast<int32_t>(widths.size() - 1);
        for (int16_t w : widths)
            needed += w;
        // A row that fits keeps its natural widths and is not stretched to fill the space. The
        // second test keeps the division below from meeting a zero or negative total.
        if (available >= needed || needed <= 0)
            return 100;
        // With 85 available and 170 needed the result is 50, so the callers resize widths 100 and
        // 60 to 50 and 30. Negative space, when gaps and fixed pieces take more than the strip
        // has, gives 0 rather than a negative width.
        return std::max(available * 100 / needed, 0);
    }

    // The list and the widths are parallel by index, so every insertion touches both at the same
    // position. Both a negative index and one at or past the end append.
    void insert_at(std::vector<WM_SCREEN_OBJECT*>& list, std::vector<int16_t>* widths, int32_t index,
                   WM_SCREEN_OBJECT* object)
    {
        // For a row, the width the object has on being added is recorded as its natural width, so
        // the caller must have sized it beforehand. Later layouts scale from this number.
        const int16_t w = object->get_width();
        if (index >= 0 && index < static_cast<int32_t>(list.size()))
        {
            list.insert(list.begin() + index, object);
            if (widths)
                widths->insert(widths->begin() + index, w);
        }
        else
        {
            list.push_back(object);
            if (widths)
                widths->push_back(w);
        }
    }

    // Compares pointers and gives the first match, or -1 when the object is not in the list.
    int32_t index_of(const std::vector<WM_SCREEN_OBJECT*>& list, WM_SCREEN_OBJECT* object)
    {
        auto it = std::find(list.begin(), list.end(), object);
        return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
    }

    // One family of small objects: whether the frame has it, the container
    // its objects are children of, its list (with the natural widths, for
    // a row) and how it is hidden and laid out.
    struct FAMILY
    {
        // Must be tested before the container is used, as the container can be null when the
        // family is absent.
        bool present;
        WM_SCREEN_OBJECT* container;
        // A reference into the frame itself, so edits made through a FAMILY change the frame's own
        // list. A FAMILY is built afresh for each call and must not outlive the frame.
        std::vector<WM_SCREEN_OBJECT*>& list;
        // Null for the icon-bar columns. resize_row_object dereferences it unchecked and so may be
        // given just the two rows.
        std::vector<int16_t>* widths;
        void (PANEL_FRAME::*hide)();
        void (PANEL_FRAME::*show)();
    };

    FAMILY upper_frame(PANEL_FRAME& f)
    {
        return {f.title_area != nullptr, f.title_area, f.upper_frame_objects, &f.upper_frame_widths,
                &PANEL_FRAME::hide_upper_frame_objects, &PANEL_FRAME::show_upper_frame_objects};
    }

    FAMILY lower_frame(PANEL_FRAME& f)
    {
        // Presence rests on the flag alone. With it set, the row code uses background,
        // bottom_first, bottom_mid and bottom_last without null checks, so all four must have been
        // built.
        return {(f.flags & PANEL_FRAME::LOWER_FRAME) != 0, f.bottom_last, f.lower_frame_objects,
                &f.lower_frame_widths, &PANEL_FRAME::hide_lower_frame_objects, &PANEL_FRAME::show_lower_frame_objects};
    }

    // The two icon-bar columns share the bar and keep no widths.
    FAMILY upper_icon_bar(PANEL_FRAME& f)
    {
        return {(f.flags & PANEL_FRAME::ICON_BAR) && f.icon_bar, f.icon_bar, f.upper_icon_bar_objects, nullptr,
                &PANEL_FRAME::hide_upper_icon_bar_objects, &PANEL_FRAME::show_upper_icon_bar_objects};
    }

    FAMILY lower_icon_bar(PANEL_FRAME& f)
    {
        return {(f.flags & PANEL_FRAME::ICON_BAR) && f.icon_bar, f.icon_bar, f.lower_icon_bar_objects, nullptr,
                &PANEL_FRAME::hide_lower_icon_bar_objects, &PANEL_FRAME::show_lower_icon_bar_objects};
    }

    // Null objects in the list are passed over; one layout after them all.
    void add_objects(PANEL_FRAME& frame, const FAMILY& family, const std::vector<WM_SCREEN_OBJECT*>& objects)
    {
        // An absent family takes nothing: the objects get no parent and stay the caller's to deal
        // with.
        if (!family.present || objects.empty())
            return;
        (frame.*family.hide)();
        // The hide has already run over the old list, so it covers the objects laid out before and
        // not the new ones. The show afterwards places old and new together.
        for (WM_SCREEN_OBJECT* object : objects)
        {
            if (!object)
                continue;
            family.container->add_object(object, 1);
            // INT32_MAX is past the end of the list, so this appends and keeps the order of the
            // given objects.
            insert_at(family.list, family.widths, INT32_MAX, object);
        }
        (frame.*family.show)();
    }

    // An index out of the list appends.
    void add_object_at(PANEL_FRAME& frame, const FAMILY& family, int32_t index, WM_SCREEN_OBJECT* object)
    {
        // Keeping null out of the list here is what lets hide, show and delete use each entry
        // unchecked.
        if (!family.present || !object)
            return;
        (frame.*family.hide)();
        family.container->add_object(object, 1);
        insert_at(family.list, family.widths, index, object);
        (frame.*family.show)();
    }

    // A row object's new size becomes its natural width.
    void resize_row_object(PANEL_FRAME& frame, const FAMILY& family, WM_SCREEN_OBJECT* object, int16_t new_width,
                           int16_t new_height)
    {
        const int32_t i = index_of(family.list, object);
        if (i < 0)
            return;
        // The width is read back after the resize, so what is stored is the width the object
        // really took, not the one asked for. The layout that follows may then shrink it again if
        // the row overflows.
        object->resize(new_width, new_height, 1);
        (*family.widths)[static_cast<size_t>(i)] = object->get_width();
        (frame.*family.show)();
    }

    // An icon-bar column, centred across the bar, stacked down from its
    // top gap or up from its bottom gap.
    void stack_icon_bar(const WM_SCRIPT& bar, const std::vector<WM_SCREEN_OBJECT*>& list, const char* prefix,
                        bool from_bottom)
    {
        static int32_t PANEL_FRAME_ICON_BAR_INDEX = -1;
        const int16_t spacing =
            GUI_SKIN::get_style_set("PANEL_FRAME_ICON_BAR", prefix, &PANEL_FRAME_ICON_BAR_INDEX)->y_spacing;
        // The offset is the distance already used up from the starting edge, gap included. Unlike
        // the rows, a column is not shrunk when it runs out of space.
        int32_t offset = from_bottom ? bar.caption.bottom_gap : bar.caption.top_gap;
        for (WM_SCREEN_OBJECT* object : list)
        {
            const int16_t w = object->get_width(), h = object->get_height();
            // From the bottom, the first object in the list is the lowest. With bar.y 100, height
            // 300, bottom gap 10, spacing 4 and objects 20 high, the first goes to y 370 and the
            // second to 346.
            const int32_t y = from_bottom ? bar.y + bar.height - h - offset : bar.y + offset;
            // Centres between the side gaps, not across the full bar: width 50, gaps 4 and 6 and
            // an object 20 wide give 4 + 20 / 2 = 14 from the bar's left edge.
            const int32_t x =
                bar.x + bar.caption.left_gap + (bar.width - bar.caption.left_gap - bar.caption.right_gap - w) / 2;
            object->move(static_cast<int16_t>(x), static_cast<int16_t>(y));
            object->request_draw(0, 0);
            offset += spacing + h;
        }
    }
}

// The title-strip row and the title text share one container; clearing the
// row must leave the title alone (and the icon columns, which share the
// icon bar, each other).
void PANEL_FRAME::delete_listed(WM_SCREEN_OBJECT* container, std::vector<WM_SCREEN_OBJECT*>& list)
{
    // The list is copied and emptied before anything is removed, so it never holds a pointer to an
    // object already deleted. The widths of a row are not touched here; the caller clears them.
    const std::vector<WM_SCREEN_OBJECT*> doomed = list;
    list.clear();
    for (WM_SCREEN_OBJECT* object : doomed)
    {
        // Objects owned elsewhere are only detached from the container and stay alive for their
        // owner. The rest are deleted as they are removed.
        if (object->owned_elsewhere)
            container->remove_object(object, 0, 0);
        else
            container->remove_object(object, 1, 0);
    }
}

// ---- the upper frame

void PANEL_FRAME::add_upper_frame_object(WM_SCREEN_OBJECT* object)
{
    add_upper_frame_object(INT32_MAX, object);
}

void PANEL_FRAME::add_upper_frame_objects(const std::vector<WM_SCREEN_OBJECT*>& objects)
{
    add_objects(*this, upper_frame(*this), objects);
}

void PANEL_FRAME::add_upper_frame_object(int32_t index, WM_SCREEN_OBJECT* object)
{
    add_object_at(*this, upper_frame(*this), index, object);
}

// The index counts from the right end of the strip, because the row is laid out from there.
int32_t PANEL_FRAME::find_upper_frame_object(WM_SCREEN_OBJECT* object) const
{
    return index_of(upper_frame_objects, object);
}

void PANEL_FRAME::resize_upper_frame_object(WM_SCREEN_OBJECT* object, int16_t new_width, int16_t new_height)
{
    resize_row_object(*this, upper_frame(*this), object, new_width, new_height);
}

void PANEL_FRAME::show_upper_frame_objects()
{
    if (!title_area)
        return;
    static int32_t PANEL_FRAME_TITLE_INDEX = -1;
    const int16_t spacing = GUI_SKIN::get_style_set("PANEL_FRAME_TITLE", prefix_or_null(), &PANEL_FRAME_TITLE_INDEX)
                                ->x_spacing;
    WM_SCRIPT& area = *title_area;
    const int32_t percentage =
        row_percentage(area.width - area.caption.left_gap - area.caption.right_gap, upper_frame_widths, spacing);
    // The row grows leftwards from the right edge, so index 0 is the rightmost object. With area.x
    // 0, width 400, right gap 10, spacing 5 and widths 50 and 30, the objects land at x 340 and
    // 305.
    int32_t offset = area.caption.right_gap;
    for (size_t i = 0; i < upper_frame_objects.size(); ++i)
    {
        WM_SCREEN_OBJECT* object = upper_frame_objects[i];
        // Scales the recorded width, rounding down: 51 at 50 percent becomes 25. The height is
        // left as it is.
        object->resize(static_cast<int16_t>(upper_frame_widths[i] * percentage / 100), object->get_height(), 1);
        // Read after the resize, so the position and the next offset follow the size the object
        // actually has.
        const int16_t w = object->get_width(), h = object->get_height();
        object->move(static_cast<int16_t>(area.x + area.width - offset - w),
                     static_cast<int16_t>(area.y + area.caption.top_gap +
                                          (area.height - area.caption.top_gap - area.caption.bottom_gap - h) / 2));
        object->request_draw(0, 0);
        offset += spacing + w;
    }
}

void PANEL_FRAME::hide_upper_frame_objects()
{
    hide_all(upper_frame_objects);
}

void PANEL_FRAME::clear_upper_frame_objects()
{
    if (!title_area)
        return;
    delete_listed(title_area, upper_frame_objects);
    // Must go together with the list. Leftover widths would be counted in the next percentage and
    // paired with the wrong objects.
    upper_frame_widths.clear();
}

// ---- the lower frame

void PANEL_FRAME::add_lower_frame_object(WM_SCREEN_OBJECT* object)
{
    add_lower_frame_object(INT32_MAX, object);
}

void PANEL_FRAME::add_lower_frame_objects(const std::vector<WM_SCREEN_OBJECT*>& objects)
{
    add_objects(*this, lower_frame(*this), objects);
}

void PANEL_FRAME::add_lower_frame_object(int32_t index, WM_SCREEN_OBJECT* object)
{
    add_object_at(*this, lower_frame(*this), index, object);
}

// Here the index counts from the left, the opposite of the upper row.
int32_t PANEL_FRAME::find_lower_frame_object(WM_SCREEN_OBJECT* object) const
{
    return index_of(lower_frame_objects, object);
}

void PANEL_FRAME::resize_lower_frame_object(WM_SCREEN_OBJECT* object, int16_t new_width, int16_t new_height)
{
    resize_row_object(*this, lower_frame(*this), object, new_width, new_height);
}

void PANEL_FRAME::show_lower_frame_objects()
{
    if (!(flags & LOWER_FRAME))
        return;
    static int32_t PANEL_FRAME_BOTTOM_LAST_HOLDER_INDEX = -1;
    const int16_t spacing =
        GUI_SKIN::get_style_set("PANEL_FRAME_BOTTOM_LAST_HOLDER", prefix_or_null(), &PANEL_FRAME_BOTTOM_LAST_HOLDER_INDEX)
            ->x_spacing;
    WM_SCRIPT& bg = *background;
    WM_SCRIPT& last = *bottom_last;
    // bottom_mid is not deducted, since it is the piece that gives way as the row grows. A
    // background 500 wide with gaps of 10, a first piece of 80 and gaps of 5 inside bottom_last
    // leave 500 - 20 - 80 - 10 = 390.
    const int32_t available = bg.width - bg.caption.left_gap - bg.caption.right_gap - bottom_first->width -
                              last.caption.left_gap - last.caption.right_gap;
    const int32_t percentage = row_percentage(available, lower_frame_widths, spacing);
    int32_t x_in = last.caption.left_gap;
    // With an empty list the loop does not run, so the strip's pieces keep the sizes they had.
    for (size_t i = 0; i < lower_frame_objects.size(); ++i)
    {
        WM_SCREEN_OBJECT* object = lower_frame_objects[i];
        object->resize(static_cast<int16_t>(lower_frame_widths[i] * percentage / 100), object->get_height(), 1);
        const int16_t w = object->get_width(), h = object->get_height();
        // bottom_last widens leftwards around the row, its right edge fixed.
        last.resize(static_cast<int16_t>(x_in + w + last.caption.right_gap), last.height, 0);
        // The resize comes first because the new x is worked out from the new width. Objects
        // placed in earlier passes are not placed again, so they depend on this move taking the
        // children of bottom_last along.
        last.move(static_cast<int16_t>(bg.x + bg.width - bg.caption.right_gap - last.width),
                  static_cast<int16_t>(bg.y + bg.height - bg.caption.bottom_gap - last.height));
        // Takes what bottom_first and bottom_last leave, so it must follow the resize of
        // bottom_last. Continuing the numbers above, with spacing 4 and objects 40 and 30 wide,
        // bottom_last grows to 50 and then 84, and this piece ends at 480 - 80 - 84 = 316.
        bottom_mid->resize(static_cast<int16_t>(bg.width - bg.caption.left_gap - bg.caption.right_gap -
                                                bottom_first->width - last.width),
                           bottom_mid->height, 1);
        bottom_mid->move(static_cast<int16_t>(bg.x + bg.caption.left_gap + bottom_first->width),
                         static_cast<int16_t>(bg.y + bg.height - bg.caption.bottom_gap - bottom_mid->height));
        // Uses last.x after the move above; the earlier value would put the object too far right.
        object->move(static_cast<int16_t>(last.x + x_in),
                     static_cast<int16_t>(last.y + last.caption.top_gap +
                                          (last.height - last.caption.top_gap - last.caption.bottom_gap - h) / 2));
        object->request_draw(0, 0);
        x_in += spacing + w;
    }
}

void PANEL_FRAME::hide_lower_frame_objects()
{
    hide_all(lower_frame_objects);
}

void PANEL_FRAME::clear_lower_frame_objects()
{
    if (!(flags & LOWER_FRAME))
        return;
    delete_listed(bottom_last, lower_frame_objects);
    lower_frame_widths.clear();
}

// ---- the icon bars

void PANEL_FRAME::add_upper_icon_bar_object(WM_SCREEN_OBJECT* object)
{
    add_upper_icon_bar_object(INT32_MAX, object);
}

void PANEL_FRAME::add_upper_icon_bar_objects(const std::vector<WM_SCREEN_OBJECT*>& objects)
{
    add_objects(*this, upper_icon_bar(*this), objects);
}

void PANEL_FRAME::add_upper_icon_bar_object(int32_t index, WM_SCREEN_OBJECT* object)
{
    add_object_at(*this, upper_icon_bar(*this), index, object);
}

void PANEL_FRAME::show_upper_icon_bar_objects()
{
    // False stacks downwards, so index 0 is the topmost icon.
    if (icon_bar)
        stack_icon_bar(*icon_bar, upper_icon_bar_objects, prefix_or_null(), false);
}

void PANEL_FRAME::hide_upper_icon_bar_objects()
{
    hide_all(upper_icon_bar_objects);
}

void PANEL_FRAME::clear_upper_icon_bar_objects()
{
    if (!(flags & ICON_BAR) || !icon_bar)
        return;
    // No new layout is needed: the other column is stacked from the opposite end and does not
    // depend on this one.
    delete_listed(icon_bar, upper_icon_bar_objects);
}

void PANEL_FRAME::add_lower_icon_bar_object(WM_SCREEN_OBJECT* object)
{
    add_lower_icon_bar_object(INT32_MAX, object);
}

void PANEL_FRAME::add_lower_icon_bar_objects(const std::vector<WM_SCREEN_OBJECT*>& objects)
{
    add_objects(*this, lower_icon_bar(*this), objects);
}

void PANEL_FRAME::add_lower_icon_bar_object(int32_t index, WM_SCREEN_OBJECT* object)
{
    add_object_at(*this, lower_icon_bar(*this), index, object);
}

void PANEL_FRAME::show_lower_icon_bar_objects()
{
    // True stacks upwards, so index 0 sits at the bottom and later objects go above it.
    if (icon_bar)
        stack_icon_bar(*icon_bar, lower_icon_bar_objects, prefix_or_null(), true);
}

void PANEL_FRAME::hide_lower_icon_bar_objects()
{
    hide_all(lower_icon_bar_objects);
}

void PANEL_FRAME::clear_lower_icon_bar_objects()
{
    if (!(flags & ICON_BAR) || !icon_bar)
        return;
    delete_listed(icon_bar, lower_icon_bar_objects);
}

// ---- the centre area

void PANEL_FRAME::add_object(WM_SCREEN_OBJECT* object, uint8_t relative)
{
    // Whatever is added to the frame becomes a child of the holder, which must exist by then. A
    // piece of the frame itself added through this override would land among the owner's content.
    centre_holder->add_object(object, relative);
}

void PANEL_FRAME::remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative)
{
    // Reaches the centre content only. Row and icon-bar objects have other containers, and their
    // lists are not updated here.
    centre_holder->remove_object(object, delete_it, relative);
}

void PANEL_FRAME::clear_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children)
{
    // The qualified name calls the base class version directly, bypassing any override in the
    // holder. Tabs, rows and icon bars are left alone, as they are not in the holder.
    centre_holder->WM_SCREEN_OBJECT::clear_objects(all_modals, ignored, delete_children);
}

// These four read the holder that add_object fills, so an owner can fit its content to the area it
// will be placed in.
int16_t PANEL_FRAME::get_internal_x() { return centre_holder->get_x(); }
int16_t PANEL_FRAME::get_internal_y() { return centre_holder->get_y(); }
int16_t PANEL_FRAME::get_internal_width() { return centre_holder->get_width(); }
int16_t PANEL_FRAME::get_internal_height() { return centre_holder->get_height(); }
