// IMAGE text: glyph runs with background and underline, the text effects,
// single-line layout with "..." and multi-line layout with word wrap and
// hyphenation.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/font_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

// These settings are shared by all images, so a change affects all text drawn afterwards with that
// effect. Offsets are in pixels, and process_and_render_string reads them.
int16_t IMAGE::shadow_x_offset = 2;
int16_t IMAGE::shadow_y_offset = 2;
uint8_t IMAGE::shadow_alpha = 50;
int16_t IMAGE::inset_x_offset = 1;
int16_t IMAGE::inset_y_offset = 1;
uint8_t IMAGE::inset_alpha = 100;
int16_t IMAGE::chiseled_x_offset = 1;
int16_t IMAGE::chiseled_y_offset = 1;
// Amounts added to the HSL lightness, which runs from 0 to 1: positive lightens, negative darkens.
double IMAGE::chiseled_light_blend_value = 0.2;
double IMAGE::chiseled_dark_blend_value = -0.2;

namespace
{
    constexpr int MAX_LINES = 256;
    constexpr size_t FORMAT_BUFFER_SIZE = 5120;
    const char ELLIPSIS[] = "...";
    const char HYPHEN[] = "-";

    // Clamps rather than wraps, so a position far outside stays on its own side: 40000 becomes
    // 32767, where a bare cast would give -25536.
    int16_t s16(int value)
    {
        return static_cast<int16_t>(std::clamp(value, -32768, 32767));
    }

    bool visible(COLOUR colour)
    {
        return colour.get_alpha() != 0;
    }

    bool is_blank(uint32_t code)
    {
        return code == ' ' || code == '\t';
    }

    // Halves and rounds to nearest, with halves going up: 7 gives 4, 6 gives 3.
    int trunc_half_up(double value)
    {
        return static_cast<int>(value * 0.5 + 0.5);
    }

    // The advance of one glyph at the text size.
    int glyph_width(FONT_MANAGER& fonts, int8_t font, uint32_t code, int16_t w, int16_t h)
    {
        FONT_TYPE* type = fonts.get_font_ptr(font);
        if (type == nullptr)
            return 0;
        FONT_GLYPH temporary;
        // Uses w - 1 and h - 1 just as render_string does, so measured and drawn widths agree. The
        // advance is copied out before free_data because the glyph returned may be the temporary
        // itself.
        const int advance =
            glyph_for(fonts, *type, code, font, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1), temporary)
                ->advance;
        temporary.free_data();
        return advance;
    }

    // Horizontal position in a box of width B for a run of width W followed
    // by a mark of width mark (centring subtracts the mark's half).
    int place_x(int16_t style, int x1, int x2, int box, int width, int mark, bool mark_is_ellipsis)
    {
        // Left wins over right if both flags are set, and with neither the run is centred.
        if (style & TEXT_STYLE_LEFT)
            return x1;
        if (style & TEXT_STYLE_RIGHT)
            return x2 - width - mark;
        // Box 100, width 41 and x1 10 give 29.5 + 0.5 + 10 = 40.
        const int x = static_cast<int>((box - width) * 0.5 + 0.5 + x1);
        if (mark == 0)
            return x;
        // An odd mark width rounds differently for the two marks: 7 moves the run left by 4 for an
        // ellipsis but by 3 for a hyphen.
        return x - (mark_is_ellipsis ? trunc_half_up(mark) : mark / 2);
    }
}

