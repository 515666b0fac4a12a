// The progress bar: geometry, drawing, position changes and the immediate
// redraw that lets a long task on the main thread show its progress.
#include "tarn_libs/modules/code/winman/controls/wm_progress_bar.h"

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
    // The style set's run-time boxes the bar copies (their order in
    // WM_STYLE_SET::runtime_boxes).
    constexpr int ALTERNATE_BOX = 10, BACKGROUND_BOX = 13, EMPTY_BOX = 14, FULL_BOX = 15;

    int16_t s16(int value) { return static_cast<int16_t>(value); }

    // The copy comes from malloc because its owners release it with std::free. The text must not
    // be null, so callers test for that first; the result is never null, as a failed allocation
    // ends in fatal_error().
    char* copy_text(const char* text)
    {
        const size_t size = std::strlen(text) + 1;
        char* copy = static_cast<char*>(std::malloc(size));
        if (copy == nullptr)
            fatal_error("WM_PROGRESS_BAR::setup() - allocation failure");
        std::memcpy(copy, text, size);
        return copy;
    }

    // The smallest length a box can be drawn at: its slices across (or
    // down) at the sizes they have in their files; a missing slice is 0.
    int minimum_width(const IMAGE_BOX& box)
    {
        if (box.cache == nullptr)
            return 0;
        return box.cache->get_image_orig_width(box.mid_left) + box.cache->get_image_orig_width(box.mid_mid) +
               box.cache->get_image_orig_width(box.mid_right);
    }

    int minimum_height(const IMAGE_BOX& box)
    {
        if (box.cache == nullptr)
            return 0;
        return box.cache->get_image_orig_height(box.mid_mid) + box.cache->get_image_orig_height(box.top_mid) +
               box.cache->get_image_orig_height(box.bottom_mid);
    }

    // "%ld%%" of a share of 100 (room for any 64-bit share, since pos and
    // max_steps are open fields).
    void percent_text(char (&text)[24], int64_t share)
    {
        // Taking the array by reference keeps sizeof at 24. The longest 64-bit number has 20
        // characters, which with the percent sign and the terminator makes 22.
        std::snprintf(text, sizeof text, "%" PRId64 "%%", share);
    }
}

// ---- life cycle

WM_PROGRESS_BAR::WM_PROGRESS_BAR(int16_t px, int16_t py, int16_t w, int16_t h, const char* label_text,
                                 int32_t maximum, WM_STYLE_SET& style, char window_index, uint8_t hide_text)
    : WM_SCREEN_OBJECT(style.visible, nullptr, nullptr, nullptr, window_index)
{
    // The cache has to be in place before set_images() loads through it; minimum_width() and
    // minimum_height() give 0 for a box without one.
    for (IMAGE_BOX* box : {&background_box, &empty_box, &full_box, &alt_box})
        box->cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    text_flags = static_cast<uint16_t>(style.get_text_drawing_flags());
    // Translates the style set's bits into the bar's own. The border bit is turned round: the
    // style says when to draw one, the bar says when not to.
    uint8_t flags = 0;
    if (!(style.flags & WM_STYLE_SET::DRAW_BORDER))
        flags |= NO_BORDER;
    if (style.flags & WM_STYLE_SET::DONT_RESIZE_IMAGE)
        flags |= DONT_RESIZE_IMAGE;
    if (style.flags & WM_STYLE_SET::PB_ONLY_DRAW_BAR)
        flags |= ONLY_DRAW_BAR;
    if (style.flags & WM_STYLE_SET::PB_VERTICAL)
        flags |= VERTICAL;
    if (style.flags & WM_STYLE_SET::PB_POSITION_TEXT_ON_BAR)
        flags |= TEXT_ON_BAR;
    if (style.flags & WM_STYLE_SET::PB_DRAW_ALT_PERCENTAGE)
        flags |= DRAW_ALT_PERCENTAGE;
    if (hide_text)
        flags |= HIDE_TEXT;
    setup(px, py, w, h, label_text, maximum, style.bg_colour, style.fg_colour, style.highlight_colour, flags,
          style.font, style.font_x_sz, style.font_y_sz, style.border_left_gap, style.border_right_gap,
          style.border_top_gap, style.border_bottom_gap);
    // A style without an image file name loads no boxes, even when it has run-time ones.
    if (style.image_filename)
        set_images(style.image_path, style.image_filename, &style);
}

