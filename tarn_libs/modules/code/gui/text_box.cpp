// TEXT_BOX: the object, its flags, the properties that lay it out again and
// its focus ring. The layout itself is in text_box_layout.cpp.
#include "tarn_libs/modules/code/gui/text_box.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/tagged_text.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/tarn_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Holds the state of a text box and turns changes to it into a new layout. Most setters follow one
// path: leave early if nothing changed, store the value, call refresh(0), then
// end_of_text_cursor_step. The laid-out parts are children of one background script, which stays
// while clear_layout empties it; rebuild and resize do that before refreshing. Throughout,
// max_text_length is kept at or above the length of the text. The substitutions are static and so
// shared by the boxes, while texts, tags and history belong to one box.
TEXT_BOX::TAG_OBJECT_HOOK TEXT_BOX::create_tag_object_callback = nullptr;
PTRARRAY TEXT_BOX::substitution_array(10);

namespace
{
    int32_t length_of(const char* text) { return static_cast<int32_t>(std::strlen(text)); }
}

// The rectangle is inclusive, and a negative x2 or y2 asks for automatic size. The background must
// exist before set_text, because the layout is built on it.
TEXT_BOX::TEXT_BOX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text_in, int32_t max_length,
                   const char* valid, int32_t flags_in, const char* prefix, HANDLE_CALLBACK callback, void* data1,
                   void* data2, char window_index)
    : WM_SCREEN_OBJECT(1, callback, data1, data2, window_index), tags(10, delete_tag_callback),
      history(10, delete_history_text_callback)
{
    static int32_t TEXT_BOX_BACKGROUND_INDEX = -1;
    WM_STYLE_SET* background_style = GUI_SKIN::get_style_set("TEXT_BOX_BACKGROUND", prefix, &TEXT_BOX_BACKGROUND_INDEX);

    x = x1;
    y = y1;
    // The flags are set before store_size, which reads FLAG_NO_AUTO_SIZE from them.
    flags = flags_in;
    store_size(x1, x2, width, auto_width);
    store_size(y1, y2, height, auto_height);
    kind_flags |= KIND_TOOLKIT_FRAME;
    std::snprintf(style_prefix, sizeof style_prefix, "%s", prefix != nullptr ? prefix : "");
    // A limit below 1 stands for the default of 256.
    max_text_length = max_length < 1 ? 256 : max_length;
    allowed_focus = (flags & (FLAG_SELECTABLE | FLAG_EDITABLE)) != 0 ? 1 : 0;
    if (valid != nullptr)
    {
        // This copy comes from new[] and is released with delete[], unlike the texts, which use
        // the core allocator. The two must not be mixed.
        valid_chars = new char[std::strlen(valid) + 1];
        std::strcpy(valid_chars, valid);
    }

    background = new WM_SCRIPT(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1),
                               *background_style, "", window);
    add_object(background, 1);

    // A first text longer than the limit raises the limit instead of being cut.
    if (text_in != nullptr && length_of(text_in) > max_text_length)
        max_text_length = length_of(text_in);
    set_text(text_in, 0);
    refresh(0);
    end_of_text_cursor_step();
}

TEXT_BOX::~TEXT_BOX()
{
    // The menu and the hint are taken away first, while the texts and members of the box are still
    // whole.
    close_context_menu();
    set_hint_text(nullptr);
    HXCORE::MEMORY_LIBC::free(text);
    delete[] valid_chars;
    HXCORE::MEMORY_LIBC::free(default_text);
    HXCORE::MEMORY_LIBC::free(prefix_text);
    history.clear();
    tags.clear();
    text = default_text = prefix_text = valid_chars = nullptr;
}

void TEXT_BOX::store_size(int16_t origin, int16_t corner, int16_t& size, uint8_t& automatic) const
{
    if (corner < 0 && !(flags & FLAG_NO_AUTO_SIZE))
    {
        size = 32767;
        automatic = 1;
    }
    else
    {
        size = static_cast<int16_t>(corner - origin + 1);
        automatic = 0;
    }
}

