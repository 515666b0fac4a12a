// PANEL_BASE: a skinned rectangle that groups controls. It draws a
// background label from the skin and offers two containers for its owner's
// content: the internal area (inside the background's border gaps) and the
// upper area (the strip of the top gap).
//
// Promises:
// - Main thread only, like every screen object.
// - Built once at a fixed rectangle: resize does nothing, and the areas are
//   never laid out again.
// - The background label and both areas are children in the screen-object
//   tree and die with the panel, as does whatever is added to an area
//   unless it is marked owned elsewhere.
// - Clicks never reach the constructor's callback: the button base is
//   built not interactive, so the callback and data words are only kept.
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_button.h"

#include <cstdint>

class PANEL_BASE : public WM_BUTTON
{
public:
    // Background flags; the lowest set bit wins.
    static constexpr uint8_t BLANK = 0x01, EXTENDED = 0x02;

    // The inclusive rectangle x1..x2, y1..y2; the size is exactly that, even
    // with a negative x2 or y2 (a panel never sizes itself to a text).
    PANEL_BASE(int16_t x1, int16_t y1, int16_t x2, int16_t y2, char flags, HANDLE_CALLBACK callback, void* data1,
               void* data2, char window);
    ~PANEL_BASE() override;

    // The name of the background style set for flags (no prefix).
    static const char* background_style_name(uint8_t flags);

    void add_internal_object(WM_SCREEN_OBJECT* object, uint8_t relative);
    void remove_internal_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative);
    void clear_internal_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children);
    int16_t get_internal_x();
    int16_t get_internal_y();
    int16_t get_internal_width();
    int16_t get_internal_height();

    void add_upper_area_object(WM_SCREEN_OBJECT* object, uint8_t relative);
    void remove_upper_area_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative);
    void clear_upper_area_objects(uint8_t all_modals, uint8_t ignored, uint8_t delete_children);
    int16_t get_upper_area_x();
    int16_t get_upper_area_y();
    int16_t get_upper_area_width();
    int16_t get_upper_area_height();

    // ---- virtual operations
    WM_MESG monitor() override;
    void resize(int16_t, int16_t, uint8_t) override {}
    // Generic code that adds to a panel adds to its internal area.
    void add_object(WM_SCREEN_OBJECT* object, uint8_t relative) override;
    void remove_object(WM_SCREEN_OBJECT* object, uint8_t delete_it, uint8_t relative) override;

    // ---- fields
    uint8_t flags = 0;
    WM_SCREEN_OBJECT* internal_area = nullptr;
    WM_SCREEN_OBJECT* upper_area = nullptr;
};