WM_PROGRESS_BAR::~WM_PROGRESS_BAR()
{
    std::free(label);
    std::free(custom_bar_string);
    for (IMAGE_BOX* box : {&background_box, &empty_box, &full_box, &alt_box})
        box->clear_images();
}

void WM_PROGRESS_BAR::setup(int16_t px, int16_t py, int16_t w, int16_t h, const char* label_text, int32_t maximum,
                            COLOUR background, COLOUR text, COLOUR bar, uint8_t flags, int8_t font_slot,
                            int16_t font_x, int16_t font_y, int16_t gap_left, int16_t gap_right, int16_t gap_top,
                            int16_t gap_bottom)
{
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    // For the font, its sizes and the four gaps, -1 asks for a default. The font values come from
    // the font manager and stay at -1 if there is none.
    font = font_slot == -1 && fonts ? fonts->default_font : font_slot;
    font_x_size = font_x == -1 && fonts ? fonts->default_x_size : font_x;
    font_y_size = font_y == -1 && fonts ? fonts->default_y_size : font_y;
    // The side gaps default to half the character width, so a font_x_size of 8 gives 4. The sizes
    // must therefore be settled first.
    left_gap = gap_left == -1 ? s16(font_x_size / 2) : gap_left;
    right_gap = gap_right == -1 ? s16(font_x_size / 2) : gap_right;
    // The text line centred down the object; never a negative gap.
    const int spare = h - font_y_size;
    // An object 30 high with a font 14 high has 16 spare and gets 8 above and below. A spare of -1
    // needs no special case, because -1 / 2 is cut to 0.
    const int16_t centred = spare < -1 ? 0 : s16(spare / 2);
    top_gap = gap_top == -1 ? centred : gap_top;
    bottom_gap = gap_bottom == -1 ? centred : gap_bottom;

    x = px;
    y = py;
    width = w;
    height = h;
    max_steps = maximum;
    bar_flags = flags;
    pos = 0;
    std::free(custom_bar_string);
    custom_bar_string = nullptr;
    background_colour = background;
    label_colour = bar_text_colour = alt_bar_text_colour = text;
    bar_colour = bar;
    // Until set_alt_bar_colour() gives it a colour, a plain bar paints nothing over its unfilled
    // part.
    alt_bar_colour = COLOUR_INVISIBLE;

    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // Without a window manager setup() ends here, before the bounds check, the label and the kind
    // flag.
    if (manager == nullptr)
        return;
    int16_t window_width = 0, window_height = 0;
    // Touching the edge is allowed: a bar at x 0 and 640 wide fits a layout 640 wide, while 641 is
    // a fatal error.
    if (manager->get_layout_size(window, window_width, window_height) &&
        (px < 0 || py < 0 || px + w > window_width || py + h > window_height))
        fatal_error("WM_PROGRESS_BAR::setup() - bar coordinates error");
    // The old label is freed before the new text is copied, so label_text must not point into it.
    // A vertical bar gets no label, which lets bar_rect() treat a label as lying beside the bar.
    std::free(label);
    label = label_text && !(flags & VERTICAL) ? copy_text(label_text) : nullptr;
    kind_flags |= KIND_PROGRESS_BAR;
}

// ---- images

