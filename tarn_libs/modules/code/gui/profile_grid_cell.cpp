// The cells of a profile grid: titles, and label-and-value cell grids,
// whose looks come from the 64-bit style-flag word.
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/profile_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"

namespace
{
    // Sums of int16_t values are worked out in int, so results going back into a size or gap are
    // narrowed here. It is a plain cast and does not clamp.
    int16_t s16(int32_t v) { return static_cast<int16_t>(v); }

    struct FLAG_NAME
    {
        // This must stay 64 bits wide: PROFILE_STYLE_ENTRY_LEFT_ALIGNED is 0x100000000 and would
        // become 0 in a 32-bit word.
        uint64_t bit;
        const char* name;
    };

    // In table order: the first set bit of a group wins.
    constexpr FLAG_NAME LABELS[] = {
        {PROFILE_STYLE_LABEL_CENTRED, "PROFILE_LABEL_CENTRED"},
        {PROFILE_STYLE_LABEL_WITH_ICON, "PROFILE_LABEL_WITH_ICON"},
        {PROFILE_STYLE_LABEL_GREYED_OUT, "PROFILE_LABEL_GREYED_OUT"},
        {PROFILE_STYLE_LABEL_GREYED_OUT_CENTRED, "PROFILE_LABEL_GREYED_OUT_CENTRED"},
        {PROFILE_STYLE_LABEL_GREYED_OUT_WITH_ICON, "PROFILE_LABEL_GREYED_OUT_WITH_ICON"},
        {PROFILE_STYLE_LABEL_ITALIC, "PROFILE_LABEL_ITALIC"},
        {PROFILE_STYLE_LABEL_ITALIC_WITH_ICON, "PROFILE_LABEL_ITALIC_WITH_ICON"},
        {PROFILE_STYLE_LABEL_BOLD, "PROFILE_LABEL_BOLD"},
        {PROFILE_STYLE_LABEL_BOLD_WITH_ICON, "PROFILE_LABEL_BOLD_WITH_ICON"},
    };
    // A combined look has a bit of its own and is not made by joining two others.
    // PROFILE_STYLE_ENTRY_POSITIVE_CASH with PROFILE_STYLE_ENTRY_BOLD gives the plain cash style,
    // because its row comes first.
    constexpr FLAG_NAME VALUES[] = {
        {PROFILE_STYLE_ENTRY_ATTRIBUTE_VERY_GOOD, "PROFILE_ENTRY_ATTRIBUTE_VERY_GOOD"},
        {PROFILE_STYLE_ENTRY_ATTRIBUTE_GOOD, "PROFILE_ENTRY_ATTRIBUTE_GOOD"},
        {PROFILE_STYLE_ENTRY_ATTRIBUTE_OK, "PROFILE_ENTRY_ATTRIBUTE_OK"},
        {PROFILE_STYLE_ENTRY_ATTRIBUTE_WEAK, "PROFILE_ENTRY_ATTRIBUTE_WEAK"},
        {PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_VERY_GOOD, "PROFILE_ENTRY_BOLD_ATTRIBUTE_VERY_GOOD"},
        {PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_GOOD, "PROFILE_ENTRY_BOLD_ATTRIBUTE_GOOD"},
        {PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_OK, "PROFILE_ENTRY_BOLD_ATTRIBUTE_OK"},
        {PROFILE_STYLE_ENTRY_BOLD_ATTRIBUTE_WEAK, "PROFILE_ENTRY_BOLD_ATTRIBUTE_WEAK"},
        {PROFILE_STYLE_ENTRY_POSITIVE_CASH, "PROFILE_ENTRY_POSITIVE_CASH"},
        {PROFILE_STYLE_ENTRY_NEGATIVE_CASH, "PROFILE_ENTRY_NEGATIVE_CASH"},
        {PROFILE_STYLE_ENTRY_POSITIVE_CASH_CENTRED, "PROFILE_ENTRY_POSITIVE_CASH_CENTRED"},
        {PROFILE_STYLE_ENTRY_NEGATIVE_CASH_CENTRED, "PROFILE_ENTRY_NEGATIVE_CASH_CENTRED"},
        {PROFILE_STYLE_ENTRY_POSITIVE_CASH_LEFT_ALIGNED, "PROFILE_ENTRY_POSITIVE_CASH_LEFT_ALIGNED"},
        {PROFILE_STYLE_ENTRY_NEGATIVE_CASH_LEFT_ALIGNED, "PROFILE_ENTRY_NEGATIVE_CASH_LEFT_ALIGNED"},
        {PROFILE_STYLE_ENTRY_STAT, "PROFILE_ENTRY_STAT"},
        {PROFILE_STYLE_ENTRY_STAT_YELLOW_CARDS, "PROFILE_ENTRY_STAT_YELLOW_CARDS"},
        {PROFILE_STYLE_ENTRY_STAT_RED_CARDS, "PROFILE_ENTRY_STAT_RED_CARDS"},
        {PROFILE_STYLE_ENTRY_STAT_AVERAGE_RATING, "PROFILE_ENTRY_STAT_AVERAGE_RATING"},
        {PROFILE_STYLE_ENTRY_BOLD, "PROFILE_ENTRY_BOLD"},
        {PROFILE_STYLE_ENTRY_LEFT_ALIGNED, "PROFILE_ENTRY_LEFT_ALIGNED"},
    };

