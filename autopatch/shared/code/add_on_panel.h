// ADD_ON_PANEL: one add-on shown in a panel: a profile grid with its name,
// type, build number, size and picture, and below it a description box
// with the add-on's description, an optional 3D warning and, for the game
// client, a line with a link to the product web site. The download page
// shows one for the top-level add-on being downloaded.
//
// A library of its own above the engine and the GUI toolkit, so that the
// engine, its headless driver and the fuzzers link no window code.
//
// Promises:
// - Main thread only, like every screen object.
// - Built whole by the constructor and never changed afterwards; the owner
//   replaces the panel to show another add-on.
// - The add-on is read during construction only and is not owned; the
//   children (both grids, the picture, the text box) belong to the panel's
//   internal area and go with the panel.
// - The description is server text: it reaches the text box as it came,
//   whose mark-up reader bounds it, and links in it open only through the
//   program's tag hook.
#pragma once

#include "tarn_libs/modules/code/gui/panel_base.h"

#include <cstdint>
#include <string>

class ADD_ON;

class ADD_ON_PANEL : public PANEL_BASE
{
public:
    // The product web site, shown and linked from the game client's
    // description. No ':' in it: the mark-up splits a tag at its last ':'.
    static constexpr const char* WEB_SITE = "www.quendale.com";

    // The inclusive rectangle x1..x2, y1..y2; flags, callback and data
    // words go to PANEL_BASE. A null style prefix is none.
    ADD_ON_PANEL(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const ADD_ON* add_on, const char* style_prefix,
                 char flags, HANDLE_CALLBACK callback, void* data1, void* data2, char window_index);
    ~ADD_ON_PANEL() override;

    // The description box's text for an add-on: its lines, the 3D warning
    // when it applies, the web-site line for the game client. text_colour
    // is the colour the mark-up returns to after a red part.
    static std::string get_description_text(const ADD_ON& add_on, uint32_t text_colour);

    // 1 at start and never changed by the launcher: while it is 1 the 3D
    // warning is never shown.
    static uint8_t is_3d_capable;

    const ADD_ON* add_on = nullptr;
};