uint8_t WM_PROGRESS_BAR::set_images(const char* folder, const char* name, WM_STYLE_SET* style)
{
    // Boxes that the style already holds are copied and the folder and name are ignored. Where the
    // style lacks a box, the bar keeps the one it had.
    if (style && style->runtime_loaded)
    {
        const struct
        {
            IMAGE_BOX* box;
            int index;
        } copies[] = {{&background_box, BACKGROUND_BOX}, {&empty_box, EMPTY_BOX}, {&full_box, FULL_BOX},
                      {&alt_box, ALTERNATE_BOX}};
        for (const auto& c : copies)
            if (const IMAGE_BOX* source = style->runtime_boxes[c.index])
                *c.box = *source;
        return is_graphical();
    }
    // No name means no images: the bar goes back to plain fills and the result is 0.
    if (name == nullptr)
    {
        clear_images();
        return 0;
    }
    const struct
    {
        IMAGE_BOX* box;
        const char* suffix;
    } loads[] = {{&background_box, "_bg"}, {&empty_box, "_empty"}, {&full_box, "_full"}, {&alt_box, "_alt"}};
    for (const auto& l : loads)
    {
        char box_name[IMAGE_CACHE::NAME_SIZE];
        // A name of "steel" gives "steel_bg", "steel_empty", "steel_full" and "steel_alt"; a name
        // too long for the buffer is cut short.
        std::snprintf(box_name, sizeof box_name, "%s%s", name, l.suffix);
        l.box->load_images(folder, box_name, IMAGE_CACHE::OPEN_LOOK_UP_ONLY);
    }
    return is_graphical();
}

void WM_PROGRESS_BAR::clear_images()
{
    background_box.clear_images();
    empty_box.clear_images();
    full_box.clear_images();
}

uint8_t WM_PROGRESS_BAR::is_graphical() const
{
    // The empty and the full box decide alone. The alternate box is optional and is tested where
    // it is used.
    return empty_box.are_images_valid() && full_box.are_images_valid();
}

// ---- geometry

WM_PROGRESS_BAR::BAR WM_PROGRESS_BAR::bar_rect()
{
    BAR b{};
    const bool with_label = label != nullptr && !(bar_flags & ONLY_DRAW_BAR);
    if (with_label)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        b.label_width = fonts ? fonts->get_string_width(font, font_x_size, font_y_size, label, -1, 0) : 0;
        // The left gap counts twice, before the label and between label and bar. At x 10, width
        // 200, gaps of 4 and a label 50 wide, the bar is 200 - 8 - 4 - 50 = 138 wide and runs from
        // 68 to 205. Large gaps can make the width zero or negative, which the drawing code tests
        // for.
        b.width = width - 2 * left_gap - right_gap - b.label_width;
        b.x1 = x + 2 * left_gap + b.label_width;
    }
    else
    {
        b.width = width - left_gap - right_gap;
        b.x1 = x + left_gap;
    }
    b.height = height - top_gap - bottom_gap;
    b.y1 = y + top_gap;
    b.y2 = b.y1 + b.height - 1;
    b.x2 = b.x1 + b.width - 1;
    return b;
}

int64_t WM_PROGRESS_BAR::fill_length(int64_t position, int64_t maximum, int64_t length)
{
    // 64 bits: position x length overflows 32 bits for large maxima.
    if (maximum == 0)
        return length + 1;
    // Position 50 of 100 over 138 pixels gives 69 + 1 = 70, position 0 gives 1, and position 100
    // gives 139, one more than the bar has. The drawing code cuts that back.
    return std::max<int64_t>(1, position * length / maximum + 1);
}

uint8_t WM_PROGRESS_BAR::needs_redraw(int32_t old_pos, int32_t old_max, int32_t new_pos, int32_t new_max)
{
    // Compares lengths in pixels, so small steps on a long scale cost no drawing: with 1000 steps
    // over 138 pixels, positions 500 and 501 both give 70, and 508 is the first to give 71.
    const BAR b = bar_rect();
    const int length = (bar_flags & VERTICAL) ? b.height : b.width;
    // Cut to 16 bits as the drawing's coordinates are.
    return static_cast<int16_t>(fill_length(old_pos, old_max, length)) !=
           static_cast<int16_t>(fill_length(new_pos, new_max, length));
}