    // Table order decides, not the order in which a caller joins the bits: with LABELS, 0x800 |
    // 0x40 stops at the 0x40 row and gives PROFILE_LABEL_GREYED_OUT. When no bit of the table is
    // set, otherwise is returned, so bits of other groups in the same word do no harm.
    template <size_t N>
    const char* first_set(const FLAG_NAME (&table)[N], uint64_t flags, const char* otherwise)
    {
        for (const FLAG_NAME& entry : table)
            if (flags & entry.bit)
                return entry.name;
        return otherwise;
    }

    // Every name a call site reads goes through its own index cache, so
    // repeated look-ups of one name are quick.
    WM_STYLE_SET* look_up(const char* name, const char* prefix)
    {
        struct CACHED
        {
            const char* name;
            int32_t index;
        };
        // Slots fill from the front and are not given up again, so the first empty one ends the
        // search. The title, label and value tables with their defaults come to 45 names (14 + 10
        // + 21), which leaves room in the 64.
        static CACHED caches[64] = {};
        for (CACHED& slot : caches)
        {
            // The pointers are compared, not the characters. That suits names that live as long as
            // the program, such as the string literals of this file; a name in a temporary buffer
            // must not be passed, since its address would stay in the slot.
            if (slot.name == name)
                return GUI_SKIN::get_style_set(name, prefix, &slot.index);
            if (slot.name == nullptr)
            {
                // The index starts at -1, as the other style index caches do, and get_style_set is
                // handed its address.
                slot = {name, -1};
                return GUI_SKIN::get_style_set(name, prefix, &slot.index);
            }
        }
        // With all slots taken the look-up still works, only without a cache.
        return GUI_SKIN::get_style_set(name, prefix, nullptr);
    }

    // Lays the grid out again at its present size. The width is first put one off, so that resize
    // is asked for a size that differs from the stored one; for a width of 120 it holds 119 when
    // resize(120, h, 1) is called.
    void relayout(WM_GRID& grid)
    {
        const int16_t w = grid.width, h = grid.height;
        grid.width = s16(w - 1);
        grid.resize(w, h, 1);
    }
}

// The centred and icon bits outrank back and next, so TITLE_BACK | TITLE_CENTRED gives a centred
// title. Those two looks, and the plain one, also depend on where the title stands in its row.
const char* PROFILE_GRID::title_style_name(uint64_t flags, int16_t column, int16_t columns)
{
    if (!(flags & (PROFILE_STYLE_TITLE_CENTRED | PROFILE_STYLE_TITLE_WITH_ICON)))
    {
        if (flags & PROFILE_STYLE_TITLE_BACK)
            return "PROFILE_TITLE_BACK";
        if (flags & PROFILE_STYLE_TITLE_NEXT)
            return "PROFILE_TITLE_NEXT";
    }
    // The order of these values must match the order of the names in the three tables below, which
    // they index. With 3 columns, columns 0, 1 and 2 give FIRST, MIDDLE and LAST; a single column
    // is tested first, since it would otherwise count as FIRST.
    enum
    {
        FIRST,
        MIDDLE,
        LAST,
        ONLY
    } position = columns == 1 ? ONLY : column == 0 ? FIRST : column == columns - 1 ? LAST : MIDDLE;
    static const char* const CENTRED[] = {"PROFILE_TITLE_FIRST_CENTRED", "PROFILE_TITLE_MIDDLE_CENTRED",
                                          "PROFILE_TITLE_LAST_CENTRED", "PROFILE_TITLE_ONLY_CENTRED"};
    static const char* const WITH_ICON[] = {"PROFILE_TITLE_FIRST_WITH_ICON", "PROFILE_TITLE_MIDDLE_WITH_ICON",
                                            "PROFILE_TITLE_LAST_WITH_ICON", "PROFILE_TITLE_ONLY_WITH_ICON"};
    static const char* const PLAIN[] = {"PROFILE_TITLE_FIRST", "PROFILE_TITLE_MIDDLE", "PROFILE_TITLE_LAST",
                                        "PROFILE_TITLE_ONLY"};
    if (flags & PROFILE_STYLE_TITLE_CENTRED)
        return CENTRED[position];
    if (flags & PROFILE_STYLE_TITLE_WITH_ICON)
        return WITH_ICON[position];
    return PLAIN[position];
}