void TEXT_BOX::clear_layout()
{
    if (background != nullptr)
    {
        // The walk goes over a snapshot because remove_object changes the child list. An entry may
        // come back null, hence the test.
        WM_OBJECT_SNAPSHOT walk(&background->children);
        for (int32_t i = 0; i < walk.size(); ++i)
            if (WM_SCREEN_OBJECT* child = walk.at(i))
                background->remove_object(child, 1, 0);
    }
    // These pointed into the layout just removed and would dangle if they were kept.
    grid = nullptr;
    info_line = nullptr;
}

// Unlike a bare refresh(0), this throws the old parts away first. It does not call
// end_of_text_cursor_step.
void TEXT_BOX::rebuild()
{
    clear_layout();
    refresh(0);
}

// Without force, the same text again changes nothing, so the view and caret stay as they are. A
// null text is not compared and goes through to the copy.
void TEXT_BOX::set_text(const char* new_text, uint8_t force)
{
    if (!force && new_text != nullptr && text != nullptr && std::strcmp(new_text, text) == 0)
        return;
    // The copy is made before the old text is freed, since new_text may point into it. Later code
    // reads text without a null test, so text_box_copy_text has to return a string for null too.
    char* replacement = text_box_copy_text(new_text);
    HXCORE::MEMORY_LIBC::free(text);
    text = replacement;
    // The limit grows with the text and does not shrink again: with a limit of 256, a text of 300
    // characters moves it to 300.
    if (length_of(text) > max_text_length)
        max_text_length = length_of(text);
    refresh(0);
    end_of_text_cursor_step();
}

namespace
{
    // Stores a copy in slot; false when nothing changed (null over none,
    // or the same text again).
    bool replace_text(char*& slot, const char* new_text)
    {
        if (new_text == nullptr)
        {
            if (slot == nullptr)
                return false;
            HXCORE::MEMORY_LIBC::free(slot);
            slot = nullptr;
            return true;
        }
        if (slot != nullptr && std::strcmp(slot, new_text) == 0)
            return false;
        // Copying comes before freeing here too, so a caller may pass a pointer into the slot's
        // own text.
        char* replacement = text_box_copy_text(new_text);
        HXCORE::MEMORY_LIBC::free(slot);
        slot = replacement;
        return true;
    }
}

// An empty box without focus only stores the new prefix; its present layout is left alone.
void TEXT_BOX::set_prefix_text(const char* new_text)
{
    if (!replace_text(prefix_text, new_text))
        return;
    if (has_focus() || *text != '\0')
        rebuild();
}

// A focused box only stores the new default text and keeps its layout, so typing is not disturbed.
void TEXT_BOX::set_default_text(const char* new_text)
{
    if (!replace_text(default_text, new_text))
        return;
    if (!has_focus())
        rebuild();
}

void TEXT_BOX::set_hint_text(const char* new_text)
{
    // The mark-up is stripped from a private copy: callers pass string
    // literals and texts they keep.
    char* stripped = nullptr;
    if (new_text != nullptr && *new_text != '\0')
    {
        stripped = text_box_copy_text(new_text);
        TAGGED_TEXT::remove_tags_from_text(stripped);
    }
    // Null and empty texts both arrive as a null hint. The stripped copy is freed right after this
    // call, so the hint must not hold on to that pointer.
    wm_hint::set_text(*this, WM_HINT_SLOT{hint, hint_time, hint_mouse_x, hint_mouse_y}, stripped);
    HXCORE::MEMORY_LIBC::free(stripped);
}

char* TEXT_BOX::get_hint_text() const
{
    return wm_hint::get_text(hint);
}