// ---- drawing

void WM_PROGRESS_BAR::draw_text(const char* text, int left, int top, int right, int bottom, COLOUR colour)
{
    // look() sends its texts through this same call, with the back buffer's measured_text set to
    // collect their bounds.
    if (IMAGE* back = get_back_buffer(-1))
        back->draw_single_line_string(s16(left), s16(top), s16(right), s16(bottom), colour, COLOUR_INVISIBLE,
                                      COLOUR_INVISIBLE, font, font_x_size, font_y_size, text,
                                      static_cast<int16_t>(text_flags), nullptr);
}

WM_PROGRESS_BAR::FILL WM_PROGRESS_BAR::fill_of(const BAR& b, bool graphical)
{
    FILL f{};
    if (!(bar_flags & VERTICAL))
    {
        // Cut to 16 bits in the same way as in needs_redraw(), so the test and the drawing agree
        // on the length.
        const int n = static_cast<int16_t>(fill_length(pos, max_steps, b.width));
        if (!graphical)
        {
            f.full = f.alternate = f.split = n;
            return f;
        }
        // A box is not drawn shorter than its slices: with slices of 4, 1 and 4 pixels, a length
        // of 3 is raised to 9.
        f.full = std::max(n, minimum_width(full_box));
        // The alternate part starts where the full box ends, or further on if the alternate box's
        // own minimum is larger. Without valid alternate images the two lengths are equal.
        f.alternate = alt_box.are_images_valid() ? std::max(f.full, minimum_width(alt_box)) : f.full;
        f.split = f.alternate;
        return f;
    }
    const int n = static_cast<int16_t>(fill_length(pos, max_steps, b.height));
    if (!graphical)
    {
        f.full = f.alternate = n;
        // Down the bar the split is the unfilled length from the top: height 100 and a fill of 30
        // give 70. At the maximum the fill is 101 and the split is -1.
        f.split = b.height - n;
        return f;
    }
    // The box minimums raise the filled length, as across: raising the
    // unfilled one would keep the bar from ever filling.
    f.full = std::max(n, minimum_height(full_box));
    f.alternate = alt_box.are_images_valid() ? std::max(f.full, minimum_height(alt_box)) : f.full;
    f.split = b.height - f.alternate;
    return f;
}