// Draws one run from left to right: for each glyph the background, then the underline, then the
// ink. With measured_text set it only collects the bounds and draws nothing. A count of -1 means
// up to the end of the text, otherwise it is the number of glyphs.
void IMAGE::render_string(int16_t x_in, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, double shift, int8_t font,
                          int16_t w, int16_t h, const char* text, int32_t count, uint8_t escape)
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    if (!can_draw() || !fonts.is_font_valid(font) || w < 1 || h < 1 || text == nullptr || *text == 0 || count == 0)
        return;
    const uint32_t fg_alpha = fg.get_alpha();
    int x = x_in;
    GLYPH_WALK walk(text, escape != 0);
    uint32_t code;
    while (walk.next(code))
    {
        // -1 is never counted down, so the tests for 0 further on cannot end an unlimited run.
        if (count != -1)
            --count;
        FONT_TYPE* type = fonts.get_font_ptr(font);
        if (type == nullptr)
            break;
        FONT_GLYPH temporary;
        const FONT_GLYPH& glyph =
            *glyph_for(fonts, *type, code, font, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1), temporary);
        // The font's descender scaled to the text height: h 20, descender -5 and line height 25
        // give -4. The underline is drawn at y + h + descent, and the glyph's top is measured from
        // the same level.
        const int descent = glyph.line_height != 0 ? h * glyph.descender / glyph.line_height : 0;
        const int advance = glyph.advance;

        // The last column and row of the image are never drawn.
        const int gx = x + glyph.left;
        const int gy = y + h + descent - glyph.top - 1;
        // With an image width of 100 and gx 95, 4 columns remain, 95 to 98.
        const int columns = std::min<int>(glyph.width, width - gx - 1);
        const int rows = std::min<int>(glyph.rows, height - gy - 1);
        // Collects the same boxes that drawing would fill, without cutting them to the active
        // rectangle. The stepping and the stop conditions have to stay the same as in the drawing
        // part below.
        if (measured_text != nullptr)
        {
            if (visible(bg))
                measured_text->add(x, y, x + advance, y + h);
            if (visible(ul))
                measured_text->add(x, y + h + descent, x + advance - 1, y + h + descent);
            if (columns >= 1 && rows >= 1 && glyph.data != nullptr)
                measured_text->add(gx, gy, gx + columns - 1, gy + rows - 1);
            temporary.free_data();
            x += advance;
            if (x >= width || count == 0)
                break;
            continue;
        }
        if (visible(bg))
            fill_rect(s16(x), y, s16(x + advance), s16(y + h), bg, 1);
        if (visible(ul))
            plot_line(s16(x), s16(y + h + descent), s16(x + advance - 1), s16(y + h + descent), ul, 1);

        // A glyph wholly outside the clip rectangle loses only its ink; the position still moves
        // on by its advance.
        const bool outside = columns < 1 || rows < 1 || gx + columns - 1 < active_x1 || gx > active_x2 ||
                             gy + rows - 1 < active_y1 || gy > active_y2;
        if (!outside && pixels != nullptr && glyph.data != nullptr)
        {
            // The glyph's rows and columns inside the clip rectangle, worked
            // out once per glyph rather than tested at every pixel.
            const int first_row = std::max(0, active_y1 - gy), end_row = std::min(rows, active_y2 - gy + 1);
            const int first_column = std::max(0, active_x1 - gx), end_column = std::min(columns, active_x2 - gx + 1);
            // Its ink as well as its advance: a slanted glyph reaches past
            // the advance, an accent above the text's top.
            mark_dirty_area(s16(std::min(x, gx + first_column)), s16(std::min<int>(y, gy + first_row)),
                            s16(std::max(x + advance, gx + end_column - 1)),
                            s16(std::max(y + h, gy + end_row - 1)));
            for (int j = first_row; j < end_row; ++j)
            {
                const uint8_t* coverage = glyph.data + static_cast<size_t>(j) * static_cast<size_t>(glyph.pitch);
                COLOUR* line = row(gy + j);
                // Uncovered pixels are left alone: the lightness shift
                // rewrites a pixel through HSL, which would round it.
                if (shift == 0)
                {
                    // COLOUR::mix, written out so that it stays in the loop.
                    const uint32_t threshold = COLOUR::alpha_solid_threshold;
                    for (int i = first_column; i < end_column; ++i)
                    {
                        const uint32_t c = coverage[i];
                        // Coverage scaled by the text's own alpha: 128 and 128 give 16384 / 255 =
                        // 64.
                        const uint32_t amount = fg_alpha == 255 ? c : fg_alpha * c / 255;
                        if (amount == 0)
                            continue;
                        COLOUR& to = line[gx + i];
                        // From the threshold up the pixel is replaced by the text colour outright,
                        // alpha included.
                        to.argb = amount >= threshold ? fg.argb : COLOUR::blend(to.argb, fg.argb, amount);
                    }
                }
                else
                {
                    for (int i = first_column; i < end_column; ++i)
                    {
                        const uint32_t c = coverage[i];
                        if (c == 0)
                            continue;
                        double hue, saturation, lightness;
                        line[gx + i].get_hsl(hue, saturation, lightness);
                        // With a shift the text colour is not used at all: the pixel already there
                        // gets lighter or darker. Half coverage applies about half the shift, so
                        // 0.2 at coverage 128 adds about 0.1. The sum can leave 0 to 1, so it is
                        // clamped before going back.
                        lightness += c == 255 ? shift : shift * c / 255;
                        line[gx + i].set_hsl(hue, saturation, std::clamp(lightness, 0.0, 1.0));
                    }
                }
            }
        }
        temporary.free_data();
        x += advance;
        if (x >= width || count == 0)
            break;
    }
}

