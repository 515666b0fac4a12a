// What the label (WM_SCRIPT) and the button (WM_BUTTON) do alike, written
// once over the WM_CAPTION both hold (font and sizes, gaps and spacings,
// text_flags, the icon) and the bits each control gives its text and icon
// options (TEXT_BITS).
//
// Private to the two controls' sources: include nowhere else.
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/param.h"
#include "tarn_libs/modules/code/winman/controls/wm_script.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/font_manager.h"

#include <algorithm>
#include <cstdint>

namespace wm_label
{
    inline int16_t s16(int value) { return static_cast<int16_t>(value); }

    // A width worked out from a text, for a control whose left edge is x:
    // no wider than its right edge can be in 16-bit window coordinates (a
    // longer sum would wrap to a negative width or right edge).
    inline int16_t fitted_width(int value, int x)
    {
        const int widest = std::min(int{INT16_MAX}, INT16_MAX - std::max(x, 0) + 1);
        return s16(std::min(value, widest));
    }

    inline int16_t string_width(int8_t font, int16_t fx, int16_t fy, const char* text)
    {
        if (text == nullptr)
            return 0;
        return FONT_MANAGER::get_instance()->get_string_width(font, fx, fy, text, -1, 0);
    }

    // A box of exactly a left, a middle and a right slice.
    inline bool is_three_across(const IMAGE_BOX& box)
    {
        return box.mid_left && box.mid_mid && box.mid_right && !box.top_mid && !box.bottom_mid && !box.top_left &&
               !box.top_right && !box.bottom_left && !box.bottom_right;
    }

    // Where a control keeps each text and icon option in its text_flags.
    struct TEXT_BITS
    {
        uint32_t left_justify, right_justify, top_align, bottom_align, shadow, inset, icon_left, icon_right, icon_top,
            icon_bottom, icon_attach, wrap, dont_resize_image;
    };

    // A control's bits, from the constants of the same names it declares.
    template <class CONTROL>
    constexpr TEXT_BITS bits_of()
    {
        return {CONTROL::LEFT_JUSTIFY, CONTROL::RIGHT_JUSTIFY, CONTROL::TOP_ALIGN,   CONTROL::BOTTOM_ALIGN,
                CONTROL::SHADOW,       CONTROL::INSET,         CONTROL::ICON_LEFT,   CONTROL::ICON_RIGHT,
                CONTROL::ICON_TOP,     CONTROL::ICON_BOTTOM,   CONTROL::ICON_ATTACH, CONTROL::WRAP,
                CONTROL::DONT_RESIZE_IMAGE};
    }

    // The style set's text and icon options as the control's text_flags;
    // options only one of the controls knows are added by that control.
    inline uint32_t flags_from_style(const WM_STYLE_SET& style, const TEXT_BITS& bits)
    {
        struct BIT
        {
            uint32_t style_flag, control_flag;
        };
        const BIT pairs[] = {
            {WM_STYLE_SET::LEFT_JUSTIFY_TEXT, bits.left_justify},
            {WM_STYLE_SET::RIGHT_JUSTIFY_TEXT, bits.right_justify},
            {WM_STYLE_SET::TOP_ALIGN_TEXT, bits.top_align},
            {WM_STYLE_SET::BOTTOM_ALIGN_TEXT, bits.bottom_align},
            {WM_STYLE_SET::SHADOW_TEXT, bits.shadow},
            {WM_STYLE_SET::INSET_TEXT, bits.inset},
            {WM_STYLE_SET::ICON_LEFT, bits.icon_left},
            {WM_STYLE_SET::ICON_RIGHT, bits.icon_right},
            {WM_STYLE_SET::ICON_TOP, bits.icon_top},
            {WM_STYLE_SET::ICON_BOTTOM, bits.icon_bottom},
            {WM_STYLE_SET::ICON_ATTACH_TO_TEXT, bits.icon_attach},
            {WM_STYLE_SET::WRAP_TEXT, bits.wrap},
            {WM_STYLE_SET::DONT_RESIZE_IMAGE, bits.dont_resize_image},
        };
        uint32_t flags = 0;
        for (const BIT& bit : pairs)
            if (style.flags & bit.style_flag)
                flags |= bit.control_flag;
        return flags;
    }