void WM_PROGRESS_BAR::draw_object()
{
    // Set before the buffer is fetched, so the object counts as shown even when there is nothing
    // to draw on.
    shown = 1;
    IMAGE* back = get_back_buffer(-1);
    if (back == nullptr)
        return;
    const BAR b = bar_rect();
    const bool graphical = is_graphical();
    const bool vertical = (bar_flags & VERTICAL) != 0;

    // With ONLY_DRAW_BAR the background, the label and the empty box are left out; the filled part
    // and the texts are still drawn.
    if (!(bar_flags & ONLY_DRAW_BAR))
    {
        if (graphical)
            background_box.draw(x, y, s16(x + width - 1), s16(y + height - 1), back, 0, IMAGE_COPY_TYPE_BLEND);
        else if (background_colour.get_alpha() != 0)
            back->fill_rect(x, y, s16(x + width - 1), s16(y + height - 1), background_colour, 1);
        if (label && !vertical)
            draw_text(label, x + left_gap, y + top_gap, x + left_gap + b.label_width, y + height - bottom_gap - 1,
                      label_colour);
        // Covers the whole bar, so it has to come before the full and alternate boxes that are
        // laid over it.
        if (graphical)
            empty_box.draw(s16(b.x1), s16(b.y1), s16(b.x2), s16(b.y2), back, 0, IMAGE_COPY_TYPE_BLEND);
    }

    // An object too small for its gaps has no bar to fill.
    if (b.width < 1 || b.height < 1)
        return;

    // The split between the filled and the unfilled part: a length along
    // the bar from x1 across, or the unfilled length down from y1. The
    // parts are cut to the bar: at the maximum the fill rule reaches past
    // its end, and the unfilled part is then empty.
    const FILL f = fill_of(b, graphical);
    if (!vertical)
    {
        if (!graphical)
        {
            // The rectangle includes its last column, x1 + full. The alternate part starts on that
            // same column and is painted second, so where it is visible it takes the column over.
            // With x1 68, x2 205 and a fill of 70, the fill runs to 138 and the alternate part
            // from 138 to 205; at a fill of 139 the start would be 207, and no alternate part is
            // drawn.
            back->fill_rect(s16(b.x1), s16(b.y1), s16(std::min(b.x1 + f.full, b.x2)), s16(b.y2), bar_colour, 1);
            if (alt_bar_colour.get_alpha() != 0 && b.x1 + f.full <= b.x2)
                back->fill_rect(s16(b.x1 + f.full), s16(b.y1), s16(b.x2), s16(b.y2), alt_bar_colour, 1);
        }
        else
        {
            full_box.draw(s16(b.x1), s16(b.y1), s16(std::min(b.x1 + f.full, b.x2)), s16(b.y2), back, 0,
                          IMAGE_COPY_TYPE_BLEND);
            // Starts from the alternate length, not the full one, since the alternate box's
            // minimum may have pushed it further along.
            if (alt_box.are_images_valid() && b.x1 + f.alternate <= b.x2)
                alt_box.draw(s16(b.x1 + f.alternate), s16(b.y1), s16(b.x2), s16(b.y2), back, 0,
                             IMAGE_COPY_TYPE_BLEND);
        }
    }
    else
    {
        if (!graphical)
        {
            // The filled part grows from the bottom. With height 100 and a fill of 30 it starts at
            // y1 + 70. At the maximum this is -1, so the start is held at y1 and the alternate
            // part is skipped.
            const int empty = b.height - f.full;
            back->fill_rect(s16(b.x1), s16(std::max(b.y1 + empty, b.y1)), s16(b.x2), s16(b.y2), bar_colour, 1);
            if (alt_bar_colour.get_alpha() != 0 && empty >= 0)
                back->fill_rect(s16(b.x1), s16(b.y1), s16(b.x2), s16(b.y1 + empty), alt_bar_colour, 1);
        }
        else
        {
            const int empty = b.height - f.full;
            full_box.draw(s16(b.x1), s16(std::max(b.y1 + empty, b.y1)), s16(b.x2), s16(b.y2), back, 0,
                          IMAGE_COPY_TYPE_BLEND);
            // Ends one row before the split, and a split below 1 leaves no row to draw.
            if (alt_box.are_images_valid() && f.split >= 1)
                alt_box.draw(s16(b.x1), s16(b.y1), s16(b.x2), s16(b.y1 + f.split - 1), back, 0,
                             IMAGE_COPY_TYPE_BLEND);
        }
    }
    // The texts come last so that they lie on top of the fill.
    draw_texts(b, f.split);
}

