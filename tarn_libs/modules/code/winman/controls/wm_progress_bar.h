// WM_PROGRESS_BAR: a bar that fills in proportion to a position between 0
// and a maximum, with an optional label to its left and a percentage or a
// caller's text over or inside the bar; drawn from its style set's colours
// or from skin image boxes ("_bg", "_empty", "_full", "_alt").
//
// Promises:
// - Main thread only; it never takes the focus.
// - A position change redraws only when the filled length changes, so a
//   task reporting thousands of steps redraws at most once per pixel. With
//   `now` set the bar is drawn and the window presented at once, outside
//   the page manager's pass; the platform's events are let through at most
//   once per second.
// - The fill never leaves the bar's rectangle, and position x length and
//   position x 100 are taken in 64 bits, so any maximum up to INT32_MAX
//   gives the right fill and percentage.
// - A rectangle outside its window, or a text that cannot be copied, is
//   fatal ("WM_PROGRESS_BAR::setup() - ...").
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/platform/code/colour.h"

#include <cstdint>

class WM_STYLE_SET;

class WM_PROGRESS_BAR : public WM_SCREEN_OBJECT
{
public:
    // Bits of bar_flags.
    enum BAR_FLAG : uint8_t
    {
        NO_BORDER = 1,            // the style's "draw_border" is clear; no effect on drawing
        DONT_RESIZE_IMAGE = 2,    // no effect on drawing
        ONLY_DRAW_BAR = 4,        // no background, label or empty box
        VERTICAL = 8,             // fills upward from the bottom; never a label
        TEXT_ON_BAR = 16,         // the texts follow the filled and unfilled parts
        DRAW_ALT_PERCENTAGE = 32, // the unfilled share's percentage too (with TEXT_ON_BAR only)
        HIDE_TEXT = 64,           // the main text only while a custom string is set
    };

    WM_PROGRESS_BAR(int16_t x, int16_t y, int16_t width, int16_t height, const char* label, int32_t max_steps,
                    WM_STYLE_SET& style, char window, uint8_t hide_text);
    ~WM_PROGRESS_BAR() override;

    uint8_t can_have_focus() override { return 0; }
    void draw_object() override;

    // -1 for the font or its sizes means the font manager's defaults; -1
    // gaps: half the font width across, and the text line centred down.
    void setup(int16_t x, int16_t y, int16_t width, int16_t height, const char* label, int32_t max_steps,
               COLOUR background, COLOUR text, COLOUR bar, uint8_t flags, int8_t font, int16_t font_x_size,
               int16_t font_y_size, int16_t left_gap, int16_t right_gap, int16_t top_gap, int16_t bottom_gap);
    // From the style's run-time boxes when it has them loaded, else the
    // four boxes of name in folder (look-up only in the style-set cache);
    // without a name the background, empty and full boxes go and 0 is
    // returned. Otherwise whether the bar is now graphical.
    uint8_t set_images(const char* folder, const char* name, WM_STYLE_SET* style);
    // The background, empty and full boxes go; the alternate box stays.
    void clear_images();
    // Both the empty and the full box hold images.
    uint8_t is_graphical() const;

    // Positions outside 0 .. max_steps and negative maxima are ignored.
    void set_pos(int32_t position, uint8_t now);
    void inc_pos(uint8_t now);
    void dec_pos(uint8_t now);
    void set_max_steps(int32_t maximum, uint8_t now);
    void set_bar_colour(COLOUR colour, uint8_t now);
    void set_bar_text_colour(COLOUR colour, uint8_t now);
    void set_alt_bar_colour(COLOUR colour, uint8_t now);
    void set_alt_bar_text_colour(COLOUR colour, uint8_t now);
    // A copy of text replaces the percentage; null brings it back.
    void set_custom_bar_string(const char* text, uint8_t now);
    // Whether the filled length differs between the two states.
    uint8_t needs_redraw(int32_t old_pos, int32_t old_max, int32_t new_pos, int32_t new_max);
    // Lets the platform handle its events, at most once per calendar second
    // for all bars together.
    static void update_os();

    char* label = nullptr;              // owned; always null for a vertical bar
    char* custom_bar_string = nullptr;  // owned
    int32_t max_steps = 0;
    int32_t pos = 0;
    COLOUR background_colour, label_colour, bar_colour, bar_text_colour;
    COLOUR alt_bar_colour = COLOUR_INVISIBLE;
    COLOUR alt_bar_text_colour;
    int8_t font = -1;
    int16_t font_x_size = -1, font_y_size = -1;
    int16_t left_gap = 0, right_gap = 0, top_gap = 0, bottom_gap = 0;
    uint8_t bar_flags = 0;
    uint16_t text_flags = 0;
    IMAGE_BOX background_box, empty_box, full_box, alt_box;

private:
    // The bar's rectangle inside the object, after the gaps and the label.
    struct BAR
    {
        int x1, y1, x2, y2;
        int width, height;  // may be 0 or less for an object too small for its gaps
        int label_width;    // 0 without a label
    };
    BAR bar_rect();
    // The filled length n of the fill rule (at least 1; the length + 1 for
    // a maximum of 0, which counts as full).
    static int64_t fill_length(int64_t position, int64_t maximum, int64_t length);
    // The lengths the fill is drawn at: the full part's, the alternate
    // part's start and the split the texts follow (for a vertical bar the
    // unfilled length down from y1).
    struct FILL
    {
        int full, alternate, split;
    };
    FILL fill_of(const BAR& b, bool graphical);
    // What a position or text change can alter: the fill and the texts'
    // rectangles (as they would be drawn, unclipped).
    struct LOOK
    {
        FILL fill;
        TEXT_BOUNDS texts;
    };
    // The texts are measured only when asked (measuring walks their glyphs).
    LOOK look(bool with_texts);
    // Whether the texts shown depend on the position: the percentage, or
    // texts that follow the fill.
    bool texts_follow_position() const;
    void redraw(uint8_t now);
    // A redraw after a change of position or text alone: only the columns
    // where the fill moved and the rectangles of the old and new texts,
    // where nothing else of the bar can differ; the whole bar otherwise.
    // texts: whether the change can alter the texts (they are measured).
    void redraw_change(const LOOK& before, bool texts, uint8_t now);
    void draw_texts(const BAR& b, int split);
    void draw_text(const char* text, int left, int top, int right, int bottom, COLOUR colour);
};
