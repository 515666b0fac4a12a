// Style sets: ".ss" reading and writing, the binary form and the run-time
// image boxes.
#include "tarn_libs/modules/code/winman/skin_store/wm_style_set.h"

#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Keeps a style set in three forms: fields in memory, ".ss" keys and a binary record. Tables of
// member pointers drive clearing, copying, comparing and both kinds of reading and writing, so the
// loops share one field list. Both readers end up in load_runtime_image_cache(), which needs
// image_filename and image_path to be set first and tries one box per suffix. The texts and boxes
// are owned by the style set, while the images behind the boxes are held through one shared cache.
uint8_t WM_STYLE_SET::cache_ibox_data = 1;
uint8_t WM_STYLE_SET::cache_flags = 1;

namespace
{
    // One row per colour. A colour without a row would be missed by clear(), operator=, operator==
    // and both stored forms, and moving a row changes the binary layout.
    struct COLOUR_FIELD
    {
        const char* key;
        COLOUR WM_STYLE_SET::*field;
    };
    // The order of the ".ss" keys and of the binary form.
    constexpr COLOUR_FIELD colour_fields[] = {
        {"fg_colour", &WM_STYLE_SET::fg_colour},
        {"bg_colour", &WM_STYLE_SET::bg_colour},
        {"fading_colour", &WM_STYLE_SET::fading_colour},
        {"highlight_colour", &WM_STYLE_SET::highlight_colour},
        {"highlight_text_colour", &WM_STYLE_SET::highlight_text_colour},
        {"active_colour", &WM_STYLE_SET::active_colour},
        {"active_text_colour", &WM_STYLE_SET::active_text_colour},
        {"mouse_over_colour", &WM_STYLE_SET::mouse_over_colour},
        {"mouse_over_text_colour", &WM_STYLE_SET::mouse_over_text_colour},
        {"flashing_colour", &WM_STYLE_SET::flashing_colour},
        {"flashing_text_colour", &WM_STYLE_SET::flashing_text_colour},
        {"underline_colour", &WM_STYLE_SET::underline_colour},
        {"mouse_over_underline_colour", &WM_STYLE_SET::mouse_over_underline_colour},
    };

    struct SIZE_FIELD
    {
        const char* key;
        int16_t WM_STYLE_SET::*field;
        // The value clear() gives the field. For the border gaps -1 means unset, which
        // get_object_left_gap() and its siblings turn into 0.
        int16_t cleared;
    };
    // The fifteen sizes in the order of the binary form; the ".ss" keys
    // take the first two with "visible" and "shading_flags", the other
    // thirteen after "font_name".
    constexpr SIZE_FIELD size_fields[] = {
        {"font_x_sz", &WM_STYLE_SET::font_x_sz, -1},
        {"font_y_sz", &WM_STYLE_SET::font_y_sz, -1},
        {"border_left_gap", &WM_STYLE_SET::border_left_gap, -1},
        {"border_right_gap", &WM_STYLE_SET::border_right_gap, -1},
        {"border_top_gap", &WM_STYLE_SET::border_top_gap, -1},
        {"border_bottom_gap", &WM_STYLE_SET::border_bottom_gap, -1},
        {"cell_left_gap", &WM_STYLE_SET::cell_left_gap, -1},
        {"cell_right_gap", &WM_STYLE_SET::cell_right_gap, -1},
        {"cell_top_gap", &WM_STYLE_SET::cell_top_gap, -1},
        {"cell_bottom_gap", &WM_STYLE_SET::cell_bottom_gap, -1},
        {"x_spacing", &WM_STYLE_SET::x_spacing, 1},
        {"y_spacing", &WM_STYLE_SET::y_spacing, 1},
        {"scrollbar_button_width", &WM_STYLE_SET::scrollbar_button_width, 15},
        {"scrollbar_slider_width", &WM_STYLE_SET::scrollbar_slider_width, 10},
        {"grid_scrollbar_width", &WM_STYLE_SET::grid_scrollbar_width, 15},
    };