// Builds the text effects from several render_string passes, the text itself last so that it lies
// on top. Effects do not combine: the first flag found, in the order shadow, inset, chiseled,
// outline, decides.
void IMAGE::process_and_render_string(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w,
                                      int16_t h, const char* text, int16_t style, int32_t count, uint8_t escape)
{
    if (!can_draw() || !FONT_MANAGER::get_instance()->is_font_valid(font) || w < 1 || h < 1)
        return;
    auto pass = [&](int px, int py, COLOUR colour, COLOUR background, COLOUR underline, double shift) {
        render_string(s16(px), s16(py), colour, background, underline, shift, font, w, h, text, count, escape);
    };
    if (style & TEXT_STYLE_SHADOW)
    {
        COLOUR shadow = COLOUR_BLACK;
        shadow.set_alpha(shadow_alpha);
        // The background goes with the shadow pass, at the shifted position. Given to the second
        // pass, it would be painted over the shadow.
        pass(x + shadow_x_offset, y + shadow_y_offset, shadow, bg, COLOUR_INVISIBLE, 0);
        pass(x, y, fg, COLOUR_INVISIBLE, ul, 0);
    }
    else if (style & TEXT_STYLE_INSET)
    {
        double hue, saturation, lightness;
        fg.get_hsl(hue, saturation, lightness);
        // The offset copy contrasts with the text: dark text gets a white copy on the positive
        // side of the offsets, light text a black one on the negative side.
        COLOUR inset = lightness <= 0.5 ? COLOUR_WHITE : COLOUR_BLACK;
        inset.set_alpha(inset_alpha);
        if (lightness <= 0.5)
            pass(x + inset_x_offset, y + inset_y_offset, inset, COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0);
        else
            pass(x - inset_x_offset, y - inset_y_offset, inset, COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0);
        pass(x, y, fg, COLOUR_INVISIBLE, ul, 0);
    }
    else if (style & TEXT_STYLE_CHISELED)
    {
        // While the two blend values are not zero, neither pass paints fg: both only change the
        // lightness of what is already in the image, so the letters look carved into it.
        pass(x + chiseled_x_offset, y + chiseled_y_offset, fg, COLOUR_INVISIBLE, COLOUR_INVISIBLE,
             chiseled_light_blend_value);
        pass(x, y, fg, COLOUR_INVISIBLE, ul, chiseled_dark_blend_value);
    }
    else if ((style & TEXT_STYLE_OUTLINE) && visible(bg))
    {
        // The offsets form a diamond two pixels out from the text. Here bg is the outline's
        // colour, not a background, which is why a transparent bg falls through to plain drawing.
        static constexpr int OFFSETS[8][2] = {{-2, 0}, {-1, -1}, {0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}};
        for (const auto& offset : OFFSETS)
            pass(x + offset[0], y + offset[1], bg, COLOUR_INVISIBLE, ul, 0);
        pass(x, y, fg, COLOUR_INVISIBLE, ul, 0);
    }
    else
    {
        pass(x, y, fg, bg, ul, 0);
    }
}

