// IMAGE: the system's one bitmap type, a rectangle of 32-bit ARGB pixels with
// an active (clip) area and a dirty area; copying, pixel operations and
// resizing. Every window back buffer and skin image is one of these.
#pragma once

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/data_device.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DISK_MANAGER;

enum IMAGE_COPY_TYPE : int
{
    IMAGE_COPY_TYPE_BLEND = 0,           // mix by the source alpha (times the overall alpha)
    IMAGE_COPY_TYPE_OVERWRITE = 1,       // all 32 bits of the source
    IMAGE_COPY_TYPE_ALPHA_MASK = 2,      // destination alpha 255 where the source is visible, else 0
    IMAGE_COPY_TYPE_ALPHA_MULTIPLY = 3,  // destination alpha times source alpha / 255
};

enum IMAGE_BLEND_TYPE : int
{
    IMAGE_BLEND_TYPE_PUSH_RIGHT = 0,
    IMAGE_BLEND_TYPE_PUSH_LEFT = 1,
    IMAGE_BLEND_TYPE_PUSH_DOWN = 2,
    IMAGE_BLEND_TYPE_PUSH_UP = 3,
    IMAGE_BLEND_TYPE_WIPE_RIGHT = 4,
    IMAGE_BLEND_TYPE_WIPE_LEFT = 5,
    IMAGE_BLEND_TYPE_WIPE_DOWN = 6,
    IMAGE_BLEND_TYPE_WIPE_UP = 7,
    IMAGE_BLEND_TYPE_FADE = 8,
};

// Text style bits. The effect bits (shadow, inset, chiselled, outline) are
// exclusive in that order; without a vertical or horizontal bit the box
// layouts centre the text.
enum TEXT_STYLE : int16_t
{
    TEXT_STYLE_SHADOW = 0x01,
    TEXT_STYLE_INSET = 0x02,
    TEXT_STYLE_CHISELED = 0x04,
    TEXT_STYLE_TOP = 0x08,
    TEXT_STYLE_BOTTOM = 0x10,
    TEXT_STYLE_LEFT = 0x20,
    TEXT_STYLE_RIGHT = 0x40,
    TEXT_STYLE_OUTLINE = 0x80,
};

// One line of a word-wrapped text (IMAGE::layout_multi_line_string).
struct TEXT_LINE
{
    size_t start = 0;       // byte offset of its first glyph in the text
    int32_t count = 0;      // glyphs drawn from there; -1: the whole rest
    int32_t width = 0;      // pixels, without the mark that follows
    bool escape = false;    // the text is inside an escape run at start
    bool hyphen = false;    // followed by "-": the line breaks inside a word
    bool ellipsis = false;  // followed by "...": the text did not fit
};

struct TEXT_LAYOUT
{
    std::vector<TEXT_LINE> lines;  // top to bottom
    int32_t ellipsis_width = 0;
    int32_t hyphen_width = 0;

    // The width of the mark after line ("...", "-" or none).
    int32_t mark_width(const TEXT_LINE& line) const;
};

// The rectangle (inclusive) that covers what a text drawing touches; empty
// until something is added.
struct TEXT_BOUNDS
{
    int32_t x1 = 1, y1 = 1, x2 = 0, y2 = 0;

    bool empty() const { return x1 > x2 || y1 > y2; }
    void add(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2);
    void add(const TEXT_BOUNDS& other);
};

enum IMAGE_ROTATE_VALUE : int
{
    IMAGE_ROTATE_VALUE_0 = 0,
    IMAGE_ROTATE_VALUE_90 = 1,   // a quarter turn clockwise
    IMAGE_ROTATE_VALUE_180 = 2,
    IMAGE_ROTATE_VALUE_270 = 3,  // a quarter turn anticlockwise
};