    // The flag keys by bit.
    constexpr const char* flag_keys[26] = {
        "draw_border",       "left_justify_text", "right_justify_text", "top_align_text",
        "bottom_align_text", "shadow_text",       "inset_text",         "icon_left",
        "icon_right",        "icon_top",          "icon_bottom",        "icon_attach_to_text",
        "wrap_text",         "dont_resize_image", "dont_mask_click",    "sb_horizontal",
        "sb_with_buttons",   "grid_fix_top_row",  "grid_no_scrollbar",  "grid_only_draw_used_lines",
        "grid_type_lines",   "pb_only_draw_bar",  "pb_vertical",        "pb_position_text_on_bar",
        "pb_draw_alt_percentage", "grid_column_dividers"};

    // Pairs a key with a bit number rather than a mask. Two keys may name the same bit, which is
    // why reading has its own table instead of walking flag_keys.
    struct FLAG_KEY
    {
        const char* key;
        int bit;
    };
    // The reading order: "grid_fix_top_row" after "_grid_fix_top_row", so
    // that it decides bit 17 when both are given.
    constexpr FLAG_KEY flag_read_order[] = {
        {"draw_border", 0},          {"left_justify_text", 1},
        {"right_justify_text", 2},   {"top_align_text", 3},
        {"bottom_align_text", 4},    {"shadow_text", 5},
        {"inset_text", 6},           {"icon_left", 7},
        {"icon_right", 8},           {"icon_top", 9},
        {"icon_bottom", 10},         {"icon_attach_to_text", 11},
        {"wrap_text", 12},           {"dont_resize_image", 13},
        {"_grid_fix_top_row", 17},   {"grid_type_lines", 20},
        {"grid_column_dividers", 25}, {"dont_mask_click", 14},
        {"sb_horizontal", 15},       {"sb_with_buttons", 16},
        {"grid_fix_top_row", 17},    {"grid_no_scrollbar", 18},
        {"grid_only_draw_used_lines", 19}, {"pb_only_draw_bar", 21},
        {"pb_vertical", 22},         {"pb_position_text_on_bar", 23},
        {"pb_draw_alt_percentage", 24}};

    // Holds bit numbers that index flag_keys, each of 0 to 25 once; a bit left out here would not
    // be saved to a ".ss" file. "_grid_fix_top_row" is accepted on reading but not written.
    constexpr int flag_write_order[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                        13, 14, 15, 16, 17, 20, 25, 18, 19, 21, 22, 23, 24};

    // The run-time box suffixes; box 11 tries "_alternate" first.
    constexpr const char* box_suffixes[WM_STYLE_SET::RUNTIME_BOX_COUNT] = {
        "",
        "_up",
        "_down",
        "_disabled",
        "_over",
        "_active_up",
        "_active_down",
        "_active_disabled",
        "_active_over",
        "_highlighted",
        "_alternate",
        "_flashing",
        "_dragging",
        "_bg",
        "_empty",
        "_full",
        "_bar",
        "_bar_disabled",
        "_bar_over",
        "_slider_up",
        "_slider_down",
        "_slider_disabled",
        "_slider_over",
        "_less_up",
        "_less_down",
        "_less_disabled",
        "_less_over",
        "_more_up",
        "_more_down",
        "_more_disabled",
        "_more_over"};
    // The zero-based index of "_alternate" in box_suffixes; it has to follow that entry if the
    // table is reordered.
    constexpr int ALTERNATE_BOX = 10;

    char* copy_text(const char* text)
    {
        // Null and "" both give null, so a stored text is either null or has at least one
        // character. The caller owns the copy and frees it with delete[].
        if (!text || !*text)
            return nullptr;
        const size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        return copy;
    }

    bool same_text(const char* a, const char* b)
    {
        // At least one pointer is null here, so the pointers are equal only when both are: null
        // matches null but no text.
        if (!a || !b)
            return a == b;
        return std::strcmp(a, b) == 0;
    }