void WM_PROGRESS_BAR::draw_texts(const BAR& b, int split)
{
    const bool vertical = (bar_flags & VERTICAL) != 0;
    // The percentages are formatted only where they are shown.
    char percent[24];
    int64_t share = 100;
    // Widened first, because a position above 21474836 times 100 no longer fits 32 bits. The
    // division cuts down: 508 of 1000 shows 50%.
    if (max_steps != 0)
        share = static_cast<int64_t>(pos) * 100 / max_steps;
    if (custom_bar_string == nullptr)
        percent_text(percent, share);
    // The percent buffer is filled only when there is no custom string, and only then is it read.
    const char* main_text = custom_bar_string ? custom_bar_string : percent;

    // Both boxes start as the whole bar. Without TEXT_ON_BAR the main text keeps that box and does
    // not move with the position.
    int main_box[4] = {b.x1, b.y1, b.x2, b.y2};
    int alt_text_box[4] = {b.x1, b.y1, b.x2, b.y2};
    const bool on_bar = (bar_flags & TEXT_ON_BAR) != 0;
    if (on_bar)
    {
        if (!vertical)
        {
            FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
            const int text_width = fonts ? fonts->get_string_width(font, font_x_size, font_y_size, main_text, -1, 0)
                                         : 0;
            // The main text gets the filled part and the alternate text the unfilled part, with
            // the split as their common edge.
            main_box[2] = b.x1 + split;
            alt_text_box[0] = b.x1 + split;
            for (int* box : {main_box, alt_text_box})
                while (box[2] - box[0] + 1 < text_width)
                {
                    // Growing by one on both sides keeps the text centred on its part: a box 10
                    // wide for a text of 24 gains 7 on each side. It may then reach past the bar,
                    // which is why redraw_change() works from measured text bounds.
                    --box[0];
                    ++box[2];
                }
        }
        else
        {
            // Down the bar the filled part is the lower one, so the main text takes the rows from
            // the split to the bottom.
            main_box[1] = b.y1 + split;
            alt_text_box[3] = b.y1 + split;
            for (int* box : {main_box, alt_text_box})
                while (box[3] - box[1] + 1 < font_y_size)
                {
                    --box[1];
                    ++box[3];
                }
        }
        if ((bar_flags & DRAW_ALT_PERCENTAGE) && alt_bar_text_colour != COLOUR_INVISIBLE)
        {
            // The unfilled share: what the shown percentage leaves to 100.
            char alt_percent[24];
            // Taken from the rounded share, so the two numbers add up to 100: 33% is paired with
            // 67%.
            percent_text(alt_percent, 100 - share);
            draw_text(alt_percent, alt_text_box[0], alt_text_box[1], alt_text_box[2], alt_text_box[3],
                      alt_bar_text_colour);
        }
    }
    // HIDE_TEXT hides only the percentage; a custom string is shown in spite of it.
    if (bar_text_colour != COLOUR_INVISIBLE && !((bar_flags & HIDE_TEXT) && custom_bar_string == nullptr))
        draw_text(main_text, main_box[0], main_box[1], main_box[2], main_box[3], bar_text_colour);
}

// Records the fill and, if asked, the bounds of the texts for the current state. A caller takes
// one look before it changes the bar, and redraw_change() takes another afterwards and compares
// them. Without a back buffer or a bar of at least one pixel the result stays empty.
WM_PROGRESS_BAR::LOOK WM_PROGRESS_BAR::look(bool with_texts)
{
    LOOK seen{};
    IMAGE* back = get_back_buffer(-1);
    const BAR b = bar_rect();
    if (back == nullptr || b.width < 1 || b.height < 1)
        return seen;
    seen.fill = fill_of(b, is_graphical());
    if (with_texts)
    {
        back->measured_text = &seen.texts;
        draw_texts(b, seen.fill.split);
        // Has to be reset, or later text drawing would still write to a local of this call.
        back->measured_text = nullptr;
    }
    return seen;
}

bool WM_PROGRESS_BAR::texts_follow_position() const
{
    // The percentage changes with the position, and a text on the bar moves with the split. Only a
    // custom string centred on the whole bar stays as it is, and set_pos() can then do without
    // measuring texts.
    return custom_bar_string == nullptr || (bar_flags & TEXT_ON_BAR) != 0;
}

namespace
{
    // Whether a box drawn from x1 shows the same pixels left of its right
    // slice at any length down to min_length: three slices across (the left
    // one at x1, the middle tiled from its end, the right one at the end)
    // that no overlay covers and that are not shrunk to fit.
    bool grows_from_its_left(const IMAGE_BOX& box, int min_length)
    {
        if (box.top_left || box.colay || box.solay || box.polay || !box.mid_left || !box.mid_mid || !box.mid_right)
            return false;
        // Both end slices must fit side by side in the shorter length; otherwise they would be
        // shrunk and the left part would change too.
        return min_length >= box.mid_left->width + box.mid_right->width;
    }
}