// The direction from which the second image wipes in, frame by frame.
enum IMAGE_TRANSITION_TYPE : int
{
    IMAGE_TRANSITION_WIPE_LEFT = 0,
    IMAGE_TRANSITION_WIPE_RIGHT = 1,
    IMAGE_TRANSITION_WIPE_TOP = 2,
    IMAGE_TRANSITION_WIPE_BOTTOM = 3,  // and every value above
};

class IMAGE : public DATA_DEVICE_CLIENT
{
public:
    enum PLOT_CIRCLE_TYPE : int
    {
        PLOT_CIRCLE_OUTLINE = 0,   // a ring of the given width centred on the radius
        PLOT_CIRCLE_FILLED = 1,    // a disc of radius + width / 2
        PLOT_CIRCLE_DARKENED = 2,  // the pixels of such a disc darkened by a percentage
    };

    // The widest image: a width of 32767 would need a stride of 32768, which
    // does not fit the 16-bit stride.
    static constexpr int MAX_WIDTH = 32766;
    static constexpr int MAX_HEIGHT = 32767;

    int16_t height = 0;
    int16_t width = 0;
    int16_t stride = 0;  // pixels per row: width rounded up to even; 0 when empty
    COLOUR* pixels = nullptr;
    uint8_t external_buffer = 0;  // pixels belong to someone else; reset and resize leave them alone
    int16_t active_x1 = -1, active_x2 = -1, active_y1 = -1, active_y2 = -1;  // inclusive; -1: unset
    uint8_t drawing_enabled = 0;
    uint8_t keep_aspect = 0;
    int16_t dirty_x1 = -1, dirty_x2 = -1, dirty_y1 = -1, dirty_y2 = -1;  // inclusive; -1: nothing dirty
    int16_t max_width = 0, max_height = 0;  // resize limits, 0: none
    void* cache_entry = nullptr;             // the image-cache entry that owns this image, if any
    uint8_t supersample = 0;

    explicit IMAGE(int16_t w = -1, int16_t h = -1);
    virtual ~IMAGE();
    IMAGE(const IMAGE&) = delete;
    IMAGE& operator=(const IMAGE&) = delete;

    void setup(int16_t w, int16_t h);
    virtual void reset(int16_t w, int16_t h);

    void set_active_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void add_rect_to_active_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void mark_dirty_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    bool is_dirty() const
    {
        return dirty_x1 != -1 && dirty_x2 != -1 && dirty_y1 != -1 && dirty_y2 != -1;
    }
    void set_not_dirty() { dirty_x1 = dirty_x2 = dirty_y1 = dirty_y2 = -1; }

    void copy(const IMAGE* source, int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h,
              IMAGE_COPY_TYPE type, uint8_t alpha);
    void put(int16_t dx, int16_t dy, int16_t sx, int16_t sy, int16_t w, int16_t h, IMAGE* target,
             IMAGE_COPY_TYPE type, uint8_t alpha);
    void put(int16_t x, int16_t y, IMAGE* target, IMAGE_COPY_TYPE type, uint8_t alpha);
    void get(int16_t x, int16_t y, IMAGE* source, IMAGE_COPY_TYPE type);

    bool operator==(const IMAGE& other) const;

    // The serialised form, in the device's byte order: u8 version 1, u16
    // width, u16 height, then width x height u32 ARGB values row by row
    // without the row padding. An empty image is 01 00 00 00 00.
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;

    // Loads the image file name of folder, trying in turn name as PNG,
    // name + ".png", name as JPEG and name + ".jpg", then resizes it
    // (smoothly) to width x height; -1 keeps the file's own size.
    bool load(DISK_MANAGER& folder, const char* name, int16_t width, int16_t height);
    // Image files, read from the device's current position. Every colour
    // type becomes ARGB; a width or height below 1 keeps the file's own.
    bool load_png(DATA_DEVICE* file);
    bool load_jpg(DATA_DEVICE* file, int16_t width, int16_t height);
    // RGBA PNG with "Author" and "Website" text; baseline or progressive
    // JPEG of quality 0..100 (alpha dropped).
    bool save_png(DATA_DEVICE* file) const;
    bool save_jpg(DATA_DEVICE* file, int quality, uint8_t progressive) const;
    // a > 0, b > 0 and a x b fits a signed 32-bit int.
    static bool png_overflow_check(int a, int b);