// Measures the text against the box first, then draws it as one run, followed by "..." if it had
// to be cut. truncated is only ever set to 1, so the caller has to clear it beforehand.
void IMAGE::draw_single_line_string(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                    int8_t font, int16_t w, int16_t h, const char* text, int16_t style,
                                    uint8_t* truncated)
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    if (text == nullptr || *text == 0 || !fonts.is_font_valid(font) || w < 1 || h < 1)
        return;
    // The whole box is marked, as far as the clip rectangle lets drawing
    // through: a control redrawn in part presents only that part.
    if (measured_text == nullptr && can_draw())
    {
        const int16_t mx1 = std::max(std::min(x1, x2), active_x1), mx2 = std::min(std::max(x1, x2), active_x2);
        const int16_t my1 = std::max(std::min(y1, y2), active_y1), my2 = std::min(std::max(y1, y2), active_y2);
        if (mx1 <= mx2 && my1 <= my2)
            mark_dirty_area(mx1, my1, mx2, my2);
    }
    const int box = x2 - x1 + 1;
    const int ellipsis = fonts.get_string_width(font, w, h, ELLIPSIS, -1, 0);

    // Measure glyph by glyph: accepted glyphs n of width W, after s skipped
    // leading bytes. Line breaks are not measured, but the renderer counts
    // them as glyphs, so the count drawn from text + s includes them.
    int accepted = 0, drawn = 0, run_width = 0;
    size_t skipped = 0;
    bool cut = false, whole = false;
    GLYPH_WALK walk(text, false);
    for (;;)
    {
        // The position and escape state from before the glyph are kept, so that the rest of the
        // text can be measured from exactly here.
        const char* glyph_start = walk.position;
        const bool escape_before = walk.escape;
        uint32_t code;
        if (!walk.next(code))
            break;
        if (code == 10)
        {
            ++drawn;
            continue;
        }
        // A plain leading blank is dropped (one written as an escape code
        // is kept: the text cannot restart inside a run).
        if (is_blank(code) && accepted == 0 && !visible(ul) && !walk.escape)
        {
            skipped = static_cast<size_t>(walk.position - text);
            // The run will start after this blank, so line breaks counted before it no longer
            // belong to the run.
            drawn = 0;
            continue;
        }
        const int c = glyph_width(fonts, font, code, w, h);
        // Room for the ellipsis is held back while glyphs are accepted: with box 100 and an
        // ellipsis of 12, a glyph of 8 is accepted up to a run width of 80.
        if (run_width + c + ellipsis <= box && run_width + c < box)
        {
            ++accepted;
            ++drawn;
            run_width += c;
            continue;
        }
        // The first glyph to reach into the reserved room decides. If everything left fits the
        // full box, it is drawn whole: at width 84 a rest of 15 gives 99 and fits, while a rest of
        // 20 means a cut.
        const int rest = fonts.get_string_width(font, w, h, glyph_start, -1, escape_before);
        if (run_width + rest <= box)
        {
            run_width += rest;
            whole = true;
        }
        else
        {
            cut = true;
        }
        break;
    }
    // With no glyph accepted and a rest that does not fit, nothing is drawn, not even the
    // ellipsis, and truncated stays as it was.
    if (accepted == 0 && !whole)
        return;

    const int x = place_x(style, x1, x2, box, run_width, cut ? ellipsis : 0, true);
    int y;
    if (style & TEXT_STYLE_TOP)
        y = y1;
    else if (style & TEXT_STYLE_BOTTOM)
        y = y2 - h;
    else
        y = static_cast<int>((y2 - y1 + 1 - h) * 0.5 + 0.5 + y1);

    process_and_render_string(s16(x), s16(y), fg, bg, ul, font, w, h, text + skipped, style, whole ? -1 : drawn, 0);
    if (cut)
    {
        if (truncated != nullptr)
            *truncated = 1;
        // The ellipsis starts where the run ends; place_x has already allowed for its width.
        process_and_render_string(s16(x + run_width), s16(y), fg, bg, ul, font, w, h, ELLIPSIS, style, -1, 0);
    }
}