    // -1 asks for the font manager's default font or size, for a gap 0,
    // and for a spacing the left (across) or top (down) gap.
    inline void set_font_and_gaps(WM_CAPTION& caption, int8_t font, int16_t fx, int16_t fy, int16_t left,
                                  int16_t right, int16_t top, int16_t bottom, int16_t xs, int16_t ys)
    {
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        caption.font = font == -1 ? fonts->default_font : font;
        caption.font_x_size = fx == -1 ? fonts->default_x_size : fx;
        caption.font_y_size = fy == -1 ? fonts->default_y_size : fy;
        caption.left_gap = left == -1 ? 0 : left;
        caption.right_gap = right == -1 ? 0 : right;
        caption.top_gap = top == -1 ? 0 : top;
        caption.bottom_gap = bottom == -1 ? 0 : bottom;
        caption.x_spacing = xs == -1 ? caption.left_gap : xs;
        caption.y_spacing = ys == -1 ? caption.top_gap : ys;
    }

    // The control's width and height from the corners (set_font_and_gaps
    // first): a negative x2 fits the text (null measures as ""), a negative
    // y2 takes the height of a box of three slices across, else the font's.
    inline void set_size(WM_SCREEN_OBJECT& control, const WM_CAPTION& caption, int16_t x1, int16_t y1, int16_t x2,
                         int16_t y2, const char* measured, const IMAGE_BOX& box)
    {
        if (x2 < 0)
            control.width = fitted_width(caption.left_gap + caption.right_gap +
                                             string_width(caption.font, caption.font_x_size, caption.font_y_size,
                                                          measured ? measured : ""),
                                         x1);
        else
            control.width = s16(x2 - x1 + 1);
        if (y2 >= 0)
            control.height = s16(y2 - y1 + 1);
        else if (box.are_images_valid() && is_three_across(box))
            control.height = box.cache->get_image_orig_height(box.mid_mid);
        else
            control.height = s16(caption.top_gap + caption.bottom_gap + caption.font_y_size);
    }

    // The IMAGE text-drawing bits of text_flags; shadow and inset only
    // with effects.
    inline int16_t image_text_flags(const WM_CAPTION& caption, const TEXT_BITS& bits, bool effects)
    {
        const uint32_t flags = caption.text_flags;
        int16_t style = 0;
        if (flags & bits.left_justify)
            style |= TEXT_STYLE_LEFT;
        if (flags & bits.right_justify)
            style |= TEXT_STYLE_RIGHT;
        if (flags & bits.top_align)
            style |= TEXT_STYLE_TOP;
        if (flags & bits.bottom_align)
            style |= TEXT_STYLE_BOTTOM;
        if (effects && (flags & bits.shadow))
            style |= TEXT_STYLE_SHADOW;
        if (effects && (flags & bits.inset))
            style |= TEXT_STYLE_INSET;
        return style;
    }

    // What draw_text_and_icon draws with, beyond the control's caption.
    struct TEXT_LOOK
    {
        const char* text = nullptr;
        COLOUR colour = COLOUR_BLACK;
        COLOUR underline = COLOUR_INVISIBLE;
        int16_t style = 0;  // image_text_flags
        int press = 0;      // the pressed button's offset down and right
        // The label puts its own clip back before the icon as well as after
        // it; only an empty clip (off the buffer) tells the two apart.
        bool reclip_before_icon = false;
        // The clip the control is drawn in, before its own rectangle: the
        // furthest its text's ink may reach.
        int16_t outer[4] = {-1, -1, -1, -1};
    };

