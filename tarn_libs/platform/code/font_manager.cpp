// The font manager over FreeType: font slots, the glyph cache and text
// measuring.
#include "tarn_libs/platform/code/font_manager.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"
#include "host/log_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

uint8_t FONT_MANAGER::use_memory_font = 0;
uint8_t FONT_MANAGER::load_default_fonts = 0;

namespace
{
    // FreeType's library handle, made with the first manager and released
    // with the last.
    FT_Library font_engine = nullptr;
    int font_engine_users = 0;

    int16_t clamp_short(long value)
    {
        return static_cast<int16_t>(std::clamp<long>(value, std::numeric_limits<int16_t>::min(),
                                                     std::numeric_limits<int16_t>::max()));
    }

    bool is_hex_digit(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    uint32_t hex_value(char c)
    {
        if (c >= '0' && c <= '9')
            return static_cast<uint32_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<uint32_t>(c - 'a' + 10);
        return static_cast<uint32_t>(c - 'A' + 10);
    }

    // Why path is not there to be read, or is no file that may be: what a
    // refused open meant, for the log.
    std::string refusal_words(const std::string& path, int32_t result)
    {
        if (result == -ENOENT)
            return "it is missing";
        if (result == -EINVAL || result == -EISDIR)
        {
            const std::string what = host::entry_words(path, host::LOOK::THROUGH_LINKS);
            if (!what.empty())
                return "it is " + what + ", not a regular file";
        }
        return "it cannot be read: " + host::error_text(result);
    }

    // The whole font file, through the door that never waits and opens
    // only a regular file: FreeType's own open of a pipe planted at a
    // font's name held the program at every start. Bounded, so that a
    // file of any size costs no more than the largest font.
    bool read_font_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& why)
    {
        bytes.clear();
        why.clear();
        int fd = -1;
        const int32_t opened = host::file_open(path, host::OPEN_MODE::READ, fd);
        if (opened != 0)
        {
            why = refusal_words(path, opened);
            return false;
        }
        // The size it says first, so that a large file is refused unread;
        // the read stops past the bound too, for a file that grows.
        int64_t size = 0;
        std::string read;
        int32_t result = 0;
        bool too_large = host::file_size(fd, size) == 0 && static_cast<uint64_t>(size) > FONT_TYPE::LARGEST_FILE;
        if (!too_large)
        {
            result = host::file_read_to_end(fd, FONT_TYPE::LARGEST_FILE + 1, read);
            too_large = read.size() > FONT_TYPE::LARGEST_FILE;
        }
        host::file_close(fd);
        if (too_large)
            why = "it is larger than " + std::to_string(FONT_TYPE::LARGEST_FILE >> 20) + " MB, more than any font";
        else if (result != 0)
            why = "it cannot be read: " + host::error_text(result);
        else if (read.empty())
            why = "it is empty";
        if (!why.empty())
            return false;
        bytes.assign(read.begin(), read.end());
        return true;
    }
}

// ---- FONT_GLYPH ----

FONT_GLYPH& FONT_GLYPH::operator=(const FONT_GLYPH& other)
{
    if (this == &other)
        return *this;
    uint8_t* own = data;
    x_size = other.x_size;
    y_size = other.y_size;
    advance = other.advance;
    left = other.left;
    top = other.top;
    width = other.width;
    rows = other.rows;
    pitch = other.pitch;
    ink_first = other.ink_first;
    ink_end = other.ink_end;
    line_height = other.line_height;
    descender = other.descender;
    flag = other.flag;
    data = own;
    // Without a bitmap to copy the old one is freed rather than dropped.
    free_data();
    if (other.rows > 0 && other.pitch > 0 && other.data != nullptr)
    {
        alloc_data(data_size());
        std::memcpy(data, other.data, data_size());
    }
    return *this;
}

void FONT_GLYPH::release_data()
{
    std::free(data);
    data = nullptr;
}

void FONT_GLYPH::alloc_data(size_t size)
{
    free_data();
    data = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (data == nullptr)
        fatal_error("FONT_GLYPH::alloc_data() - unable to allocate memory");
}

void FONT_GLYPH::set_data(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < 1 || data == nullptr)
        return;
    std::memcpy(data, bytes, size);
}

void FONT_GLYPH::clear()
{
    free_data();
    *this = FONT_GLYPH();
}

// ---- FONT_TYPE ----