// Marks only the parts of the object that differ from the look taken before the change, so the new
// state must already be stored. An immediate redraw or a hidden bar needs no comparison and goes
// straight to redraw().
void WM_PROGRESS_BAR::redraw_change(const LOOK& before, bool texts, uint8_t now)
{
    if (now || !shown)
    {
        redraw(now);
        return;
    }
    const LOOK after = look(texts);
    const BAR b = bar_rect();
    const int object_x2 = x + width - 1, object_y2 = y + height - 1;
    // The columns (rows down) of the bar where the fill can differ.
    int from = 0, to = -1;
    if (b.width >= 1 && b.height >= 1 && !(bar_flags & VERTICAL))
    {
        const FILL& o = before.fill;
        const FILL& n = after.fill;
        if (!is_graphical())
        {
            if (o.full != n.full)
            {
                // Begins at the old or new end column, whichever comes first: from 70 to 75 with
                // x1 68, columns 138 to 143 are marked.
                from = b.x1 + std::min(o.full, n.full);
                to = std::min(b.x1 + std::max(o.full, n.full), b.x2);
            }
        }
        else
        {
            // The full box's drawn lengths, cut to the bar as drawn.
            const int shown_before = std::min(b.x1 + o.full, b.x2) - b.x1 + 1;
            const int shown_after = std::min(b.x1 + n.full, b.x2) - b.x1 + 1;
            if (shown_before != shown_after)
            {
                const int shorter = std::min(shown_before, shown_after);
                // Where the box only grows to the right, the shorter length differs from its right
                // slice onwards. With a shorter length of 71 and a right slice of 4, marking
                // starts at x1 + 67. Any other box is marked from its start.
                from = grows_from_its_left(full_box, shorter) ? b.x1 + shorter - full_box.mid_right->width : b.x1;
                to = b.x1 + std::max(shown_before, shown_after) - 1;
            }
            // The alternate box starts at the split: all of it moves.
            if (alt_box.are_images_valid() && o.alternate != n.alternate)
            {
                const int start = b.x1 + std::min(o.alternate, n.alternate);
                // Joins the range found for the full box, or begins a new one if that was empty.
                from = to < from ? start : std::min(from, start);
                to = b.x2;
            }
        }
    }
    else if (b.width >= 1 && b.height >= 1)
    {
        // A vertical bar is marked whole for any change; the range only has to be non-empty here.
        if (before.fill.full != after.fill.full || before.fill.alternate != after.fill.alternate)
        {
            from = b.x1;
            to = b.x2;
        }
    }
    draw_pending = 1;
    // The redraw stays pending, but under a parent that is not drawn no area is marked.
    if (!parent || !parent->drawn)
        return;
    auto mark = [this, object_x2, object_y2](int x1, int y1, int x2, int y2) {
        // Cut to the object, since a widened text box can reach outside it. An area with nothing
        // left is dropped.
        x1 = std::max<int>(x1, x);
        y1 = std::max<int>(y1, y);
        x2 = std::min(x2, object_x2);
        y2 = std::min(y2, object_y2);
        if (x1 <= x2 && y1 <= y2)
            mark_redraw_subarea(s16(x1), s16(y1), s16(x2), s16(y2), 32);
    };
    if (from <= to)
    {
        if (bar_flags & VERTICAL)
            mark(b.x1, b.y1, b.x2, b.y2);
        else
            mark(from, b.y1, to, b.y2);
    }
    TEXT_BOUNDS both = before.texts;
    // The old bounds are needed as well as the new, or remains of the old text would stay where
    // the new one is shorter or has moved.
    both.add(after.texts);
    if (!both.empty())
        mark(both.x1, both.y1, both.x2, both.y2);
}

