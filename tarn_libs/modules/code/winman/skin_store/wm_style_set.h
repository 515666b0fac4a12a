// WM_STYLE_SET: one named look of the skin (colours, text alignment and
// effects, font, gaps, flags of particular controls) with the 31 run-time
// image boxes of every control state. Read from and written to ".ss"
// files (CONFIG_FILE text) and to a binary form inside "skin.bin".
//
// Main thread only. The run-time boxes hold references in
// WM_PAGE_TOOL_MANAGER::styleset_image_cache(); a style set gives them back
// when it is cleared or destroyed.
//
// The binary form may come from a downloaded skin: texts are bounded, the
// image path is always terminated, and an image path that does not stay
// inside its root folder ("..", empty or absolute components, "$ROOT")
// loads no images.
#pragma once

#include "tarn_libs/modules/code/image_box.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/data_device.h"

#include <cstdint>

class CONFIG_FILE;
class DISK_MANAGER;

class WM_STYLE_SET : public DATA_DEVICE_CLIENT
{
public:
    static constexpr int PATH_SIZE = 2048;  // image_path, terminator included
    static constexpr int RUNTIME_BOX_COUNT = 31;
    // The longest name or image base name taken from a binary form: the
    // longest a ".ss" value can carry.
    static constexpr int32_t MAX_TEXT_LENGTH = 255;

    // The bits of flags, each carried by the ".ss" key of the same name in
    // lower case.
    enum FLAG : uint32_t
    {
        DRAW_BORDER = 1u << 0,
        LEFT_JUSTIFY_TEXT = 1u << 1,
        RIGHT_JUSTIFY_TEXT = 1u << 2,
        TOP_ALIGN_TEXT = 1u << 3,
        BOTTOM_ALIGN_TEXT = 1u << 4,
        SHADOW_TEXT = 1u << 5,
        INSET_TEXT = 1u << 6,
        ICON_LEFT = 1u << 7,
        ICON_RIGHT = 1u << 8,
        ICON_TOP = 1u << 9,
        ICON_BOTTOM = 1u << 10,
        ICON_ATTACH_TO_TEXT = 1u << 11,
        WRAP_TEXT = 1u << 12,
        DONT_RESIZE_IMAGE = 1u << 13,
        DONT_MASK_CLICK = 1u << 14,
        SB_HORIZONTAL = 1u << 15,
        SB_WITH_BUTTONS = 1u << 16,
        GRID_FIX_TOP_ROW = 1u << 17,
        GRID_NO_SCROLLBAR = 1u << 18,
        GRID_ONLY_DRAW_USED_LINES = 1u << 19,
        GRID_TYPE_LINES = 1u << 20,
        PB_ONLY_DRAW_BAR = 1u << 21,
        PB_VERTICAL = 1u << 22,
        PB_POSITION_TEXT_ON_BAR = 1u << 23,
        PB_DRAW_ALT_PERCENTAGE = 1u << 24,
        GRID_COLUMN_DIVIDERS = 1u << 25,
    };

    // When 0, no style set loads run-time boxes.
    static uint8_t cache_ibox_data;
    // The image cache's request flags for the run-time boxes: 8 (look-up
    // only) while "skin.bin" is read.
    static uint8_t cache_flags;

    char image_path[PATH_SIZE];  // unused bytes always zero
    COLOUR fg_colour, bg_colour, fading_colour, highlight_colour, highlight_text_colour, active_colour,
        active_text_colour, mouse_over_colour, mouse_over_text_colour, flashing_colour, flashing_text_colour,
        underline_colour, mouse_over_underline_colour;
    uint8_t visible;
    uint32_t flags;
    uint16_t shading_flags;
    int8_t font;  // FONT_MANAGER slot, -1: none; one byte in the binary form
    int16_t font_x_sz, font_y_sz;
    int16_t border_left_gap, border_right_gap, border_top_gap, border_bottom_gap;
    int16_t cell_left_gap, cell_right_gap, cell_top_gap, cell_bottom_gap;
    int16_t x_spacing, y_spacing;
    int16_t scrollbar_button_width, scrollbar_slider_width, grid_scrollbar_width;
    IMAGE_BOX* runtime_boxes[RUNTIME_BOX_COUNT] = {};
    char* image_filename = nullptr;
    char* name = nullptr;
    uint8_t recolourable;
    uint8_t runtime_loaded = 0;

    WM_STYLE_SET();
    virtual ~WM_STYLE_SET();
    // As operator=, on a new style set (recolourable 1).
    WM_STYLE_SET(const WM_STYLE_SET& other) : WM_STYLE_SET() { *this = other; }
    // Every field but recolourable; the boxes share the other's images.
    WM_STYLE_SET& operator=(const WM_STYLE_SET& other);
    // shading_flags and recolourable are not compared.
    bool operator==(const WM_STYLE_SET& other) const;

    // The values after clear(); name and image_filename are kept.
    void clear();
    void set_name(const char* text);
    void set_image_base_string(const char* text);
    // image_path becomes text (cut to fit), the rest of the buffer zero.
    void set_image_path(const char* text);

    int16_t get_object_left_gap() const { return border_left_gap == -1 ? 0 : border_left_gap; }
    int16_t get_object_right_gap() const { return border_right_gap == -1 ? 0 : border_right_gap; }
    int16_t get_object_top_gap() const { return border_top_gap == -1 ? 0 : border_top_gap; }
    int16_t get_object_bottom_gap() const { return border_bottom_gap == -1 ? 0 : border_bottom_gap; }
    // The IMAGE text-drawing bits of the alignment and effect flags.
    int16_t get_text_drawing_flags() const;

    // Tints the blue-dominant pixels of every run-time box, when recolourable.
    void recolour(COLOUR colour);
    void load_runtime_image_cache();
    void clear_runtime_cache();

    // A ".ss" file: false when "name", "image_filename" or "image_path" is
    // missing, or when without base the name lacks "DEFAULT"; what was read
    // before stays. find_font turns a font name into a slot.
    bool read_from_config_file(CONFIG_FILE& file, int8_t (*find_font)(const char* name, void* data), void* data,
                               DISK_MANAGER& folder, const WM_STYLE_SET* base);
    // Writes every key, or with base only those that differ; font_name
    // turns a slot into a font name (null: none).
    bool write_to_config_file(CONFIG_FILE& file, const char* (*font_name)(int8_t slot, void* data), void* data,
                              DISK_MANAGER& folder, const WM_STYLE_SET* base);

    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;

    // A path whose folder a skin may name: a root macro other than
    // "$ROOT", then plain names only.
    static bool is_confined_path(const char* path);
    // A text of the binary forms of the skin: at most MAX_TEXT_LENGTH
    // bytes; length 0 gives null. False (text null) otherwise.
    static bool read_text(const DATA_DEVICE& device, char*& text);
    // A 2048-byte path field: always terminated.
    static bool read_path(const DATA_DEVICE& device, char* path);
    // The 2048-byte path field of a path: the unused bytes zero.
    static bool write_path(DATA_DEVICE& device, const char* path);
};