bool FONT_TYPE::setup(DISK_MANAGER* folder, const char* file_name, std::string* why)
{
    if (folder == nullptr || file_name == nullptr)
    {
        if (why)
            *why = "no font file was named";
        return false;
    }
    return setup_from_path(folder->get_path_string(file_name), why);
}

bool FONT_TYPE::setup_from_path(const char* path, std::string* why)
{
    free_font_type();
    std::string reason;
    std::vector<uint8_t> bytes;
    bool loaded = false;
    if (path == nullptr)
        reason = "no font file was named";
    else if (read_font_file(path, bytes, reason))
    {
        loaded = setup_from_memory(std::move(bytes));
        if (!loaded)
            reason = "it is damaged or no font";
    }
    if (why)
        *why = reason;
    return loaded;
}

// A face FreeType cannot open is a failed load, not the end of the
// program: fonts come with skins in downloaded add-ons, and the caller
// draws with another font instead.
bool FONT_TYPE::setup_from_memory(std::vector<uint8_t> bytes)
{
    free_font_type();
    memory = std::move(bytes);
    if (FT_New_Memory_Face(font_engine, memory.data(), static_cast<FT_Long>(memory.size()), 0, &face) != 0)
    {
        face = nullptr;
        memory.clear();
        memory.shrink_to_fit();
        return false;
    }
    return true;
}

void FONT_TYPE::free_font_type()
{
    if (face != nullptr)
        FT_Done_Face(face);
    face = nullptr;
    for (FONT_GLYPH*& glyph : glyphs)
    {
        if (glyph != nullptr)
        {
            glyph->free_data();
            delete glyph;
            glyph = nullptr;
        }
    }
    memory.clear();
    memory.shrink_to_fit();
    overshoots.clear();
}

bool FONT_TYPE::get_style(FONT_STYLE& style) const
{
    if (face == nullptr)
        return false;
    style.family = face->family_name ? face->family_name : "";
    style.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    style.slanted = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    return true;
}

FONT_GLYPH* FONT_TYPE::get_glyph(int16_t code, uint8_t create)
{
    const uint16_t index = static_cast<uint16_t>(code);
    if (index >= CACHED_CODES)
        return nullptr;
    if (glyphs[index] == nullptr && create)
    {
        glyphs[index] = new (std::nothrow) FONT_GLYPH();
        if (glyphs[index] == nullptr)
            fatal_error("FONT_TYPE::get_glyph() - unable to allocate font memory");
    }
    return glyphs[index];
}

// ---- FONT_MANAGER ----

FONT_MANAGER::FONT_MANAGER()
{
    if (font_engine_users++ == 0 && FT_Init_FreeType(&font_engine) != 0)
        fatal_error("FONT_MANAGER::FONT_MANAGER() - unable to initialise font system");
}

FONT_MANAGER::~FONT_MANAGER()
{
    fonts.clear();
    if (--font_engine_users == 0)
    {
        FT_Done_FreeType(font_engine);
        font_engine = nullptr;
    }
}

FONT_MANAGER* FONT_MANAGER::get_instance()
{
    static FONT_MANAGER instance;
    return &instance;
}

template <class SETUP>
int8_t FONT_MANAGER::place_font(int8_t slot, std::string& why, SETUP setup)
{
    if (slot < -1)
    {
        why = "there is no font slot " + std::to_string(slot);
        return -1;
    }
    const int count = static_cast<int>(fonts.size());
    int target = slot == -1 ? count : slot;
    if (target < count)
    {
        if (fonts[static_cast<size_t>(target)]->is_font_loaded())
        {
            why = "its font slot " + std::to_string(target) + " holds another font";
            return -1;
        }
    }
    else
    {
        int free_slot = -1;
        if (slot == -1)
        {
            for (int i = 0; i < count && free_slot == -1; ++i)
                if (!fonts[static_cast<size_t>(i)]->is_font_loaded())
                    free_slot = i;
        }
        if (free_slot != -1)
        {
            target = free_slot;
        }
        else
        {
            // Slot numbers are 8-bit: there is no slot 128.
            if (target > std::numeric_limits<int8_t>::max())
            {
                why = "every font slot holds a font";
                return -1;
            }
            while (static_cast<int>(fonts.size()) <= target)
                fonts.push_back(std::make_unique<FONT_TYPE>());
        }
    }
    if (!setup(*fonts[static_cast<size_t>(target)]))
        return -1;
    return static_cast<int8_t>(target);
}