    // "%ld" of the 32-bit original: parsed wide, then the low bits kept by
    // the caller's cut. False for a value that is not a number.
    bool parse_number(const char* text, int64_t& number)
    {
        char* end = nullptr;
        const long long parsed = std::strtoll(text, &end, 10);
        // No digits were consumed, and number keeps its old value. Trailing characters are
        // accepted: "12px" gives 12.
        if (end == text)
            return false;
        // Keeps the low 32 bits as a signed value: "4294967295" becomes -1 and "4294967297"
        // becomes 1.
        number = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(parsed)));
        return true;
    }

    // "#" and hexadecimal digits; too large a number stops at 0xFFFFFFFF,
    // as a 32-bit strtoul does.
    bool parse_colour(const char* text, COLOUR& colour)
    {
        if (text[0] != '#')
            return false;
        const char* digits = text + 1;
        while (*digits == ' ' || *digits == '\t')
            ++digits;
        // The sign is taken off by hand so that the limit below applies to the magnitude; strtoull
        // would negate in 64 bits and make every small negative number look too large.
        const bool negative = *digits == '-';
        if (negative || *digits == '+')
            ++digits;
        // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
        // otherwise turn a good colour into 0xFFFFFFFF.
        errno = 0;
        char* end = nullptr;
        unsigned long long parsed = std::strtoull(digits, &end, 16);
        if (end == digits)
            return false;
        uint32_t value = parsed > 0xFFFFFFFFull || errno == ERANGE ? 0xFFFFFFFFu : static_cast<uint32_t>(parsed);
        // Negates within 32 bits: "#-2" gives 0xFFFFFFFE. A value stopped at the limit stays
        // 0xFFFFFFFF, since negating it would give 1.
        if (negative && value != 0xFFFFFFFFu)
            value = 0u - value;
        else if (negative)
            value = 0xFFFFFFFFu;
        // Assigned only on success, so a malformed value leaves the caller's colour as it was.
        colour = COLOUR(value);
        return true;
    }
}

bool WM_STYLE_SET::is_confined_path(const char* path)
{
    if (!path)
        return false;
    static constexpr const char* roots[] = {"$BASE", "$APPDATA", "$USERDATA", "$TEMP", "$ADD_ONS"};
    const char* rest = nullptr;
    for (const char* root : roots)
    {
        const size_t length = std::strlen(root);
        // The root must end at the terminator or a slash; otherwise "$BASEMENT/x" would pass as
        // "$BASE".
        if (std::strncmp(path, root, length) == 0 && (path[length] == '\0' || path[length] == '/'))
        {
            rest = path + length;
            break;
        }
    }
    if (!rest)
        return false;
    // At the start of each pass rest points at a slash or the terminator. For "$BASE/skins/red"
    // the passes check "skins" and then "red"; a bare "$BASE" needs no pass and is accepted.
    while (*rest == '/')
    {
        ++rest;
        const char* end = std::strchr(rest, '/');
        const std::string component(rest, end ? static_cast<size_t>(end - rest) : std::strlen(rest));
        if (component == "." || !DISK_MANAGER::is_plain_name(component.c_str()))
            return false;
        rest += component.size();
    }
    return true;
}

bool WM_STYLE_SET::read_text(const DATA_DEVICE& device, char*& text)
{
    // The old pointer is overwritten, not freed, so the caller must release any text it holds
    // before the call.
    text = nullptr;
    uint32_t length = 0;
    if (!(device >> length))
        return false;
    if (length == 0)
        return true;
    // The length comes from the data and is checked before anything is allocated for it. The read
    // itself succeeded, so the error has to be set here for the device to show the failure.
    if (length > static_cast<uint32_t>(MAX_TEXT_LENGTH))
    {
        device.error = 1;
        return false;
    }
    // The bytes go through a string first, so the raw buffer is allocated only once the read has
    // succeeded and cannot leak on the failure path.
    std::string bytes;
    if (!device.read_bounded(length, bytes))
        return false;
    text = new char[length + 1];
    std::memcpy(text, bytes.data(), length);
    text[length] = '\0';
    return true;
}