// Grows the bounds to cover the given box, whose corners may come in either order. The first box
// is taken over as it is, because empty bounds have no corners worth comparing with.
void TEXT_BOUNDS::add(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2)
{
    if (ax1 > ax2)
        std::swap(ax1, ax2);
    if (ay1 > ay2)
        std::swap(ay1, ay2);
    if (empty())
    {
        x1 = ax1;
        y1 = ay1;
        x2 = ax2;
        y2 = ay2;
        return;
    }
    x1 = std::min(x1, ax1);
    y1 = std::min(y1, ay1);
    x2 = std::max(x2, ax2);
    y2 = std::max(y2, ay2);
}

// Empty bounds are skipped, as their corners would otherwise stretch the box.
void TEXT_BOUNDS::add(const TEXT_BOUNDS& other)
{
    if (!other.empty())
        add(other.x1, other.y1, other.x2, other.y2);
}

// The ellipsis comes first should both flags be set; a line without a mark gives 0.
int32_t TEXT_LAYOUT::mark_width(const TEXT_LINE& line) const
{
    return line.ellipsis ? ellipsis_width : (line.hyphen ? hyphen_width : 0);
}

namespace
{
    // A glyph of the line being laid out, for walking back to a break
    // point: an escaped code is one glyph, whatever its bytes.
    struct LINE_GLYPH
    {
        // Byte offset in the whole text, not in the line.
        size_t start;
        int width;
        uint32_t code;
        // The walk's state before this glyph. Together with start it is enough to resume reading
        // here.
        bool escape;
    };

    // What a line that is full keeps, and where the next one starts.
    struct LINE_BREAK
    {
        int32_t count;
        int32_t width;
        bool hyphen;
        size_t next_start;
        bool next_escape;
    };

    // The break of a full line whose next glyph (at next_start) does not
    // fit: walking back from its last glyph, at the last blank (dropped)
    // or after the last "-"; else inside the word, at the longest run that
    // fits with a hyphen added; else the line stays as it is. The line's
    // first glyph is never a break point.
    LINE_BREAK break_line(const std::vector<LINE_GLYPH>& glyphs, const TEXT_LINE& line, size_t next_start,
                          bool next_escape, int hyphen, int box)
    {
        // The fallback: the line keeps all its glyphs and the next one starts at the glyph that
        // did not fit.
        LINE_BREAK cut{line.count, line.width, line.hyphen, next_start, next_escape};
        // At the top of each step this is the width of glyphs 0 to k.
        int keep_width = line.width;
        int hyphen_point = -1, hyphen_width = 0;
        for (int k = static_cast<int>(glyphs.size()) - 1; k >= 1; --k)
        {
            const LINE_GLYPH& g = glyphs[static_cast<size_t>(k)];
            if (is_blank(g.code))
            {
                // The count k leaves the blank out, and its width is taken off. The next line
                // starts at the blank itself, which the layout then drops unless leading blanks
                // are kept.
                cut.count = k;
                cut.width = keep_width - g.width;
                cut.next_start = g.start;
                cut.next_escape = g.escape;
                return cut;
            }
            if (g.code == '-')
            {
                cut.count = k + 1;
                cut.width = keep_width;
                // If the "-" is the line's last glyph, the next line starts at the glyph that did
                // not fit, as already set.
                if (static_cast<size_t>(k + 1) < glyphs.size())
                {
                    cut.next_start = glyphs[static_cast<size_t>(k + 1)].start;
                    cut.next_escape = glyphs[static_cast<size_t>(k + 1)].escape;
                }
                return cut;
            }
            keep_width -= g.width;
            // keep_width now covers glyphs 0 to k - 1. Walking backwards, the first match is the
            // longest: with box 100 and a hyphen of 5, a width of 94 passes and 95 does not. The
            // search goes on, since a blank or "-" further back is preferred.
            if (hyphen_point == -1 && keep_width + hyphen < box)
            {
                hyphen_point = k;
                hyphen_width = keep_width;
            }
        }
        if (hyphen_point != -1)
        {
            cut.count = hyphen_point;
            cut.width = hyphen_width;
            cut.hyphen = true;
            cut.next_start = glyphs[static_cast<size_t>(hyphen_point)].start;
            cut.next_escape = glyphs[static_cast<size_t>(hyphen_point)].escape;
        }
        return cut;
    }
}

