// TEXT_BOX_WORD: measuring and drawing one cell of a text box.
#include "tarn_libs/modules/code/gui/text_box_word.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"

#include <algorithm>
#include <cstring>

namespace
{
    int16_t s16(int value) { return static_cast<int16_t>(value); }
}

char* text_box_copy_text(const char* source)
{
    const size_t length = source != nullptr ? std::strlen(source) : 0;
    char* buffer = static_cast<char*>(HXCORE::MEMORY_LIBC::allocate(length + 1));
    if (length != 0)
        std::memcpy(buffer, source, length);
    buffer[length] = '\0';
    return buffer;
}

TEXT_BOX_WORD::TEXT_BOX_WORD(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const WM_STYLE_SET& style_in,
                             const char* text_in, char window_index)
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, window_index), style(style_in)
{
    text = text_box_copy_text(text_in);
    x = x1;
    y = y1;
    width = x2 < 0 ? FONT_MANAGER::get_instance()->get_string_width(font_slot(), font_x_size(), font_y_size(), text, -1, 0)
                   : s16(x2 - x1 + 1);
    height = y2 < 0 ? s16(font_y_size() + top_overshoot() + style.get_object_top_gap() + style.get_object_bottom_gap())
                    : s16(y2 - y1 + 1);
    update_ink();
}

TEXT_BOX_WORD::~TEXT_BOX_WORD()
{
    HXCORE::MEMORY_LIBC::free(text);
    text = nullptr;
}

int8_t TEXT_BOX_WORD::font_slot() const
{
    return style.font < 0 ? FONT_MANAGER::get_instance()->default_font : style.font;
}
int16_t TEXT_BOX_WORD::font_x_size() const
{
    return style.font_x_sz < 0 ? FONT_MANAGER::get_instance()->default_x_size : style.font_x_sz;
}
int16_t TEXT_BOX_WORD::font_y_size() const
{
    return style.font_y_sz < 0 ? FONT_MANAGER::get_instance()->default_y_size : style.font_y_sz;
}
int16_t TEXT_BOX_WORD::top_overshoot() const
{
    return FONT_MANAGER::get_instance()->get_top_overshoot(font_slot(), font_x_size(), font_y_size());
}

void TEXT_BOX_WORD::redraw_if_shown()
{
    if (shown)
        request_draw(0, 0);
    update_ink();
}

void TEXT_BOX_WORD::update_ink()
{
    // The text's own ink, not the bound get_ink_overhang gives for every
    // run of it: the line is laid out to the same measure.
    reach = FONT_MANAGER::get_instance()->get_text_reach(font_slot(), font_x_size(), font_y_size(), text, -1, 0);
    const int16_t left = reach.left, right = s16(std::max(0, reach.ink - width));
    if (left == ink_left && right == ink_right)
        return;
    if (shown)
        request_draw(0, 0);
    ink_left = left;
    ink_right = right;
    if (shown)
        request_draw(0, 0);
}

void TEXT_BOX_WORD::resize(int16_t new_width, int16_t new_height, uint8_t with_children)
{
    WM_SCREEN_OBJECT::resize(new_width, new_height, with_children);
    update_ink();
}

void TEXT_BOX_WORD::set_text(const char* new_text)
{
    char* replacement = text_box_copy_text(new_text);
    HXCORE::MEMORY_LIBC::free(text);
    text = replacement;
    redraw_if_shown();
}

void TEXT_BOX_WORD::append_text(const char* more)
{
    if (more == nullptr)
        return;
    const size_t have = std::strlen(text), add = std::strlen(more);
    text = static_cast<char*>(HXCORE::MEMORY_LIBC::reallocate(text, have + add + 1));
    std::memcpy(text + have, more, add + 1);
    redraw_if_shown();
}

void TEXT_BOX_WORD::truncate_text(int32_t length)
{
    if (length < 0 || static_cast<size_t>(length) > std::strlen(text))
        return;
    text[length] = '\0';
    redraw_if_shown();
}

int32_t TEXT_BOX_WORD::get_text_width(int32_t count)
{
    if (count <= 0 || static_cast<size_t>(count) > std::strlen(text))
        return 0;
    // Measured on a cut copy of the text, not through the count argument:
    // the font manager ignores the count when it falls back to lengths.
    const char kept = text[count];
    text[count] = '\0';
    const int32_t result =
        FONT_MANAGER::get_instance()->get_string_width(font_slot(), font_x_size(), font_y_size(), text, -1, 0);
    text[count] = kept;
    return result;
}

int32_t TEXT_BOX_WORD::get_text_reach(int32_t count)
{
    if (count <= 0 || static_cast<size_t>(count) > std::strlen(text))
        return 0;
    return FONT_MANAGER::get_instance()->get_text_reach(font_slot(), font_x_size(), font_y_size(), text, count, 0).end;
}

void TEXT_BOX_WORD::draw_object()
{
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr || back->pixels == nullptr)
        return;
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const int16_t right = s16(x + width - 1), bottom = s16(y + height - 1);
    // The text's ink may pass the cell's sides (a slanted last letter, a
    // "j" at its start), never the clip of the box the cell is drawn in;
    // the background, selection and caret keep to the cell.
    back->add_rect_to_active_area(s16(x - ink_left), y, s16(right + ink_right), bottom);
    const int16_t text_area[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    back->add_rect_to_active_area(x, y, right, bottom);

    const bool selected = enabled && selection_start_x >= 0;
    if (!selected)
        back->fill_rect(x, y, right, bottom, style.bg_colour, 1);
    else
        back->fill_rect(s16(x + selection_start_x), y, s16(x + selection_end_x), bottom, style.highlight_colour, 1);

    uint32_t fg = style.fg_colour.argb;
    if (!enabled)
        fg = (fg & 0x00FFFFFFu) | ((fg >> 2) & 0x3F000000u);
    const int16_t top_gap = style.get_object_top_gap(), bottom_gap = style.get_object_bottom_gap();
    const int16_t y_size = font_y_size();
    // Centred between the gaps, but never so high that the accents above
    // the capitals leave the cell, which clips them: a cell too short for
    // both stays centred.
    const int32_t inside = height - top_gap - bottom_gap, overshoot = top_overshoot();
    int32_t offset = (inside - y_size) / 2;
    if (inside >= y_size + overshoot)
        offset = std::max(offset, overshoot);
    const int16_t text_y = s16(y + top_gap + offset);
    // An empty clip (-1) is kept: set again, it would become the corner.
    if (text_area[0] != -1)
        back->set_active_area(text_area[0], text_area[1], text_area[2], text_area[3]);
    back->process_and_render_string(x, text_y, COLOUR(fg), COLOUR_INVISIBLE, COLOUR_INVISIBLE, font_slot(),
                                    font_x_size(), y_size, text, (style.flags & WM_STYLE_SET::SHADOW_TEXT) ? 1 : 0, -1,
                                    0);

    back->add_rect_to_active_area(x, y, right, bottom);
    // The line routines refuse a transparent colour (the program would
    // end), and a skin may leave the text colour unset.
    if (enabled && caret_x >= 0 && (fg >> 24) != 0)
        back->draw_line(s16(x + caret_x), text_y, s16(x + caret_x), s16(text_y + y_size - 1), COLOUR(fg), 1, 0);

    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
}