bool WM_STYLE_SET::read_path(const DATA_DEVICE& device, char* path)
{
    // path must have room for PATH_SIZE bytes; the whole field is read whatever the length of the
    // text in it.
    const bool read = device.read_data_block(reinterpret_cast<uint8_t*>(path), PATH_SIZE) == PATH_SIZE;
    device.error = !read;
    // Terminates before the strlen below, which could otherwise run past a field filled to its
    // last byte. A failed read leaves an empty path, and the memset then zeroes the entire field.
    path[PATH_SIZE - 1] = '\0';
    if (!read)
        path[0] = '\0';
    // Bytes after the terminator are not part of the path: zero, so that
    // the field is written back as deterministically as a fresh one.
    const size_t used = std::strlen(path);
    std::memset(path + used, 0, PATH_SIZE - used);
    return read;
}

bool WM_STYLE_SET::write_path(DATA_DEVICE& device, const char* path)
{
    // Starting from zeros gives both the terminator and the padding: at most 2047 bytes are
    // copied, and a null path is written as 2048 zeros.
    char field[PATH_SIZE] = {};
    if (path)
        std::memcpy(field, path, strnlen(path, PATH_SIZE - 1));
    const bool written =
        device.write_data_block(reinterpret_cast<const uint8_t*>(field), PATH_SIZE) == PATH_SIZE;
    device.error = !written;
    return written;
}

WM_STYLE_SET::WM_STYLE_SET()
{
    // The cache of the run-time boxes is made before the style set, so it
    // ends after it, also for a style set in static storage.
    WM_PAGE_TOOL_MANAGER::styleset_image_cache();
    // Relies on the null initialisers of runtime_boxes in the class, because clear() deletes every
    // box pointer that is not null.
    clear();
}

WM_STYLE_SET::~WM_STYLE_SET()
{
    clear_runtime_cache();
    delete[] image_filename;
    delete[] name;
}

void WM_STYLE_SET::clear()
{
    std::memset(image_path, 0, sizeof image_path);
    // All colours are made invisible first and the two with another default are set afterwards;
    // the other order would wipe them.
    for (const COLOUR_FIELD& colour : colour_fields)
        this->*colour.field = COLOUR_INVISIBLE;
    fg_colour = COLOUR_WHITE;
    bg_colour = COLOUR_BLACK;
    visible = 1;
    flags = DRAW_BORDER;
    shading_flags = 16;
    font = -1;
    for (const SIZE_FIELD& size : size_fields)
        this->*size.field = size.cleared;
    recolourable = 1;
    clear_runtime_cache();
}

void WM_STYLE_SET::set_name(const char* text)
{
    // Copied before the old text is deleted, so passing the style set's own name, or a part of it,
    // works.
    char* copy = copy_text(text);
    delete[] name;
    name = copy;
}

void WM_STYLE_SET::set_image_base_string(const char* text)
{
    char* copy = copy_text(text);
    delete[] image_filename;
    image_filename = copy;
}

void WM_STYLE_SET::set_image_path(const char* text)
{
    // Built in a local buffer because text may point into image_path itself, where a direct memcpy
    // would overlap.
    char field[PATH_SIZE] = {};
    if (text)
        std::memcpy(field, text, strnlen(text, PATH_SIZE - 1));
    std::memcpy(image_path, field, PATH_SIZE);
}

WM_STYLE_SET& WM_STYLE_SET::operator=(const WM_STYLE_SET& other)
{
    // Without this, clear_runtime_cache() below would delete the very boxes that are to be copied.
    if (this == &other)
        return *this;
    std::memcpy(image_path, other.image_path, PATH_SIZE);
    for (const COLOUR_FIELD& colour : colour_fields)
        this->*colour.field = other.*colour.field;
    visible = other.visible;
    flags = other.flags;
    shading_flags = other.shading_flags;
    font = other.font;
    for (const SIZE_FIELD& size : size_fields)
        this->*size.field = other.*size.field;
    set_name(other.name);
    set_image_base_string(other.image_filename);
    clear_runtime_cache();
    for (int i = 0; i < RUNTIME_BOX_COUNT; ++i)
        if (other.runtime_boxes[i])
        {
            // Each style set owns its own IMAGE_BOX objects, so either one can be cleared or
            // destroyed without leaving the other with dangling pointers.
            runtime_boxes[i] = new IMAGE_BOX;
            runtime_boxes[i]->cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
            *runtime_boxes[i] = *other.runtime_boxes[i];
        }
    runtime_loaded = other.runtime_loaded;
    return *this;
}

