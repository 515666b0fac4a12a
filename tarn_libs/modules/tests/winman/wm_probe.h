// A test control for the screen-object and page-manager tests: it fills
// its rectangle with a colour, counts its calls, returns scripted results
// from monitor and can be told to do something re-entrant there; a modal
// object that closes with a page change, in a dialog's place; and a fixture
// with one drawn, focal 800 x 500 window.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/tests/winman/wm_test_app.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

class PROBE : public WM_SCREEN_OBJECT
{
public:
    PROBE(int16_t px, int16_t py, int16_t w, int16_t h, COLOUR fill, std::string label = "", char win = 0)
        : WM_SCREEN_OBJECT(1, nullptr, nullptr, nullptr, win), colour(fill), name(std::move(label))
    {
        x = px;
        y = py;
        width = w;
        height = h;
        alive().insert(this);
    }
    ~PROBE() override
    {
        alive().erase(this);
        if (log)
            *log += "~" + name + " ";
    }

    WM_MESG monitor() override
    {
        ++monitors;
        if (log)
            *log += name + " ";
        if (on_monitor)
            if (WM_MESG r = on_monitor(); r != 0)
                return r;
        const WM_MESG base = WM_SCREEN_OBJECT::monitor();
        return base != 0 ? base : answer;
    }
    void draw_object() override
    {
        ++draws;
        if (IMAGE* back = get_back_buffer(-1))
            back->fill_rect(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + height - 1), colour, 0);
    }
    uint8_t is_obscuring(int16_t x1, int16_t y1, int16_t x2, int16_t y2) override
    {
        return opaque && x1 >= x && y1 >= y && x2 <= x + width - 1 && y2 <= y + height - 1;
    }

    static std::set<const void*>& alive()
    {
        static std::set<const void*> objects;
        return objects;
    }
    static bool is_alive(const void* object) { return alive().count(object) != 0; }

    COLOUR colour;
    std::string name;
    std::string* log = nullptr;
    std::function<WM_MESG()> on_monitor;
    WM_MESG answer = 0;
    bool opaque = false;
    int monitors = 0;
    int draws = 0;
};

// A dialog's part in the core's tests, which may not name a control: a
// page change asks it to close (close_for_page_change) and it goes at the
// next update, as a dialog does once its fade-out has ended.
class CLOSING_PROBE : public PROBE
{
public:
    using PROBE::PROBE;
    void close_for_page_change() override { closing = true; }
    WM_MESG update(uint8_t modals) override
    {
        const WM_MESG base = PROBE::update(modals);
        if (base != 0)
            return base;
        return closing ? WM_MESG_REMOVE_MODAL : 0;
    }

    bool closing = false;
};

// One 800 x 500 main window, drawn and focal, with one area unless said.
class PAGE_TEST : public WINMAN_TEST
{
protected:
    void open_window(int16_t areas = 1)
    {
        ASSERT_TRUE(manager->add_window(0, areas, {800, 500}, {800, 500}, {800, 500}));
        ASSERT_TRUE(draw(0));
        manager->set_window_as_focal_window(static_cast<char>(0));
        pages = manager->get_page_manager(0);
        ASSERT_NE(pages, nullptr);
        back = manager->get_back_buffer(0);
        ASSERT_NE(back, nullptr);
    }

    // Outlives the window's objects, which go at TearDown.
    std::string log;
};