// ---- state

void WM_PROGRESS_BAR::redraw(uint8_t now)
{
    // Drawing, showing the window and letting the platform's events through all happen within this
    // call, so the bar moves even while a long task holds the main thread. Otherwise a shown bar
    // just asks to be drawn later, and a hidden one does nothing.
    if (now)
    {
        force_draw_object();
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            manager->blit_window(this, 1);
        update_os();
    }
    else if (shown)
        request_draw(0, 0);
}

void WM_PROGRESS_BAR::set_pos(int32_t position, uint8_t now)
{
    // A position outside 0 to max_steps is ignored, not brought into range; max_steps itself is
    // valid.
    if (position < 0 || position > max_steps || position == pos)
        return;
    const int32_t old = pos;
    if (!needs_redraw(old, max_steps, position, max_steps))
    {
        // The position is stored even when no pixel of the fill changes, so small steps still add
        // up.
        pos = position;
        return;
    }
    const bool texts = texts_follow_position();
    // Must be taken while pos still has its old value. It is left empty where redraw_change()
    // would not use it.
    const LOOK before = now || !shown ? LOOK{} : look(texts);
    pos = position;
    redraw_change(before, texts, now);
}

void WM_PROGRESS_BAR::inc_pos(uint8_t now)
{
    // At the maximum a further step does nothing.
    if (pos < max_steps)
        set_pos(pos + 1, now);
}

void WM_PROGRESS_BAR::dec_pos(uint8_t now)
{
    if (pos > 0)
        set_pos(pos - 1, now);
}

void WM_PROGRESS_BAR::set_max_steps(int32_t maximum, uint8_t now)
{
    // Zero is accepted and makes the bar count as full; negative values are ignored.
    if (maximum < 0 || maximum == max_steps)
        return;
    const int32_t old_pos = pos, old_max = max_steps;
    max_steps = maximum;
    // Lowering the maximum pulls the position down with it: position 80 of 100 becomes 50 of 50.
    // The old pair is kept above so that needs_redraw() can compare the two fills.
    if (pos > maximum)
        pos = maximum;
    if (needs_redraw(old_pos, old_max, pos, maximum))
        redraw(now);
}

// Like the other colour setters, this redraws the whole bar without comparing, as a colour affects
// pixels that a change of position would leave alone.
void WM_PROGRESS_BAR::set_bar_colour(COLOUR colour, uint8_t now)
{
    bar_colour = colour;
    redraw(now);
}

void WM_PROGRESS_BAR::set_bar_text_colour(COLOUR colour, uint8_t now)
{
    bar_text_colour = colour;
    redraw(now);
}

void WM_PROGRESS_BAR::set_alt_bar_colour(COLOUR colour, uint8_t now)
{
    alt_bar_colour = colour;
    redraw(now);
}

void WM_PROGRESS_BAR::set_alt_bar_text_colour(COLOUR colour, uint8_t now)
{
    alt_bar_text_colour = colour;
    redraw(now);
}

void WM_PROGRESS_BAR::set_custom_bar_string(const char* text, uint8_t now)
{
    // Measured while the old string is still there, so that its area is redrawn too. Texts are
    // included in any case, because it is the text that changes.
    const LOOK before = now || !shown ? LOOK{} : look(true);
    std::free(custom_bar_string);
    // Null brings the percentage back. The old string is already freed, so the text passed in must
    // not be that string.
    custom_bar_string = text ? copy_text(text) : nullptr;
    redraw_change(before, true, now);
}

void WM_PROGRESS_BAR::update_os()
{
    // One calendar second for all bars: a long task that redraws often
    // still lets the platform's events through once a second.
    static std::time_t last_call = 0;
    const std::time_t second = std::time(nullptr);
    // Tests for a different second, not a later one, so a clock set back does not hold the events
    // up. Many redraws within one second make a single call.
    if (second != last_call)
    {
        process_os_events();
        last_call = second;
    }
}