// The run-time boxes and runtime_loaded take no part either, so a loaded and an unloaded style set
// can be equal.
bool WM_STYLE_SET::operator==(const WM_STYLE_SET& other) const
{
    if (std::strncmp(image_path, other.image_path, PATH_SIZE) != 0)
        return false;
    for (const COLOUR_FIELD& colour : colour_fields)
        if (!(this->*colour.field == other.*colour.field))
            return false;
    if (visible != other.visible || flags != other.flags || font != other.font)
        return false;
    for (const SIZE_FIELD& size : size_fields)
        if (this->*size.field != other.*size.field)
            return false;
    return same_text(image_filename, other.image_filename) && same_text(name, other.name);
}

int16_t WM_STYLE_SET::get_text_drawing_flags() const
{
    // The bits are independent and opposites are not filtered: left justify with shadow gives
    // 0x21, and left with right gives 0x60.
    int16_t bits = 0;
    if (flags & LEFT_JUSTIFY_TEXT)
        bits |= 0x20;
    if (flags & RIGHT_JUSTIFY_TEXT)
        bits |= 0x40;
    if (flags & TOP_ALIGN_TEXT)
        bits |= 0x08;
    if (flags & BOTTOM_ALIGN_TEXT)
        bits |= 0x10;
    if (flags & SHADOW_TEXT)
        bits |= 0x01;
    if (flags & INSET_TEXT)
        bits |= 0x02;
    return bits;
}

void WM_STYLE_SET::recolour(COLOUR colour)
{
    if (!recolourable)
        return;
    for (IMAGE_BOX* box : runtime_boxes)
        if (box)
            box->recolour_channel(colour, 3);
}

void WM_STYLE_SET::clear_runtime_cache()
{
    // Taken by reference so that the slot itself becomes null; a repeated call then finds nothing
    // to free.
    for (IMAGE_BOX*& box : runtime_boxes)
    {
        if (!box)
            continue;
        box->clear_images();
        delete box;
        box = nullptr;
    }
}

void WM_STYLE_SET::load_runtime_image_cache()
{
    // Returns before clearing, so boxes already present stay. An empty base name is stored as null
    // and stops here too.
    if (!image_filename || !cache_ibox_data)
        return;
    clear_runtime_cache();
    // A path leaving its root (from a downloaded skin) opens nothing; the
    // style set is still used, without images.
    if (is_confined_path(image_path))
    {
        // One box is reused until a load succeeds, so the states without an image cost no further
        // allocation and their slots stay null.
        IMAGE_BOX* spare = nullptr;
        std::string box_name;
        for (int i = 0; i < RUNTIME_BOX_COUNT; ++i)
        {
            if (!spare)
            {
                spare = new IMAGE_BOX;
                spare->cache = &WM_PAGE_TOOL_MANAGER::styleset_image_cache();
            }
            // With the base name "button" the boxes try "button", "button_up", "button_down" and
            // so on, the index giving the control state.
            box_name = std::string(image_filename) + box_suffixes[i];
            bool valid = spare->load_images(image_path, box_name.c_str(), cache_flags);
            if (!valid && i == ALTERNATE_BOX)
            {
                spare->clear_images();
                box_name = std::string(image_filename) + "_alt";
                valid = spare->load_images(image_path, box_name.c_str(), cache_flags);
            }
            if (valid)
            {
                // Ownership moves to the slot; the null makes the next pass create a new box
                // instead of loading into this one.
                runtime_boxes[i] = spare;
                spare = nullptr;
            }
            else
                spare->clear_images();
        }
        // Frees the box left over when the last suffix failed; after a success it is null and
        // delete does nothing.
        delete spare;
    }
    // Records that loading was attempted, not that an image was found: it is also set when the
    // path is refused.
    runtime_loaded = 1;
}

