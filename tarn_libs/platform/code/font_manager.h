// The font manager: fonts in numbered slots, rendered through FreeType into
// 8-bit coverage bitmaps, with a per-slot cache of the glyphs for the codes
// 0 to 255, and text measuring. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
class DISK_MANAGER;

// One rendered glyph. Its bitmap is owned by whoever owns the glyph, who
// frees it with free_data (the destructor does not).
struct FONT_GLYPH
{
    int16_t x_size = 0;   // pixel sizes it was rendered at (0: never)
    int16_t y_size = 0;
    int16_t advance = 0;  // whole pixels
    int16_t left = 0;     // bitmap offset from the pen
    int16_t top = 0;      // bitmap top above the baseline
    int16_t width = 0;
    int16_t rows = 0;
    int16_t pitch = 0;    // bytes per bitmap row
    uint8_t* data = nullptr;  // rows x pitch coverage bytes, top row first
    // The bitmap's columns [ink_first, ink_end) that cover any pixel; a
    // bitmap may have blank columns at its sides. Equal: no ink.
    int16_t ink_first = 0;
    int16_t ink_end = 0;
    int16_t line_height = 0;  // the face's, in font units
    int16_t descender = 0;    // the face's, in font units (negative)
    uint8_t flag = 0;

    FONT_GLYPH() = default;
    FONT_GLYPH(const FONT_GLYPH&) = delete;
    FONT_GLYPH& operator=(const FONT_GLYPH& other);

    // Inline: text drawing frees a glyph it did not need to render (most
    // often none) once per character.
    void free_data()
    {
        if (data != nullptr)
            release_data();
    }
    // Frees the old bitmap and allocates size bytes, uninitialised.
    void alloc_data(size_t size);
    void set_data(const uint8_t* bytes, size_t size);
    void clear();

    // The bitmap's size in bytes; size_t, since rows x pitch of a large
    // glyph does not fit 16 bits.
    size_t data_size() const
    {
        return static_cast<size_t>(rows > 0 ? rows : 0) * static_cast<size_t>(pitch > 0 ? pitch : 0);
    }

private:
    void release_data();
};

// What a loaded face says of itself in its own tables: its family's name,
// and whether it is bold and whether it is slanted (italic or oblique).
struct FONT_STYLE
{
    std::string family;
    bool bold = false;
    bool slanted = false;
};

// One font slot: empty, or loaded (face set) with its glyph cache.
struct FONT_TYPE
{
    static constexpr int CACHED_CODES = 256;

    FONT_GLYPH* glyphs[CACHED_CODES] = {};
    std::vector<uint8_t> memory;  // the font file, when loaded from memory
    FT_FaceRec_* face = nullptr;
    // Overshoots measured so far: x size, y size, rows (see
    // FONT_MANAGER::get_top_overshoot).
    struct OVERSHOOT
    {
        int16_t x_size, y_size, rows;
    };
    std::vector<OVERSHOOT> overshoots;

    FONT_TYPE() = default;
    FONT_TYPE(const FONT_TYPE&) = delete;
    FONT_TYPE& operator=(const FONT_TYPE&) = delete;
    ~FONT_TYPE() { free_font_type(); }

    // A font file is far below this; a larger file is refused unread past
    // it, so that a device or a stray large file costs no more.
    static constexpr size_t LARGEST_FILE = size_t{64} << 20;

    // Loads face 0 of the font file name of folder. False when it cannot
    // be read or FreeType cannot open it (a damaged font in a downloaded
    // skin must not end the program); why, when given, then says which, in
    // words for the log ("it is a pipe (FIFO), not a regular file", "it
    // cannot be read: Permission denied", "it is damaged or no font").
    bool setup(DISK_MANAGER* folder, const char* file_name, std::string* why = nullptr);
    // The file's bytes are read whole into memory, and only through the
    // files' door that never waits: a pipe, socket, device or folder at
    // the path is refused, never opened by FreeType, which would wait on a
    // pipe for good.
    bool setup_from_path(const char* path, std::string* why = nullptr);
    bool setup_from_memory(std::vector<uint8_t> bytes);
    void free_font_type();
    bool is_font_loaded() const { return face != nullptr; }
    // False, with style untouched, when no face is loaded.
    bool get_style(FONT_STYLE& style) const;
    // The cached glyph of code (0..255), made on request; null otherwise.
    FONT_GLYPH* get_glyph(int16_t code, uint8_t create);
};

// How far a text's ink reaches past the boxes of its advances, in whole
// columns (0 or more): left of a glyph's pen (a "j" or a slanted "f"), and
// right of its advance (a slanted "l" or "t" at a word's end). Text is laid
// out by advances alone; a box that holds a run of the text holds all of
// its ink once widened by these on each side.
struct INK_OVERHANG
{
    int16_t left = 0;
    int16_t right = 0;
};

// Where a text drawn from pen position 0 (as IMAGE::render_string draws
// it) puts its columns, exactly: what a line is filled to. Its ink's
// leftmost column lies left columns left of 0; its rightmost is ink - 1;
// end is the further of ink and the end of the advance of any glyph that
// draws nothing (a blank), so that a run of blanks takes its advances.
struct TEXT_REACH
{
    int16_t left = 0;  // 0 or more
    int16_t ink = 0;   // 0 for a text without ink
    int16_t end = 0;
};