const char* PROFILE_GRID::label_style_name(uint64_t flags) { return first_set(LABELS, flags, "PROFILE_LABEL"); }

const char* PROFILE_GRID::value_style_name(uint64_t flags) { return first_set(VALUES, flags, "PROFILE_ENTRY"); }

// Both title methods ask this before they touch the cell, so a refused title leaves the old
// content in place.
bool PROFILE_GRID::accepts_title(int16_t row) const
{
    switch (grid_type)
    {
    case PROFILE_GRID_TYPE_STANDARD:
    case PROFILE_GRID_TYPE_REPORT:
    case PROFILE_GRID_TYPE_DOUBLE_HEIGHT:
        return true;
    // Pictures go into row 1 and below, so a picture grid takes titles in its top row only.
    case PROFILE_GRID_TYPE_PICTURE:
        return row == 0;
    default:
        return false;
    }
}

// Puts a text title into the cell in place of what was there. The pointer returned is for further
// settings only: the inner grid holds the title, and it is gone once the cell is filled again or
// its row deleted.
WM_SCREEN_OBJECT* PROFILE_GRID::add_title_script(int16_t column, int16_t row, const char* text, uint64_t flags)
{
    if (!accepts_title(row))
        return nullptr;
    // The old object goes before the new one is offered, so a failed add below leaves the cell
    // empty.
    if (WM_SCREEN_OBJECT* old = grid->get_object(column, row))
        grid->remove_object(old, 1, 1);
    WM_STYLE_SET* style = look_up(title_style_name(flags, column, grid->column_count), style_prefix);
    auto* title = new WM_SCRIPT(0, 0, 0, 0, *style, text, window);
    if (grid->add_object(column, row, title) == nullptr)
    {
        // A column outside the row: the grid did not take it.
        delete title;
        return nullptr;
    }
    return title;
}

// Works as add_title_script does, but the title is a button that reports its release straight to
// the given callback with data1 and data2.
WM_SCREEN_OBJECT* PROFILE_GRID::add_title_button(int16_t column, int16_t row, const char* text, uint64_t flags,
                                                 HANDLE_CALLBACK callback, void* data1, void* data2)
{
    if (!accepts_title(row))
        return nullptr;
    if (WM_SCREEN_OBJECT* old = grid->get_object(column, row))
        grid->remove_object(old, 1, 1);
    WM_STYLE_SET* style = look_up(title_style_name(flags, column, grid->column_count), style_prefix);
    auto* button = new WM_BUTTON(0, 0, 0, 0, *style, text, nullptr, callback, data1, data2, WM_BUTTON::EVENT_RELEASE,
                                 window, 1, 0);
    // The inner grid did not take the button, so it still belongs to this method and is deleted
    // here.
    if (grid->add_object(column, row, button) == nullptr)
    {
        delete button;
        return nullptr;
    }
    return button;
}