bool WM_STYLE_SET::read_from_config_file(CONFIG_FILE& file, int8_t (*find_font)(const char* font_name, void* data),
                                         void* data, DISK_MANAGER& folder, const WM_STYLE_SET* base)
{
    char value[CONFIG_FILE::VALUE_SIZE];
    // Without a base a missing flag key leaves its bit alone, so it counts as off, including
    // DRAW_BORDER, which clear() turns on.
    flags = 0;

    if (!file.read(folder, "name", value))
        return false;
    set_name(value);
    // An empty name has become null in set_name(), hence the null test before strstr.
    if (!base && (!name || !std::strstr(name, "DEFAULT")))
        return false;

    if (!file.read(folder, "image_filename", value))
        return false;
    set_image_base_string(value);

    if (!file.read(folder, "image_path", value))
        return false;
    // "$HERE" stands for the folder being read and is resolved now, so image_path holds a real
    // path before the boxes are loaded.
    if (std::strcmp(value, "$HERE") == 0)
    {
        char here[PATH_SIZE];
        folder.get_relative_path(here);
        set_image_path(here);
    }
    else
        set_image_path(value);

    int64_t number = 0;
    recolourable = 1;
    // Not inherited from base: a missing or malformed key gives 1. Only the low byte is kept, so
    // 256 reads as 0.
    if (file.read(folder, "recolourable", value) && parse_number(value, number))
        recolourable = static_cast<uint8_t>(number);

    load_runtime_image_cache();

    // There are three outcomes: a valid value is taken, a malformed one keeps the current colour,
    // and a missing key takes the base's colour if there is a base. The numbers below follow the
    // same rule.
    for (const COLOUR_FIELD& colour : colour_fields)
    {
        if (file.read(folder, colour.key, value))
            parse_colour(value, this->*colour.field);
        else if (base)
            this->*colour.field = base->*colour.field;
    }

    if (file.read(folder, "visible", value))
    {
        if (parse_number(value, number))
            visible = static_cast<uint8_t>(number);
    }
    else if (base)
        visible = base->visible;
    if (file.read(folder, "shading_flags", value))
    {
        if (parse_number(value, number))
            shading_flags = static_cast<uint16_t>(number);
    }
    else if (base)
        shading_flags = base->shading_flags;

    auto read_size = [&](const SIZE_FIELD& size) {
        if (file.read(folder, size.key, value))
        {
            // Cut to 16 bits without a range check: "70000" becomes 4464.
            if (parse_number(value, number))
                this->*size.field = static_cast<int16_t>(number);
        }
        else if (base)
            this->*size.field = base->*size.field;
    };
    read_size(size_fields[0]);
    read_size(size_fields[1]);

    // Differs from the sizes: a missing key without a base resets the font to -1, while an empty
    // name or a null find_font keeps the current slot.
    if (file.read(folder, "font_name", value))
    {
        if (value[0] && find_font)
            font = find_font(value, data);
    }
    else
        font = base ? base->font : -1;

    for (size_t i = 2; i < std::size(size_fields); ++i)
        read_size(size_fields[i]);

    for (const FLAG_KEY& flag : flag_read_order)
    {
        const uint32_t bit = 1u << flag.bit;
        if (file.read(folder, flag.key, value))
        {
            // parse_number() leaves number alone on failure, so without the reset a malformed
            // value would repeat the result of an earlier key. With it, the flag is off.
            number = 0;
            parse_number(value, number);
            // Only the low byte decides: 1 and -1 set the bit, 256 clears it.
            flags = (number & 0xFF) != 0 ? flags | bit : flags & ~bit;
        }
        else if (base)
            flags = (flags & ~bit) | (base->flags & bit);
    }
    return true;
}