int8_t FONT_MANAGER::load_font(const char* file_name, int8_t slot, DISK_MANAGER* folder, std::string* why)
{
    std::string reason;
    int8_t placed = -1;
    if (folder == nullptr || file_name == nullptr)
        reason = "no font file was named";
    else if (!DISK_MANAGER::is_plain_name(file_name))
        reason = "its name is not one plain file name";
    else if (!DISK_MANAGER::file_exists(*folder, file_name))
    {
        // Not there, or not to be seen: a folder that cannot be searched
        // hides the file, and the log says so rather than "missing".
        host::FILE_STATUS status;
        const int32_t result = host::file_status(folder->get_path_string(file_name), status);
        reason = result == 0 ? "it is missing" : refusal_words(folder->get_path_string(file_name), result);
    }
    else
        placed = place_font(slot, reason, [&](FONT_TYPE& font) { return font.setup(folder, file_name, &reason); });
    if (why)
        *why = placed == -1 ? reason : std::string();
    return placed;
}

int8_t FONT_MANAGER::copy_font(int8_t from, int8_t slot, std::string* why)
{
    std::string reason;
    int8_t placed = -1;
    const FONT_TYPE* source = is_font_valid(from) ? get_font_ptr(from) : nullptr;
    if (source == nullptr || source->memory.empty())
        reason = "font slot " + std::to_string(from) + " holds no font";
    else
        placed = place_font(slot, reason, [&](FONT_TYPE& font) {
            const bool copied = font.setup_from_memory(source->memory);
            if (!copied)
                reason = "the copy could not be opened";
            return copied;
        });
    if (why)
        *why = placed == -1 ? reason : std::string();
    return placed;
}

void FONT_MANAGER::free_font(int8_t slot)
{
    if (slot == -1)
    {
        for (auto& font : fonts)
            font->free_font_type();
    }
    else if (slot >= 0 && slot < static_cast<int>(fonts.size()))
    {
        fonts[static_cast<size_t>(slot)]->free_font_type();
    }
}

FONT_TYPE* FONT_MANAGER::get_font_ptr(int16_t slot) const
{
    if (slot < 0 || slot >= static_cast<int>(fonts.size()))
        return nullptr;
    return fonts[static_cast<size_t>(slot)].get();
}

bool FONT_MANAGER::is_font_valid(int8_t slot) const
{
    const FONT_TYPE* font = get_font_ptr(slot);
    return font != nullptr && font->is_font_loaded();
}

bool FONT_MANAGER::get_font_style(int8_t slot, FONT_STYLE& style) const
{
    const FONT_TYPE* font = get_font_ptr(slot);
    return font != nullptr && font->get_style(style);
}

