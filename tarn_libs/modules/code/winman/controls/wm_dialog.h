// WM_DIALOG: a movable panel with an optional title, shown as a modal
// object over a window's pages. It owns a title label and a contents
// container that holds its controls, draws a skin box or a fill behind
// them, fades between opacity levels and slides in and out as its
// EFFECT_INFO says, and is dragged live or by an XOR outline. The floating
// menu and the GUI toolkit's dialogs build on it; the page manager closes a
// window's dialogs through start_fade(0) and start_animation(0).
//
// Promises:
// - Main thread only, within the polling pass.
// - Effect times are measured by unsigned subtraction of the frame clock,
//   so a fade or slide that spans the clock's wrap runs its whole length.
// - get_x() and get_y() answer the resting position, also in mid-slide.
// - When it goes, the dialog is no longer its window's active dialog nor
//   WM_DIALOG::active_dialog.
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdint>

class WM_MANAGER;
class WM_SCRIPT;

// Bits of EFFECT_INFO::flags.
constexpr uint16_t EFFECT_FADE_IN = 0x1;         // fading up from level 0 is animated
constexpr uint16_t EFFECT_FADE_OUT = 0x2;        // fading down to level 0 is animated
constexpr uint16_t EFFECT_FADE_DOWN = 0x4;       // between two non-zero levels, downward
constexpr uint16_t EFFECT_FADE_UP = 0x8;         // between two non-zero levels, upward
constexpr uint16_t EFFECT_SLIDE_IN = 0x10;       // slides in when it opens
constexpr uint16_t EFFECT_SLIDE_OUT = 0x20;      // slides out when it closes
constexpr uint16_t EFFECT_SIDE_TOP = 0x40;       // the side the slide's off position lies on
constexpr uint16_t EFFECT_SIDE_LEFT = 0x80;
constexpr uint16_t EFFECT_SIDE_BOTTOM = 0x100;
constexpr uint16_t EFFECT_SIDE_RIGHT = 0x200;
constexpr uint16_t EFFECT_FROM_OUTSIDE = 0x400;  // the off position lies just outside the window

struct EFFECT_INFO
{
    uint16_t flags = 0;               // EFFECT_* bits
    uint32_t effect_time = 150;       // ms: fades from or to level 0, and slides
    uint32_t level_fade_time = 2000;  // ms: fades between two non-zero levels
    uint8_t drag_alpha = 0xC0;        // the level while dragged
};

class WM_DIALOG : public WM_SCREEN_OBJECT
{
public:
    // A null effect takes default_dialog_effect_info. A title of null has
    // no title label.
    WM_DIALOG(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t defer_page_refresh,
              WM_STYLE_SET& style_set, WM_STYLE_SET& title_style_set, WM_STYLE_SET& item_style_set,
              const EFFECT_INFO* effect, char window);
    ~WM_DIALOG() override;

    // -1 for x or y centres the dialog on that axis. Without a window
    // manager or window it stores the rectangle alone.
    void setup(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, const EFFECT_INFO* effect);
    // Whether the background box is valid afterwards.
    uint8_t set_images(const char* path, const char* name, WM_STYLE_SET* style);
    void clear_images();
    uint8_t is_graphical() const { return image_box.are_images_valid(); }

    int16_t get_title_height() const;
    virtual uint8_t is_in_title_bar(int16_t px, int16_t py);
    // The title bar, or the dialog where no control of the contents is.
    uint8_t in_drag_area(int16_t px, int16_t py);
    virtual void set_title(const char* text);

    // The effect operations; the page manager and the menus call them.
    void start_fade(uint8_t target);
    void start_animation(uint8_t opening);
    // Back to the state of a new dialog, ready to open again.
    void clear();
    void centre_x();
    void centre_y();
    void draw_xor_outline(int16_t px, int16_t py);

    // ---- virtual operations
    void hide(uint8_t modals, uint8_t with_children) override;
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    // Kept inside the window: x and y at least 1, and 1 short of the far
    // edges.
    void move(int16_t new_x, int16_t new_y) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    uint8_t is_dragging() override { return being_dragged; }
    // Starts the closing fade and slide, and goes when they end.
    void close_for_page_change() override;
    uint8_t keep_page_refresh() override;
    // Forwarded to object_area, else to the contents.
    void add_object(WM_SCREEN_OBJECT* object, uint8_t relative) override;
    void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative) override;
    uint8_t can_have_focus() override { return 0; }
    int16_t get_x() override;
    int16_t get_y() override;
    void check_for_redraw() override;
    void draw_object() override;

    // ---- fields
    uint8_t drag_active = 0;
    uint8_t page_refresh_pending = 0;
    uint8_t defer_page_refresh = 0;
    WM_STYLE_SET style_set;
    WM_STYLE_SET title_style_set;
    WM_STYLE_SET item_style_set;
    WM_SCRIPT* title = nullptr;
    int16_t drag_offset_x = 0, drag_offset_y = 0;
    int16_t outline_x = 0, outline_y = 0;
    // The container laid out inside the dialog, below the title.
    WM_MANAGER* contents = nullptr;
    // Where add_object and remove_object put objects: contents itself
    // (null), or an area inside it that a derived dialog keeps apart from
    // controls of its own (DIALOG_BASE's area above its buttons).
    WM_MANAGER* object_area = nullptr;
    uint8_t draggable = 0;
    uint8_t button_was_down = 0;
    uint8_t being_dragged = 0;
    IMAGE_BOX image_box;
    EFFECT_INFO effect;
    uint32_t effect_duration = 0;
    uint32_t effect_start_ms = 0;  // 0: the running effect begins at the next update
    uint8_t remove_when_closed = 0;
    uint8_t skip_effects = 0;
    uint8_t alpha = 0;
    uint8_t fade_from = 0;
    uint8_t fade_target = 255;
    IMAGE fade_image;
    int16_t slide_start_x = -1, slide_start_y = -1, slide_end_x = -1, slide_end_y = -1;
    uint8_t opening = 1;

    // ---- statics
    static uint8_t drag_contents;  // 1: a drag moves the dialog; 0: an XOR outline
    static uint8_t darken_background;
    static uint8_t grey_background;
    static WM_DIALOG* active_dialog;  // the dialog whose children are being monitored
    static EFFECT_INFO default_dialog_effect_info;

private:
    bool sliding() const { return slide_start_x != slide_end_x || slide_start_y != slide_end_y; }
    // The title and contents placed for the dialog's current rectangle.
    void lay_out();
    // A child's 2, or the dialog hiding itself while monitored.
    void close_from_monitor(bool redraw);
    // The pixels under the dialog, kept while a partial level is drawn.
    IMAGE scratch;
    // The XOR outline is on the back buffer now.
    uint8_t outline_shown = 0;
};