// The pixels are copied into the caption of the background, so the caller keeps its image and
// later changes to it do not show here.
void TEXT_BOX::set_icon_image(IMAGE& image)
{
    if (background == nullptr)
        return;
    background->caption.icon.reset(image.width, image.height);
    background->caption.icon.copy(&image, 0, 0, 0, 0, image.width, image.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    if (background->shown)
        background->request_draw(0, 0);
}

void TEXT_BOX::clear_icon_image()
{
    if (background == nullptr)
        return;
    background->caption.icon.reset(-1, -1);
    if (background->shown)
        background->request_draw(0, 0);
}

// Without a background the result is a shared empty image, so callers need no null test.
IMAGE* TEXT_BOX::get_icon_image()
{
    static IMAGE none(-1, -1);
    return background != nullptr ? &background->caption.icon : &none;
}

void TEXT_BOX::hide(uint8_t modals, uint8_t children)
{
    // The hint is taken down on its own before the box is hidden, or it could stay on the screen
    // without its box.
    if (hint != nullptr)
    {
        wm_hint::take_down(*this, hint);
        hint_mouse_x = hint_mouse_y = -1;
    }
    WM_SCREEN_OBJECT::hide(modals, children);
}

// A negative width or height asks for automatic size unless FLAG_NO_AUTO_SIZE is set. Such a call
// gets past the equal-size test, because an automatic side is stored as 32767 and not as the
// negative number.
void TEXT_BOX::resize(int16_t new_width, int16_t new_height, uint8_t)
{
    static int32_t TEXT_BOX_WORD_INDEX = -1, TEXT_BOX_SCROLLBAR_INDEX = -1;
    WM_STYLE_SET* word_style = GUI_SKIN::get_style_set("TEXT_BOX_WORD", style_prefix, &TEXT_BOX_WORD_INDEX);
    WM_STYLE_SET* scrollbar_style =
        GUI_SKIN::get_style_set("TEXT_BOX_SCROLLBAR", style_prefix, &TEXT_BOX_SCROLLBAR_INDEX);
    if (new_width == width && new_height == height)
        return;
    const bool fit = !(flags & FLAG_NO_AUTO_SIZE);
    auto_width = new_width < 0 && fit;
    width = auto_width ? int16_t{32767} : new_width;
    auto_height = new_height < 0 && fit;
    height = auto_height ? int16_t{32767} : new_height;

    bool too_wide = false;
    // A single-line box is measured once, in the plain word style and without tags. If the text
    // does not fit, it becomes the hint, so that it can still be read in full.
    if (!overflow_tested && !(flags & FLAG_MULTI_LINE))
    {
        char* plain = text_box_copy_text(text);
        TAGGED_TEXT::remove_tags_from_text(plain);
        TEXT_BOX_WORD measure(0, 0, -1, -1, *word_style, plain, window);
        // Example: a width of 200 with gaps of 4 and 4 and a scrollbar of 12 leaves 180; a text
        // 180 wide fits, one of 181 does not.
        const int32_t room = width - word_style->get_object_left_gap() - word_style->get_object_right_gap() -
                             scrollbar_style->grid_scrollbar_width;
        if (measure.width > room)
        {
            too_wide = true;
            set_hint_text(plain);
        }
        HXCORE::MEMORY_LIBC::free(plain);
        overflow_tested = 1;
    }

    // The old parts were laid out for the old size, so they go before the background is resized.
    clear_layout();
    if (background != nullptr)
        background->resize(width, height, 1);
    refresh(0);
    // For a text found too wide, the step to its end is left out.
    if (!too_wide)
        end_of_text_cursor_step();
}

void TEXT_BOX::set_enabled(uint8_t flag)
{
    if (flag == enabled)
        return;
    enabled = flag;
    refresh(0);
    end_of_text_cursor_step();
}

void TEXT_BOX::set_flags(int32_t new_flags)
{
    if (new_flags == flags)
        return;
    flags = new_flags;
    refresh(0);
    end_of_text_cursor_step();
}

// The deltas replace the earlier ones and do not add up. They are limited before the comparison,
// so repeating a value beyond the limit does not lay the box out again.
void TEXT_BOX::set_font_size_deltas(int16_t x_delta, int16_t y_delta)
{
    const auto limited = [](int16_t delta) {
        return static_cast<int16_t>(
            std::clamp<int>(delta, -text_box_markup::MAX_FONT_DELTA, text_box_markup::MAX_FONT_DELTA));
    };
    // These locals hide the box's own position x and y for the rest of the method.
    const int16_t x = limited(x_delta), y = limited(y_delta);
    if (x == base_font_x_delta && y == base_font_y_delta)
        return;
    base_font_x_delta = x;
    base_font_y_delta = y;
    refresh(0);
    end_of_text_cursor_step();
}

void TEXT_BOX::set_max_text_length(int32_t length)
{
    // The limit cannot cut the present text: asking for 10 with 40 characters in the box gives 40.
    if (length < length_of(text))
        length = length_of(text);
    if (length == max_text_length)
        return;
    max_text_length = length;
    refresh(0);
    end_of_text_cursor_step();
}

// Fills out in layers: a copy of the skin's set for bold and italic, then the colours, fading and
// font sizes of the mark-up. Because out is a copy, the later steps do not alter the skin.
void TEXT_BOX::set_style_set(COLOUR& fg, COLOUR& bg, char style, int16_t font_x_delta, int16_t font_y_delta,
                             WM_STYLE_SET& out)
{
    static int32_t TEXT_BOX_WORD_BOLD_ITALIC_INDEX = -1, TEXT_BOX_WORD_BOLD_INDEX = -1,
                   TEXT_BOX_WORD_ITALIC_INDEX = -1, TEXT_BOX_WORD_INDEX = -1;
    const bool bold = (style & text_box_markup::STYLE_BOLD) != 0;
    const bool italic = (style & text_box_markup::STYLE_ITALIC) != 0;
    if (bold && italic)
        out = *GUI_SKIN::get_style_set("TEXT_BOX_WORD_BOLD_ITALIC", style_prefix, &TEXT_BOX_WORD_BOLD_ITALIC_INDEX);
    else if (bold)
        out = *GUI_SKIN::get_style_set("TEXT_BOX_WORD_BOLD", style_prefix, &TEXT_BOX_WORD_BOLD_INDEX);
    else if (italic)
        out = *GUI_SKIN::get_style_set("TEXT_BOX_WORD_ITALIC", style_prefix, &TEXT_BOX_WORD_ITALIC_INDEX);
    else
        out = *GUI_SKIN::get_style_set("TEXT_BOX_WORD", style_prefix, &TEXT_BOX_WORD_INDEX);

    // COLOUR_INVISIBLE means that no colour was given and the skin's own stays.
    if (fg.argb != COLOUR_INVISIBLE.argb)
        out.fg_colour = fg;
    if (bg.argb != COLOUR_INVISIBLE.argb)
        out.bg_colour = bg;
    // Halves the alpha and keeps the colour: 0xFF becomes 0x7F. The mask drops the alpha bit that
    // the shift pushes into red. It runs after the colours are chosen, so a given colour fades
    // too.
    if (style & text_box_markup::STYLE_FADED)
        out.fg_colour = COLOUR((out.fg_colour.argb & 0x00FFFFFFu) | ((out.fg_colour.argb >> 1) & 0x7F000000u));
    FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
    // A negative size stands for the font manager's default and must be resolved before adding:
    // with a default of 12, a delta of 2 gives 14, where -1 + 2 would give 1. With no delta the
    // negative value is left in place.
    if (font_x_delta != 0)
        out.font_x_sz = static_cast<int16_t>((out.font_x_sz < 0 ? fonts->default_x_size : out.font_x_sz) + font_x_delta);
    if (font_y_delta != 0)
        out.font_y_sz = static_cast<int16_t>((out.font_y_sz < 0 ? fonts->default_y_size : out.font_y_sz) + font_y_delta);
}

// Cleans target in place, guided by the flags alone; valid_chars plays no part. The last argument
// is true when mark-up is allowed, the reverse of FLAG_NO_MARKUP.
void TEXT_BOX::remove_invalid_chars(char* target)
{
    text_box_markup::clean_text(target, (flags & FLAG_MULTI_LINE) != 0, (flags & FLAG_KEEP_LEADING_SPACE) != 0,
                                (flags & FLAG_TRIM_TRAILING_SPACES) != 0, (flags & FLAG_NO_MARKUP) == 0);
}

// Keeps one entry for each from_text, compared with case: a known one is overwritten, a new one is
// copied into the list. Boxes already laid out are not refreshed here.
void TEXT_BOX::add_substitution(TEXT_BOX_SUBSTITUTION& substitution)
{
    for (int32_t i = 0; i < substitution_array.count; ++i)
    {
        auto* entry = static_cast<TEXT_BOX_SUBSTITUTION*>(substitution_array[i]);
        if (std::strcmp(entry->from_text, substitution.from_text) == 0)
        {
            *entry = substitution;
            return;
        }
    }
    // The static array is built without a delete callback, so it is set before an entry goes in;
    // otherwise removed entries would not be freed.
    substitution_array.delete_callback = delete_substitution_callback;
    substitution_array.add(new TEXT_BOX_SUBSTITUTION(substitution));
}

// Only from_text is compared, and an unknown one changes nothing. The loop ends at the first
// match, since removing shifts the list and there is no second entry to find.
void TEXT_BOX::delete_substitution(TEXT_BOX_SUBSTITUTION& substitution)
{
    for (int32_t i = 0; i < substitution_array.count; ++i)
    {
        auto* entry = static_cast<TEXT_BOX_SUBSTITUTION*>(substitution_array[i]);
        if (std::strcmp(entry->from_text, substitution.from_text) == 0)
        {
            substitution_array.remove(i);  // its delete callback frees the entry
            return;
        }
    }
}

void TEXT_BOX::check_for_redraw()
{
    WM_SCREEN_OBJECT::check_for_redraw();
    draw_focus_ring();
}

void TEXT_BOX::draw_focus_ring()
{
    // A box the player can only read keeps its view, caret and selection
    // when the keyboard focus arrives (take_focus), so nothing else on it
    // would change. The ring goes over the children, so that an opaque
    // background, the words and the scrollbar never hide it.
    if (!shown || (flags & FLAG_EDITABLE) || !has_focus() || width < 1 || height < 1 || !is_in_redraw_area())
        return;
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // A negative window number is looked up as window 0.
    const WM_REGION* region = manager != nullptr ? manager->get_update_region(window < 0 ? 0 : window) : nullptr;
    IMAGE* back = get_back_buffer(-1);
    if (region == nullptr || back == nullptr || back->pixels == nullptr ||
        is_obscured(region->left, region->top, region->right, region->bottom, 1))
        return;
    static int32_t TEXT_BOX_BACKGROUND_INDEX = -1;
    const COLOUR ring =
        GUI_SKIN::get_style_set("TEXT_BOX_BACKGROUND", style_prefix, &TEXT_BOX_BACKGROUND_INDEX)->active_colour;
    // A skin turns the ring off by giving the active colour an alpha of 0.
    if (ring.get_alpha() == 0)
        return;
    // The back buffer's active area is narrowed to the box below. It is put back at the end, or
    // later drawing into the same buffer would be cut to this box.
    const int16_t saved[4] = {back->active_x1, back->active_y1, back->active_x2, back->active_y2};
    const int16_t x2 = static_cast<int16_t>(x + width - 1), y2 = static_cast<int16_t>(y + height - 1);
    // The edges given to fill_rect are inclusive, so a ring 2 pixels wide needs a band of 1: rows
    // y and y + 1.
    const int16_t band = FOCUS_RING_WIDTH - 1;
    // Cut to the box: the bands of a box narrower than the ring overlap
    // inside it and reach no further.
    back->add_rect_to_active_area(x, y, x2, y2);
    back->fill_rect(x, y, x2, static_cast<int16_t>(y + band), ring, 1);
    back->fill_rect(x, static_cast<int16_t>(y2 - band), x2, y2, ring, 1);
    back->fill_rect(x, y, static_cast<int16_t>(x + band), y2, ring, 1);
    back->fill_rect(static_cast<int16_t>(x2 - band), y, x2, y2, ring, 1);
    back->set_active_area(saved[0], saved[1], saved[2], saved[3]);
}

void TEXT_BOX::delete_tag_callback(void* record)
{
    delete static_cast<TEXT_BOX_TAG*>(record);
}

void TEXT_BOX::delete_substitution_callback(void* record)
{
    delete static_cast<TEXT_BOX_SUBSTITUTION*>(record);
}

void TEXT_BOX::delete_history_text_callback(void* record)
{
    // History entries must therefore be made with new char[], not with the core allocator used for
    // the texts.
    delete[] static_cast<char*>(record);
}