void FONT_MANAGER::render_glyph(FONT_GLYPH* glyph, uint32_t code, int8_t slot, int16_t x_size, int16_t y_size)
{
    if (glyph == nullptr)
        return;
    if (glyph->x_size == x_size && glyph->y_size == y_size && glyph->data != nullptr)
        return;
    glyph->free_data();
    FONT_TYPE* font = get_font_ptr(slot);
    if (font == nullptr || !font->is_font_loaded())
        return;
    FT_Face face = font->face;
    ++render_count;
    // A damaged face, or a bitmap font without this size, gives a blank
    // glyph of no width, cached like any other: the text around it still
    // draws, and the program goes on.
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(x_size), static_cast<FT_UInt>(y_size)) != 0 ||
        FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
    {
        const int16_t line_height = clamp_short(face->height), descender = clamp_short(face->descender);
        glyph->clear();
        glyph->x_size = x_size;
        glyph->y_size = y_size;
        glyph->line_height = line_height;
        glyph->descender = descender;
        glyph->alloc_data(0);
        return;
    }

    const FT_GlyphSlot slot_glyph = face->glyph;
    const FT_Bitmap& bitmap = slot_glyph->bitmap;
    glyph->x_size = x_size;
    glyph->y_size = y_size;
    glyph->advance = clamp_short(slot_glyph->advance.x >> 6);
    glyph->left = clamp_short(slot_glyph->bitmap_left);
    glyph->top = clamp_short(slot_glyph->bitmap_top);
    glyph->line_height = clamp_short(face->height);
    glyph->descender = clamp_short(face->descender);
    const unsigned pitch = static_cast<unsigned>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);
    // Text is drawn from a byte of coverage per pixel. Bitmap fonts render
    // a bit per pixel: their rows are spread out to bytes, else drawing
    // would read past the bitmap. Other modes, which this renderer never
    // asks for, are blank.
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && pitch >= bitmap.width;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO && pitch >= (bitmap.width + 7) / 8;
    constexpr unsigned LARGEST = std::numeric_limits<int16_t>::max();
    if ((!gray && !mono) || bitmap.rows > LARGEST || bitmap.width > LARGEST || pitch > LARGEST)
    {
        // Beyond the 16-bit glyph fields: drawn as a blank of its advance.
        glyph->width = glyph->rows = glyph->pitch = 0;
    }
    else
    {
        glyph->width = static_cast<int16_t>(bitmap.width);
        glyph->rows = static_cast<int16_t>(bitmap.rows);
        glyph->pitch = static_cast<int16_t>(gray ? pitch : bitmap.width);
    }
    glyph->ink_first = glyph->ink_end = 0;
    // rows x pitch in size_t: glyphs of large sizes pass 32767 bytes.
    const size_t size = glyph->data_size();
    glyph->alloc_data(size);
    if (size == 0)
        return;
    const size_t out_pitch = static_cast<size_t>(glyph->pitch);
    for (unsigned r = 0; r < bitmap.rows; ++r)
    {
        const uint8_t* in = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        uint8_t* out = glyph->data + static_cast<size_t>(r) * out_pitch;
        if (gray)
            std::memcpy(out, in, pitch);
        else
            for (unsigned i = 0; i < bitmap.width; ++i)
                out[i] = (in[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
    }
    int first = glyph->width, end = 0;
    for (int r = 0; r < glyph->rows; ++r)
    {
        const uint8_t* coverage = glyph->data + static_cast<size_t>(r) * out_pitch;
        for (int i = 0; i < glyph->width; ++i)
            if (coverage[i] != 0)
            {
                first = std::min(first, i);
                end = std::max(end, i + 1);
            }
    }
    glyph->ink_first = static_cast<int16_t>(end > 0 ? first : 0);
    glyph->ink_end = static_cast<int16_t>(end);
}

namespace
{
    // Each of the first count glyphs of text (-1: all), as drawn at the
    // size, handed to visit; the font is valid and the size drawable.
    template <typename VISIT>
    void for_each_glyph(FONT_MANAGER& fonts, int8_t slot, int16_t x_size, int16_t y_size, const char* text,
                        int32_t count, uint8_t escape, VISIT visit)
    {
        FONT_TYPE& font = *fonts.get_font_ptr(slot);
        const int16_t render_x = static_cast<int16_t>(x_size - 1), render_y = static_cast<int16_t>(y_size - 1);
        GLYPH_WALK walk(text, escape != 0);
        uint32_t code;
        while (walk.next(code))
        {
            if (count != -1)
                --count;
            FONT_GLYPH temporary;
            visit(*glyph_for(fonts, font, code, slot, render_x, render_y, temporary));
            temporary.free_data();
            if (count == 0)
                break;
        }
    }
}

int16_t FONT_MANAGER::get_string_width(int8_t slot, int16_t x_size, int16_t y_size, const char* text, int32_t count,
                                       uint8_t escape)
{
    if (text == nullptr)
        return 0;
    if (!is_font_valid(slot) || x_size <= 0 || y_size <= 0)
        return clamp_short(static_cast<long>(std::min<size_t>(std::strlen(text), 32767)));
    if (*text == 0 || count == 0)
        return 0;
    long width = 0;
    for_each_glyph(*this, slot, x_size, y_size, text, count, escape,
                   [&width](const FONT_GLYPH& glyph) { width += glyph.advance; });
    return clamp_short(width);
}

INK_OVERHANG FONT_MANAGER::get_ink_overhang(int8_t slot, int16_t x_size, int16_t y_size, const char* text,
                                            int32_t count, uint8_t escape)
{
    INK_OVERHANG ink;
    if (text == nullptr || *text == 0 || count == 0 || !is_font_valid(slot) || x_size <= 1 || y_size <= 1)
        return ink;
    int left = 0, right = 0;
    for_each_glyph(*this, slot, x_size, y_size, text, count, escape, [&left, &right](const FONT_GLYPH& glyph) {
        // A glyph without a bitmap draws nothing (IMAGE::render_string).
        if (glyph.width > 0 && glyph.rows > 0 && glyph.data != nullptr)
        {
            left = std::max(left, -static_cast<int>(glyph.left));
            right = std::max(right, glyph.left + glyph.width - std::max<int>(glyph.advance, 0));
        }
    });
    ink.left = clamp_short(left);
    ink.right = clamp_short(right);
    return ink;
}

TEXT_REACH FONT_MANAGER::get_text_reach(int8_t slot, int16_t x_size, int16_t y_size, const char* text, int32_t count,
                                        uint8_t escape)
{
    TEXT_REACH reach;
    if (text == nullptr || *text == 0 || count == 0)
        return reach;
    if (!is_font_valid(slot) || x_size <= 0 || y_size <= 0)
    {
        const size_t length = std::strlen(text);
        reach.end = clamp_short(static_cast<long>(
            std::min<size_t>(count < 0 ? length : std::min(length, static_cast<size_t>(count)), 32767)));
        return reach;
    }
    long pen = 0, left = 0, ink = 0, end = 0;
    for_each_glyph(*this, slot, x_size, y_size, text, count, escape, [&](const FONT_GLYPH& glyph) {
        // A glyph without a bitmap draws nothing (IMAGE::render_string);
        // a bitmap's blank columns draw nothing either.
        if (glyph.width > 0 && glyph.rows > 0 && glyph.data != nullptr && glyph.ink_end > glyph.ink_first)
        {
            left = std::min(left, pen + glyph.left + glyph.ink_first);
            ink = std::max(ink, pen + glyph.left + glyph.ink_end);
        }
        else
            end = std::max(end, pen + glyph.advance);
        pen += glyph.advance;
    });
    reach.left = clamp_short(-left);
    reach.ink = clamp_short(ink);
    reach.end = clamp_short(std::max(ink, end));
    return reach;
}

int16_t FONT_MANAGER::get_top_overshoot(int8_t slot, int16_t x_size, int16_t y_size)
{
    if (!is_font_valid(slot) || x_size <= 1 || y_size <= 1)
        return 0;
    FONT_TYPE& font = *get_font_ptr(slot);
    for (const FONT_TYPE::OVERSHOOT& known : font.overshoots)
        if (known.x_size == x_size && known.y_size == y_size)
            return known.rows;
    // Rendered as text is (one pixel under the sizes), straight through
    // FreeType: the glyph cache holds one size per code, and measuring at
    // another size must not empty it.
    FT_Face face = font.face;
    int tallest = 0;
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(x_size - 1), static_cast<FT_UInt>(y_size - 1)) == 0)
        for (FT_ULong code = 32; code < 256; ++code)
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0 && face->glyph->bitmap.rows > 0)
                tallest = std::max(tallest, static_cast<int>(face->glyph->bitmap_top));
    // IMAGE::render_string puts a glyph's top row at
    // y + y_size + descent - top - 1, descent from the face's values.
    const int line_height = clamp_short(face->height), descender = clamp_short(face->descender);
    const int descent = line_height != 0 ? y_size * descender / line_height : 0;
    const int16_t rows = clamp_short(std::max(0, tallest - (y_size + descent - 1)));
    font.overshoots.push_back({x_size, y_size, rows});
    return rows;
}