    // The icon and the text inside the control, clipped to area (the
    // control's clip on back); the text's ink also reaches past its box by
    // its glyphs' overhang (a slanted last letter of a label fitted to its
    // text), within look.outer, and the control's ink_left and ink_right
    // say how far that is past its sides. Raised top and bottom gaps stay
    // raised; the left and right ones count for this draw only. Whether the
    // text was cut short.
    inline uint8_t draw_text_and_icon(WM_SCREEN_OBJECT& control, WM_CAPTION& caption, const TEXT_BITS& bits,
                                      IMAGE* back, const int16_t area[4], const TEXT_LOOK& look)
    {
        const int x = control.x, y = control.y, width = control.width, height = control.height;
        const int x2 = x + width - 1, y2 = y + height - 1;
        const int p = look.press;
        const uint32_t flags = caption.text_flags;

        WM_LABEL_LAYOUT layout;
        layout.x = x;
        layout.y = y;
        layout.w = width;
        layout.h = height;
        layout.left = caption.left_gap;
        layout.right = caption.right_gap;
        layout.top = caption.top_gap;
        layout.bottom = caption.bottom_gap;
        layout.tw = string_width(caption.font, caption.font_x_size, caption.font_y_size, look.text);
        layout.th = caption.font_y_size;
        layout.left_justify = flags & bits.left_justify;
        layout.right_justify = flags & bits.right_justify;
        layout.top_align = flags & bits.top_align;
        layout.bottom_align = flags & bits.bottom_align;
        layout.press = p;
        layout.place_text();
        caption.top_gap = s16(layout.top);
        caption.bottom_gap = s16(layout.bottom);

        IMAGE& icon = caption.icon;
        if (icon.width != 0 && icon.pixels != nullptr)
        {
            int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
            bool side_h = false, side_v = false;
            layout.icon_cell(icon.width, icon.height, caption.x_spacing, caption.y_spacing, flags & bits.icon_left,
                             flags & bits.icon_right, flags & bits.icon_top, flags & bits.icon_bottom,
                             flags & bits.icon_attach, cx1, cy1, cx2, cy2, side_h, side_v);
            if (look.reclip_before_icon)
                back->set_active_area(area[0], area[1], area[2], area[3]);
            back->add_rect_to_active_area(s16(side_h ? cx1 : x), s16(side_v ? cy1 : y), s16(side_h ? cx2 : x2),
                                          s16(side_v ? cy2 : y2));
            const int ix = cx1 + (cx2 - cx1 - icon.width) / 2 + p;
            const int iy = cy1 + (cy2 - cy1 - icon.height) / 2 + p;
            back->copy(&icon, 0, 0, s16(ix), s16(iy), icon.width, icon.height, IMAGE_COPY_TYPE_BLEND, 255);
            back->set_active_area(area[0], area[1], area[2], area[3]);
            caption.icon_x1 = s16(ix);
            caption.icon_x2 = s16(cx2);
        }

        const int L = layout.left, R = layout.right, T = layout.top, B = layout.bottom;
        // The layout places the text by its advances alone; a pressed
        // control's text moves p further right, and p further down: its
        // last rows (descenders at the text's bottom) go into the bottom
        // gap, never below the control, whose ink below it is not kept.
        const INK_OVERHANG ink =
            look.text != nullptr ? FONT_MANAGER::get_instance()->get_ink_overhang(
                                       caption.font, caption.font_x_size, caption.font_y_size, look.text, -1, 0)
                                 : INK_OVERHANG{};
        const int ink_left = ink.left, ink_right = ink.right + p;
        control.ink_left = s16(std::max(0, ink_left - L));
        control.ink_right = s16(std::max(0, ink_right - R));
        if (look.outer[0] != -1)
            back->set_active_area(look.outer[0], look.outer[1], look.outer[2], look.outer[3]);
        back->add_rect_to_active_area(s16(x + L - ink_left), s16(y + T), s16(x + width - R - 1 + ink_right),
                                      s16(std::min(y + height - B - 1 + p, y2)));
        uint8_t cut = 0;
        if (look.text != nullptr && back->active_x1 != -1)
        {
            const int8_t font = caption.font;
            const int16_t fx = caption.font_x_size, fy = caption.font_y_size;
            if (flags & bits.wrap)
                back->draw_multi_line_string(s16(x + L + p), s16(y + T + p), s16(x + width - R - 1 + p),
                                             s16(y + height - B - 1 + p), look.colour, COLOUR_INVISIBLE,
                                             look.underline, font, fx, fy, look.text, look.style);
            else
                back->draw_single_line_string(s16(std::max(x + L, layout.tx) + p), s16(std::max(y + T, layout.ty) + p),
                                              s16(std::min(x + width - R - 1, layout.tx + layout.tw - 1) + p),
                                              s16(std::min(y + height - B - 1, layout.ty + layout.th - 1) + p),
                                              look.colour, COLOUR_INVISIBLE, look.underline, font, fx, fy, look.text,
                                              look.style, &cut);
        }
        return cut;
    }

    // The flashing text's phase for this pass: a change redraws.
    inline void update_flashing(WM_SCREEN_OBJECT& control, const PARAMETER& flashing_text, uint16_t flash_mask,
                                uint8_t& flashing_on)
    {
        const char* flash = flashing_text.type == PARAMETER::TYPE_TEXT ? flashing_text.value.text : nullptr;
        if (flash != nullptr && *flash != 0 && control.shown)
        {
            const uint8_t wanted = (WM_SCREEN_OBJECT::flashing_flags & flash_mask) != 0;
            if (wanted != flashing_on)
            {
                flashing_on = wanted;
                control.request_draw(0, 0);
            }
        }
    }

    // Shown on the focal window, in a child or in the rectangle; with a
    // mask box, only on its opaque pixels.
    inline uint8_t is_in_it(WM_SCREEN_OBJECT& control, int16_t px, int16_t py, const IMAGE_BOX* mask)
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        if (!control.shown || manager == nullptr || !manager->is_object_on_focal_window(&control))
            return 0;
        if (control.is_in_child(px, py))
            return 1;
        if (!control.is_in_me(px, py))
            return 0;
        if (mask != nullptr)
            return mask->is_in_it(s16(px - control.x), s16(py - control.y), control.width, control.height) ? 1 : 0;
        return 1;
    }
}