bool WM_STYLE_SET::write_to_config_file(CONFIG_FILE& file, const char* (*font_name)(int8_t slot, void* data),
                                        void* data, DISK_MANAGER& folder, const WM_STYLE_SET* base)
{
    // The writes below collect keys in file, and write_all_keys() stores them at the end; keys
    // left from earlier use must not mix in.
    file.keys.clear();
    file.cached = 1;
    file.defer_write = 1;
    char text[32];
    // Written even when they match the base, because read_from_config_file() fails without these
    // two and "image_path".
    bool written = file.write(folder, "name", name ? name : "") &&
                   file.write(folder, "image_filename", image_filename ? image_filename : "");
    if (written)
    {
        char here[PATH_SIZE];
        folder.get_relative_path(here);
        // A path equal to the file's own folder is saved as "$HERE", so the style set still finds
        // its images when the folder is moved.
        written = file.write(folder, "image_path", std::strncmp(here, image_path, PATH_SIZE) == 0 ? "$HERE" : image_path);
    }
    // After the first failure written stays false and later calls do nothing. Callers pass "base
    // && ..." because the argument is evaluated before the call, when base may be null.
    auto write_number = [&](const char* key, int64_t value, bool differs) {
        if (!written || (base && !differs))
            return;
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        written = file.write(folder, key, text);
    };
    for (const COLOUR_FIELD& colour : colour_fields)
    {
        if (!written || (base && this->*colour.field == base->*colour.field))
            continue;
        // Eight digits with leading zeros, a form parse_colour() reads back to the same value.
        std::snprintf(text, sizeof text, "#%08X", (this->*colour.field).argb);
        written = file.write(folder, colour.key, text);
    }
    write_number("visible", visible, base && visible != base->visible);
    write_number("shading_flags", shading_flags, base && shading_flags != base->shading_flags);
    for (int i = 0; i < 2; ++i)
        write_number(size_fields[i].key, this->*size_fields[i].field,
                     base && this->*size_fields[i].field != base->*size_fields[i].field);
    if (written && font_name && (!base || font != base->font))
    {
        const char* font_text = font_name(font, data);
        written = file.write(folder, "font_name", font_text ? font_text : "");
    }
    for (size_t i = 2; i < std::size(size_fields); ++i)
        write_number(size_fields[i].key, this->*size_fields[i].field,
                     base && this->*size_fields[i].field != base->*size_fields[i].field);
    // A bit that is off is written as 0, not left out; with a base that has it on, a missing key
    // would bring it back.
    for (int bit : flag_write_order)
    {
        const uint32_t mask = 1u << bit;
        write_number(flag_keys[bit], (flags & mask) ? 1 : 0, base && (flags & mask) != (base->flags & mask));
    }
    if (written)
        written = file.write_all_keys(folder);
    // The collected keys are in writing order, not sorted: a later cached
    // read must load the file again.
    file.keys.clear();
    file.defer_write = 0;
    return written;
}

// The record has no tags or version, so the order and widths here must match
// get_from_data_device() exactly; change both together.
bool WM_STYLE_SET::put_to_data_device(DATA_DEVICE& device) const
{
    if (!device.write_dynamic_text(image_filename) || !device.write_dynamic_text(name) ||
        !write_path(device, image_path))
        return false;
    for (const COLOUR_FIELD& colour : colour_fields)
        if (!(device << (this->*colour.field).argb))
            return false;
    // The font goes out as an unsigned byte, so -1 is stored as 255.
    if (!(device << visible) || !(device << flags) || !(device << shading_flags) ||
        !(device << static_cast<uint8_t>(font)))
        return false;
    for (const SIZE_FIELD& size : size_fields)
        if (!(device << this->*size.field))
            return false;
    return device << recolourable;
}

bool WM_STYLE_SET::get_from_data_device(const DATA_DEVICE& device)
{
    // Frees the old texts first, since read_text() overwrites the pointers. After a failure
    // further on, the fields read so far stay changed.
    set_name(nullptr);
    set_image_base_string(nullptr);
    if (!read_text(device, image_filename) || !read_text(device, name) || !read_path(device, image_path))
        return false;
    for (const COLOUR_FIELD& colour : colour_fields)
    {
        uint32_t argb = 0;
        if (!(device >> argb))
            return false;
        this->*colour.field = COLOUR(argb);
    }
    uint8_t slot = 0;
    if (!(device >> visible) || !(device >> flags) || !(device >> shading_flags) || !(device >> slot))
        return false;
    // Slots above 127 do not fit int8_t and mean no font: 255, the stored form of -1, gives -1,
    // and so does 200.
    font = slot <= 127 ? static_cast<int8_t>(slot) : int8_t{-1};
    for (const SIZE_FIELD& size : size_fields)
        if (!(device >> this->*size.field))
            return false;
    if (!(device >> recolourable))
        return false;
    // Done last, so a record that breaks off loads no images.
    load_runtime_image_cache();
    return true;
}
