// TEXT_BOX_WORD: one cell of a text box's grid: a word, a run of spaces,
// the empty end cell of a line, or the holder of an embedded object or a
// separator. It keeps its own text and style copy, measures with the font
// manager and draws its background or selection, its text and the caret.
//
// Main thread only. A holder owns its object as its only child.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/font_manager.h"

#include <cstdint>

// A copy of source (null: "") in HXCORE::MEMORY_LIBC memory, as the text
// box and its cells keep their texts.
char* text_box_copy_text(const char* source);

class TEXT_BOX_WORD : public WM_SCREEN_OBJECT
{
public:
    // x2 < 0: the width of the whole text; y2 < 0: the font's y size and
    // the rows its tallest glyphs rise above it (top_overshoot), plus the
    // style's top and bottom gaps.
    TEXT_BOX_WORD(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const WM_STYLE_SET& style, const char* text,
                  char window_index);
    ~TEXT_BOX_WORD() override;

    // None of these change the size: the box resizes its cells itself.
    // Null is the empty text.
    void set_text(const char* new_text);
    // Null: nothing.
    void append_text(const char* more);
    // Only for 0 <= length <= the text's length.
    void truncate_text(int32_t length);
    // The width of the first count characters; 0 unless 0 < count <= length.
    int32_t get_text_width(int32_t count);
    // How far the first count characters take the line from the cell's
    // left edge: their rightmost ink, or a blank's advance (TEXT_REACH's
    // end); 0 unless 0 < count <= length. A slanted last letter reaches
    // past its advance, most letters end before it.
    int32_t get_text_reach(int32_t count);

    void draw_object() override;
    void resize(int16_t new_width, int16_t new_height, uint8_t with_children) override;

    // The style's font values, a negative one replaced by the font
    // manager's default.
    int8_t font_slot() const;
    int16_t font_x_size() const;
    int16_t font_y_size() const;
    // The rows the font's accented capitals rise above its y size
    // (FONT_MANAGER::get_top_overshoot): the cell's text starts that far
    // down, so that they are drawn whole.
    int16_t top_overshoot() const;

    char* text = nullptr;  // core allocator; never null
    WM_STYLE_SET style;
    int32_t start_index = -1;
    int32_t end_index = -1;
    uint8_t no_caret = 0;
    int16_t caret_x = -1;
    int16_t selection_start_x = -1;
    int16_t selection_end_x = -1;
    uint8_t enabled = 1;
    // The whole text's reach from the cell's left edge, as drawn.
    TEXT_REACH reach;

private:
    void redraw_if_shown();
    // Sets reach, and ink_left and ink_right from it and the cell's width:
    // the text starts at the cell's left edge, and a slanted last letter
    // reaches past its advance, into the next cell. A change is marked for
    // redrawing, before and after.
    void update_ink();
};
