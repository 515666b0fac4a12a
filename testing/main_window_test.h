// A fixture base for drawing tests: the window manager over the test
// application with its 800 x 500 main window drawn on a dark blue ground,
// the test clock at 1 s, and the window's parts, passes, pixels and
// pictures of testing/control_window.h.
#pragma once

#include "testing/control_window.h"

#include "host/shell.h"

#include <gtest/gtest.h>

class MAIN_WINDOW_TEST : public ::testing::Test, public CONTROL_WINDOW
{
protected:
    // A subclass calls this first and returns when HasFatalFailure().
    void SetUp() override
    {
        session.start();
        host::set_test_clock(1000);
        app = session.app;
        renderer = session.renderer;
        manager = session.manager;
        pages = session.open_main_window();
        ASSERT_NE(pages, nullptr);
        back = manager->get_back_buffer(0);
        pages->set_background_colour(COLOUR(0xFF204060));
    }
    void TearDown() override { session.stop(); }
};