class FONT_MANAGER
{
public:
    // Read by nothing: fonts are always read whole into memory before
    // FreeType opens them (FONT_TYPE::setup_from_path).
    static uint8_t use_memory_font;
    static uint8_t load_default_fonts;  // read by nothing

    int8_t default_font = 0;
    int16_t default_x_size = 18;
    int16_t default_y_size = 18;

    FONT_MANAGER();
    ~FONT_MANAGER();
    FONT_MANAGER(const FONT_MANAGER&) = delete;
    FONT_MANAGER& operator=(const FONT_MANAGER&) = delete;

    static FONT_MANAGER* get_instance();

    // The slot that now holds the font file name of folder, or -1 when
    // there is no such file, it cannot be read or is no font FreeType can
    // open, or the slot is taken; why, when given, then says which, in
    // words for the log (FONT_TYPE::setup), and is emptied on success.
    // Slot -1 takes the first empty slot, or a new one; a loaded slot is
    // never replaced. A caller given -1 draws with default_font instead;
    // only a program left with no font at all has to end.
    int8_t load_font(const char* file_name, int8_t slot, DISK_MANAGER* folder, std::string* why = nullptr);
    // Loads a copy of the font of slot from into slot, as load_font places
    // a file: a stand-in for a font that could not be loaded, in the slot
    // its texts are drawn with.
    int8_t copy_font(int8_t from, int8_t slot, std::string* why = nullptr);
    // Empties one slot, or every slot for -1. Slots are never removed.
    void free_font(int8_t slot);

    FONT_TYPE* get_font_ptr(int16_t slot) const;
    bool is_font_valid(int8_t slot) const;
    // The style of the face in slot; false for an empty slot.
    bool get_font_style(int8_t slot, FONT_STYLE& style) const;
    int16_t get_num_fonts() const { return static_cast<int16_t>(fonts.size()); }

    // Fills glyph for code at the pixel sizes, unless it already holds them.
    // A glyph the face cannot render at those sizes (a damaged face, a
    // bitmap font without the size) becomes a blank of no width: it draws
    // nothing and measures 0.
    void render_glyph(FONT_GLYPH* glyph, uint32_t code, int8_t slot, int16_t x_size, int16_t y_size);
    // The summed advances of text rendered at (x_size - 1, y_size - 1), or
    // the text's length in bytes when the font or sizes are unusable.
    int16_t get_string_width(int8_t slot, int16_t x_size, int16_t y_size, const char* text, int32_t count,
                             uint8_t escape);
    // The furthest any glyph of text, rendered as get_string_width measures
    // it, reaches past its own advance on either side: a bound for every
    // run and line the text is cut into. Nothing for an unusable font or
    // sizes.
    INK_OVERHANG get_ink_overhang(int8_t slot, int16_t x_size, int16_t y_size, const char* text, int32_t count,
                                  uint8_t escape);
    // The first count glyphs' own reach (-1: all), not a bound: a glyph
    // whose ink passes its advance reaches past the text only where it is
    // the last to. Nothing for no text; for an unusable font or sizes,
    // end is get_string_width's fallback, the count of bytes measured.
    TEXT_REACH get_text_reach(int8_t slot, int16_t x_size, int16_t y_size, const char* text, int32_t count,
                              uint8_t escape);

    // How many pixel rows the tallest glyph of the codes 32 to 255 rises
    // above the top of the text when IMAGE::render_string draws it at these
    // sizes: the text's y is the top of a box y_size rows tall, and the
    // accented capitals of common fonts reach above it (FreeSans at 13
    // pixels: "\xC9" 1 row, "\xC0" and "\xC5" 2 rows). 0 when every glyph
    // fits, and for an unusable font or sizes. Measured once per slot and
    // sizes; these renders are not counted in get_render_count.
    int16_t get_top_overshoot(int8_t slot, int16_t x_size, int16_t y_size);

    // Times a glyph was rendered through FreeType (cache misses), for
    // measuring the cache.
    uint64_t get_render_count() const { return render_count; }

private:
    template <class SETUP>
    int8_t place_font(int8_t slot, std::string& why, SETUP setup);

    std::vector<std::unique_ptr<FONT_TYPE>> fonts;
    uint64_t render_count = 0;
};

// Walks 8-bit text glyph by glyph. The byte 0x01 toggles a run of wide
// characters, each written as four hexadecimal digits (a comma directly
// after the 0x01 or after the digits is skipped); inside a run a stray
// byte is skipped, and a group of one to three digits is skipped together
// with the byte that ends it. The walk always stops at the terminating zero.
struct GLYPH_WALK
{
    const char* position;
    bool escape;

    GLYPH_WALK(const char* text, bool escape_state) : position(text), escape(escape_state) {}

    // The next glyph's code, or false at the end of the text.
    bool next(uint32_t& code);
};

// The glyph of code in slot, at the sizes: the cached one for codes up to
// 255, otherwise the temporary one given (whose bitmap the caller frees).
FONT_GLYPH* glyph_for(FONT_MANAGER& fonts, FONT_TYPE& font, uint32_t code, int8_t slot, int16_t x_size,
                      int16_t y_size, FONT_GLYPH& temporary);