// Splits the text into lines without drawing: each has a byte offset, a glyph count, a width and
// perhaps a mark. A line break starts a new line, break_line decides where a full one ends, and
// text too long for the last line allowed ends in an ellipsis.
TEXT_LAYOUT IMAGE::layout_multi_line_string(int32_t box_width, int32_t box_height, int8_t font, int16_t w, int16_t h,
                                            const char* text, bool keep_leading_blanks)
{
    TEXT_LAYOUT layout;
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    if (text == nullptr || *text == 0 || !fonts.is_font_valid(font) || w < 1 || h < 1)
        return layout;
    const int box = box_width;
    // Whole lines only: a height of 50 with h 20 gives 2. A box lower than one line still gets
    // one.
    const int limit = std::clamp(box_height / h, 1, MAX_LINES);
    const int ellipsis = fonts.get_string_width(font, w, h, ELLIPSIS, -1, 0);
    const int hyphen = fonts.get_string_width(font, w, h, HYPHEN, -1, 0);
    layout.ellipsis_width = ellipsis;
    layout.hyphen_width = hyphen;

    // Never more than limit lines: reserved, so that a reference to the
    // current line stays good while the next one is added.
    std::vector<TEXT_LINE>& lines = layout.lines;
    lines.reserve(static_cast<size_t>(limit));
    lines.emplace_back();
    std::vector<LINE_GLYPH> glyphs;

    GLYPH_WALK walk(text, false);
    bool ended_early = false;
    auto line_count = [&] { return static_cast<int>(lines.size()); };
    auto start_line = [&](size_t start, bool escape) {
        TEXT_LINE& line = lines.emplace_back();
        line.start = start;
        line.escape = escape;
        glyphs.clear();
        // Moves the walk back to the break, so glyphs carried over from the full line are read and
        // measured again as part of the new one.
        walk.position = text + start;
        walk.escape = escape;
    };
    for (;;)
    {
        TEXT_LINE& line = lines.back();
        const size_t glyph_start = static_cast<size_t>(walk.position - text);
        const bool escape_before = walk.escape;
        uint32_t code;
        if (!walk.next(code))
            break;
        if (code == 10)
        {
            // A line break on the last line allowed ends the layout there, and no ellipsis is
            // added for the text after it.
            if (line_count() == limit)
            {
                ended_early = true;
                break;
            }
            start_line(static_cast<size_t>(walk.position - text), walk.escape);
            continue;
        }
        if (is_blank(code) && line.count == 0 && !keep_leading_blanks)
        {
            line.start = static_cast<size_t>(walk.position - text);
            line.escape = walk.escape;
            continue;
        }
        const int c = glyph_width(fonts, font, code, w, h);
        // Only the last line holds back room for the ellipsis; earlier lines may use the full box.
        if (line_count() == limit && line.width + c + ellipsis > box)
        {
            // The last line: the whole rest when it fits, else "...".
            const int rest = fonts.get_string_width(font, w, h, text + glyph_start, -1, escape_before);
            if (line.width + rest <= box)
            {
                // render_string takes -1 as up to the end of the text.
                line.count = -1;
                line.width += rest;
            }
            else
            {
                line.ellipsis = true;
            }
            ended_early = true;
            break;
        }
        // A glyph that would fill the box exactly already counts as not fitting.
        if (line.width + c < box)
        {
            ++line.count;
            line.width += c;
            glyphs.push_back({glyph_start, c, code, escape_before});
            continue;
        }
        // Reached only if the ellipsis has no width; otherwise the test above has already ended a
        // full last line.
        if (line_count() == limit)
        {
            ended_early = true;
            break;
        }
        // A glyph wider than the box leaves its line empty and is tried again on the next, so it
        // is the line limit that ends the loop in that case.
        const LINE_BREAK cut = break_line(glyphs, line, glyph_start, escape_before, hyphen, box);
        line.count = cut.count;
        line.width = cut.width;
        line.hyphen = cut.hyphen;
        start_line(cut.next_start, cut.next_escape);
    }
    // When the text ran out before anything was put on the last line, that line is dropped: "ab"
    // followed by a line break gives one line, not two.
    if (!ended_early && lines.back().count == 0)
        lines.pop_back();
    return layout;
}