FONT_GLYPH* glyph_for(FONT_MANAGER& fonts, FONT_TYPE& font, uint32_t code, int8_t slot, int16_t x_size,
                      int16_t y_size, FONT_GLYPH& temporary)
{
    FONT_GLYPH* glyph = code < FONT_TYPE::CACHED_CODES ? font.get_glyph(static_cast<int16_t>(code), 1) : &temporary;
    // A glyph already rendered at this size, render_glyph's own first test,
    // without the call for every character drawn or measured.
    if (glyph == nullptr || glyph->x_size != x_size || glyph->y_size != y_size || glyph->data == nullptr)
        fonts.render_glyph(glyph, code, slot, x_size, y_size);
    return glyph;
}

// ---- GLYPH_WALK ----

bool GLYPH_WALK::next(uint32_t& code)
{
    for (;;)
    {
        const char c = *position;
        if (c == 0)
            return false;
        if (c == 0x01)
        {
            escape = !escape;
            ++position;
            if (*position == ',')
                ++position;
            continue;
        }
        if (!escape)
        {
            ++position;
            code = static_cast<unsigned char>(c);
            return true;
        }
        uint32_t value = 0;
        int digits = 0;
        while (digits < 4 && is_hex_digit(position[digits]))
            value = value << 4 | hex_value(position[digits++]);
        if (digits == 4)
        {
            position += 4;
            if (*position == ',')
                ++position;
            code = value;
            return true;
        }
        // A stray byte, or a short group with the byte that ends it; the
        // terminating zero is never skipped.
        position += digits;
        if (*position != 0)
            ++position;
    }
}