    COLOUR* row(int y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const COLOUR* row(int y) const { return pixels + static_cast<size_t>(y) * static_cast<size_t>(stride); }

    // Pixel operations.
    void make_grey();
    void recolour(COLOUR colour);
    void recolour_channel(COLOUR colour, int channel);
    void set_trialpha_colours(COLOUR c1, COLOUR c2, COLOUR c3);
    void realpha(uint8_t alpha, uint8_t multiply, uint8_t only_visible);
    void flatern_alpha(uint8_t threshold);
    void replace_colour(COLOUR from, COLOUR to, uint8_t ignore_alpha);
    void draw_blended_images(IMAGE& a, IMAGE& b, int16_t x, int16_t y, IMAGE_BLEND_TYPE type, int percent);
    void rotate(IMAGE& source, IMAGE_ROTATE_VALUE value);
    void scale_down_by_2();
    void scale_down_by_4();

    // Resizing (nearest neighbour, supersampling or the two-pass bilinear
    // filter); -1 keeps a side.
    void resize(int16_t w, int16_t h, uint8_t smooth);

    // Lines, shapes and fills. Every rectangle and span includes both ends;
    // only pixels inside the active area change.
    void draw_horizontal_line(int16_t x1, int16_t x2, int16_t y, COLOUR colour, int16_t width);
    void draw_vertical_line(int16_t x, int16_t y1, int16_t y2, COLOUR colour, int16_t width);
    void plot_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width);
    void plot_anti_aliased_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width);
    void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width, uint8_t anti_alias);
    void plot_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, COLOUR colour);
    void fill_polygon(const int16_t* x, const int16_t* y, int32_t count, COLOUR colour, uint8_t anti_alias);
    void draw_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width, int sides);
    void draw_xor_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour);
    void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, uint8_t blend);
    void clear(COLOUR colour, uint8_t whole_image);
    void fill_hfaded_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR left, COLOUR right);
    void fill_vfaded_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR top, COLOUR bottom);
    void darken_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t percentage);

    // A supersampled circle outline, disc or darkened disc centred on (x, y).
    void plot_circle(int16_t x, int16_t y, int16_t radius, COLOUR colour, int16_t percentage, PLOT_CIRCLE_TYPE type,
                     int16_t width, uint8_t anti_aliased, uint8_t blend);
    // This image becomes source turned by angle (radians), nearest
    // neighbour, transparent outside the turned rectangle.
    void rotate(IMAGE& source, float angle);

    // Sprite sheets: a row of equally sized frames, frame k at x = k x
    // frame width. The frames of a wipe from first to second.
    bool create_sprite_transition_image(IMAGE& first, IMAGE& second, IMAGE_TRANSITION_TYPE type, int16_t frames);
    // The sheet of the image files named by format (printf-style, one int)
    // for the numbers first .. last; last -1 stops at the first missing
    // number, otherwise missing numbers are skipped.
    void create_sprite_image_from_path(DISK_MANAGER& folder, const char* format, int16_t first, int16_t last);

    // Sides of draw_rect.
    static constexpr int RECT_SIDE_LEFT = 0x01;
    static constexpr int RECT_SIDE_RIGHT = 0x02;
    static constexpr int RECT_SIDE_TOP = 0x04;
    static constexpr int RECT_SIDE_BOTTOM = 0x08;

    // Text, with glyphs from the font manager; w x h is the text size (the
    // glyphs are rendered at (w - 1) x (h - 1)), h also the line height.
    // Colours with alpha 0 mean none (no background box, no underline).
    static int16_t shadow_x_offset, shadow_y_offset;
    static uint8_t shadow_alpha;
    static int16_t inset_x_offset, inset_y_offset;
    static uint8_t inset_alpha;
    static int16_t chiseled_x_offset, chiseled_y_offset;
    static double chiseled_light_blend_value;
    static double chiseled_dark_blend_value;

    // While set, render_string and the single-line drawing over it draw
    // nothing and mark nothing dirty: they add to it the rectangle of every
    // glyph, background box and underline they would draw, at every
    // effect's offset, before clipping. A control that redraws only what a
    // text change touches measures the old and the new text so.
    TEXT_BOUNDS* measured_text = nullptr;

    void render_string(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, double shift, int8_t font, int16_t w,
                       int16_t h, const char* text, int32_t count, uint8_t escape);
    void process_and_render_string(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w,
                                   int16_t h, const char* text, int16_t style, int32_t count, uint8_t escape);
    void draw_single_line_string(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                 int8_t font, int16_t w, int16_t h, const char* text, int16_t style,
                                 uint8_t* truncated);
    // Word-wrapped text in the box: layout_multi_line_string, then
    // draw_multi_line_layout.
    void draw_multi_line_string(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                int8_t font, int16_t w, int16_t h, const char* text, int16_t style);
    // The line breaking alone, for a box of box_width x box_height pixels:
    // as many lines as fit (at least one, at most 256), broken at the last
    // blank or after the last "-" that fits, else inside a word with a "-"
    // added; the last line that fits ends in "..." when text is left over.
    // Plain leading blanks of a line are dropped unless keep_leading_blanks
    // (an underlined text). Empty for no text, an unknown font or a size
    // below 1. Needs no image.
    static TEXT_LAYOUT layout_multi_line_string(int32_t box_width, int32_t box_height, int8_t font, int16_t w,
                                                int16_t h, const char* text, bool keep_leading_blanks);
    // Draws the lines of a layout made for this text and box, placed in the
    // box by style.
    void draw_multi_line_layout(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR fg, COLOUR bg, COLOUR ul,
                                int8_t font, int16_t w, int16_t h, const char* text, int16_t style,
                                const TEXT_LAYOUT& layout);
    void draw_char(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w, int16_t h,
                   char character, int16_t style);
    void draw_text(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, int8_t font, int16_t w, int16_t h,
                   const char* format, ...) __attribute__((format(printf, 10, 11)));
    void draw_text(int16_t x, int16_t y, COLOUR fg, COLOUR bg, COLOUR ul, const char* format, ...)
        __attribute__((format(printf, 7, 8)));

    // Drawing is possible: enabled, with an active area set.
    bool can_draw() const
    {
        return drawing_enabled && active_x1 != -1 && active_x2 != -1 && active_y1 != -1 && active_y2 != -1;
    }
    bool in_active_area(int x, int y) const
    {
        return x >= active_x1 && x <= active_x2 && y >= active_y1 && y <= active_y2;
    }

    // Rows of an image file decoded ahead of sizing the image; internal to
    // the file readers.
    class DECODED_ROWS;

private:
    void plot_thin_line(int x1, int y1, int x2, int y2, COLOUR colour);
    // A vertical or horizontal line drawn as such; false for any other.
    bool draw_axis_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width);
    // Orders the corners and cuts the rectangle to the active area; false
    // when it lies wholly outside.
    bool cut_to_active_area(int& x1, int& y1, int& x2, int& y2) const;
    template <int N>
    void scale_down_by();
    void fill_faded_rect(int x1, int y1, int x2, int y2, COLOUR c1, COLOUR c2, bool vertical);

    // Frees an owned pixel array.
    void release_pixels();
    // Hands the pixel array over to the caller (who frees it with
    // free_pixel_array) and leaves the image without one.
    COLOUR* detach_pixels();

public:
    static void free_pixel_array(COLOUR* array);
};