// Draws a finished layout, placing each line across the box on its own and the lines as one block
// in height. The layout must have been made from this same text, because its lines hold offsets
// into it, and with the same font and size.
void IMAGE::draw_multi_line_layout(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                   int8_t font, int16_t w, int16_t h, const char* text, int16_t style,
                                   const TEXT_LAYOUT& layout)
{
    if (text == nullptr || layout.lines.empty())
        return;
    const int box = x2 - x1 + 1;
    const int box_height = y2 - y1 + 1;
    const int line_count = static_cast<int>(layout.lines.size());
    for (int i = 0; i < line_count; ++i)
    {
        const TEXT_LINE& line = layout.lines[static_cast<size_t>(i)];
        const int x = place_x(style, x1, x2, box, line.width, layout.mark_width(line), line.ellipsis);
        // At the bottom the last line starts at y2 - h. Centred, three lines of 20 in a height of
        // 100 leave 20 above the first.
        int y;
        if (style & TEXT_STYLE_TOP)
            y = y1 + i * h;
        else if (style & TEXT_STYLE_BOTTOM)
            y = y2 - h * (line_count - i);
        else
            y = static_cast<int>((box_height - h * line_count) * 0.5 + 0.5 + y1) + i * h;
        process_and_render_string(s16(x), s16(y), fg, bg, ul, font, w, h, text + line.start, style, line.count,
                                  line.escape);
        // The mark is not part of the text, so it needs a run of its own, right after the line's
        // last glyph.
        if (line.ellipsis || line.hyphen)
            process_and_render_string(s16(x + line.width), s16(y), fg, bg, ul, font, w, h,
                                      line.ellipsis ? ELLIPSIS : HYPHEN, style, -1, 0);
    }
}

// Lays the text out for the box and draws it at once. The whole box is marked dirty, however
// little of it the lines fill.
void IMAGE::draw_multi_line_string(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                   int8_t font, int16_t w, int16_t h, const char* text, int16_t style)
{
    const FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    if (text == nullptr || *text == 0 || !fonts.is_font_valid(font) || w < 1 || h < 1)
        return;
    mark_dirty_area(x1, y1, x2, y2);
    // An underline runs under leading blanks too, so they are kept then.
    const TEXT_LAYOUT layout = layout_multi_line_string(x2 - x1 + 1, y2 - y1 + 1, font, w, h, text, visible(ul));
    draw_multi_line_layout(x1, y1, x2, y2, fg, bg, ul, font, w, h, text, style, layout);
}

// Passes the character on as a string of one byte. A character of 0 makes an empty text, which
// render_string ignores.
void IMAGE::draw_char(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w, int16_t h,
                      char character, int16_t style)
{
    const char text[2] = {character, 0};
    process_and_render_string(x, y, fg, bg, ul, font, w, h, text, style, -1, 0);
}

// Formats as printf does, so the arguments must match the format, and draws the whole result
// without an effect.
void IMAGE::draw_text(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w, int16_t h,
                      const char* format, ...)
{
    // Bounded: a longer text is cut rather than written past the buffer.
    char buffer[FORMAT_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf writes the ending zero within the size given, so at most 5119 characters are
    // drawn.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    process_and_render_string(x, y, fg, bg, ul, font, w, h, buffer, 0, -1, 0);
}

void IMAGE::draw_text(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, const char* format, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // Font and size come from the font manager's defaults at the time of the call, so changing
    // those changes later calls.
    const FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    process_and_render_string(x, y, fg, bg, ul, fonts.default_font, fonts.default_x_size, fonts.default_y_size, buffer,
                              0, -1, 0);
}