// Builds the frame shared by add_script, add_button and add_object: it empties the cell, makes the
// label, chooses the two column widths and places a one-line grid. The caller then fills cell (1,
// 0) and calls finish_cell_grid. Null means that the inner grid refused the cell and nothing made
// here is left.
WM_GRID* PROFILE_GRID::make_cell_grid(int16_t column, int16_t row, const char* label, uint64_t flags)
{
    static int32_t BLANK_INDEX = -1;
    WM_STYLE_SET* blank = GUI_SKIN::get_style_set("BLANK", nullptr, &BLANK_INDEX);
    if (WM_SCREEN_OBJECT* old = grid->get_object(column, row))
        grid->remove_object(old, 1, 1);

    WM_SCRIPT* label_script = nullptr;
    // The corner of -1, -1 lets the script take the size of its text, which the width taken from
    // get_width below relies on.
    if (label != nullptr)
        label_script = new WM_SCRIPT(0, 0, -1, -1, *look_up(label_style_name(flags), style_prefix), label, window);

    // A negative entry is a fixed width in pixels. Without a label the value gets everything and
    // the width flags are not looked at, so LABEL_ONLY cannot squeeze out an object added with a
    // null label.
    int16_t layout[2] = {0, 1};
    if (label_script != nullptr)
    {
        if (flags & PROFILE_STYLE_LABEL_WIDTH_200)
            layout[0] = -200, layout[1] = 1;
        else if (flags & PROFILE_STYLE_LABEL_ONLY)
            layout[0] = 1, layout[1] = 0;
        else if (flags & PROFILE_STYLE_ENTRY_ONLY)
            layout[0] = 0, layout[1] = 1;
        else
            layout[0] = s16(-label_script->get_width()), layout[1] = 1;
    }

    auto* cell = new WM_GRID(blank->visible, nullptr, nullptr, nullptr, window);
    cell->setup(0, 0, 0, 0, 2, layout, *blank, *blank);
    cell->lines = 1;
    relayout(*cell);
    // The label joins the cell only after this succeeds. Until then the two are separate, which is
    // why the failure branch deletes both.
    if (grid->add_object(column, row, cell) == nullptr)
    {
        delete label_script;
        delete cell;
        return nullptr;
    }
    if (label_script != nullptr)
        cell->add_object(0, 0, label_script);
    return cell;
}

// Call this once for a new cell, after its value is in. It adds to the gaps instead of setting
// them, so a second call would count the room for the pictures twice.
void PROFILE_GRID::finish_cell_grid(WM_GRID& cell, int16_t column, int16_t row)
{
    // A picture may have been registered before the cell was filled. With a style gap of 2 and 40
    // pixels of picture room, the gap becomes 42 and the text starts beside the picture.
    cell.grid_style.border_left_gap = s16(cell.grid_style.border_left_gap + get_left_border_adjustment(column, row));
    relayout(cell);
    cell.grid_style.border_right_gap =
        s16(cell.grid_style.border_right_gap + get_right_border_adjustment(column, row));
    relayout(cell);
}

// A null label is turned into an empty one, so a label script is still made and the width flags
// still apply, unlike in add_object.
WM_SCREEN_OBJECT* PROFILE_GRID::add_script(int16_t column, int16_t row, const char* label, const char* value,
                                           uint64_t flags)
{
    WM_GRID* cell = make_cell_grid(column, row, label ? label : "", flags);
    if (cell == nullptr)
        return nullptr;
    auto* script = new WM_SCRIPT(0, 0, 0, 0, *look_up(value_style_name(flags), style_prefix), value, window);
    cell->add_object(1, 0, script);
    finish_cell_grid(*cell, column, row);
    return script;
}

WM_SCREEN_OBJECT* PROFILE_GRID::add_button(int16_t column, int16_t row, const char* label, const char* text,
                                           uint64_t flags, HANDLE_CALLBACK callback, void* data1, void* data2)
{
    WM_GRID* cell = make_cell_grid(column, row, label ? label : "", flags);
    if (cell == nullptr)
        return nullptr;
    auto* button = new WM_BUTTON(0, 0, 0, 0, *look_up(value_style_name(flags), style_prefix), text, nullptr,
                                 callback, data1, data2, WM_BUTTON::EVENT_RELEASE, window, 1, 0);
    // The value is added without a check, since make_cell_grid has just set up two columns and one
    // line.
    cell->add_object(1, 0, button);
    finish_cell_grid(*cell, column, row);
    return button;
}

// The object brings its own looks, so only the label and width bits of flags matter here.
// Ownership passes with the call whether or not the cell is taken.
void PROFILE_GRID::add_object(int16_t column, int16_t row, const char* label, WM_SCREEN_OBJECT* object,
                              uint64_t flags)
{
    // Leaving before make_cell_grid keeps the old content of the cell when there is nothing to put
    // in its place.
    if (object == nullptr)
        return;
    WM_GRID* cell = make_cell_grid(column, row, label, flags);
    if (cell == nullptr)
    {
        // The cell was not taken: the object was promised to the grid, so
        // it does not outlive the call.
        delete object;
        return;
    }
    cell->add_object(1, 0, object);
    finish_cell_grid(*cell, column, row);
}
