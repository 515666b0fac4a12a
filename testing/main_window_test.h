// A fixture base for drawing tests: the window manager over the test
// application with its 800 x 500 main window drawn on a dark blue ground,
// the test clock at 1 s, and pictures for a person to look at (into
// $WM_PICTURE_DIR when it is set).
#pragma once

#include "testing/image_goldens.h"
#include "testing/winman_test_app.h"

#include "host/shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class MAIN_WINDOW_TEST : public ::testing::Test
{
protected:
    // A subclass calls this first and returns when HasFatalFailure().
    void SetUp() override
    {
        session.start();
        host::set_test_clock(1000);
        manager = session.manager;
        pages = session.open_main_window();
        ASSERT_NE(pages, nullptr);
        pages->set_background_colour(COLOUR(0xFF204060));
    }
    void TearDown() override { session.stop(); }
    WM_MESG pass_after(uint32_t ms)
    {
        host::advance_test_clock(ms);
        return manager->monitor(1);
    }
    void save_picture(const char* name) const
    {
        if (const char* folder = std::getenv("WM_PICTURE_DIR"))
            image_goldens::write_png(*manager->get_back_buffer(0), std::string(folder) + "/" + name + ".png");
    }

    WINMAN_SESSION session;
    WM_WINDOW_MANAGER* manager = nullptr;
    WM_PAGE_MANAGER* pages = nullptr;
};
