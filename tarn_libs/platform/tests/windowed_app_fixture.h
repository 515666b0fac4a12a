// The fixture of the window, event and loop tests: each starts from a clean
// platform, keyboard and mouse state on the off-screen driver.
#pragma once

#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform_windows.h"
#include "tarn_libs/platform/code/tarn_application.h"
#include "testing/fake_application.h"
#include "testing/fake_windowed_app.h"

#include "host/shell.h"
#include "host/video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Each test: no application, a fresh platform state, a keyboard queue of
// the default size, no mouse state; the off-screen driver's desktop.
class PLATFORM_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARN_APPLICATION::shutdown();
        fake_application::create = nullptr;
        fake_application::should_close_answer = true;
        fake_application::should_close_calls = 0;
        platform_state() = PLATFORM_STATE{};
        host::set_test_desktop({}, {});
        keyboard.set_buffer_sz(0);
        keyboard.set_buffer_sz(KEYBOARD::DEFAULT_BUFFER_SIZE);
        std::memset(KEYBOARD::key_value, 0, sizeof KEYBOARD::key_value);
        KEYBOARD::code = KEY_NONE;
        MOUSE::buttons = 0;
        MOUSE::x = MOUSE::y = -1;
        MOUSE::wheel_pos = 0;
        MOUSE::last_event_time = 0;
        TARN_WINDOWED_APPLICATION::use_external_rendering = 0;
    }

    void TearDown() override
    {
        TARN_APPLICATION::shutdown();
        host::set_test_desktop({}, {});
        host::clear_test_clock();
        // What a loop test set up stays in the process: the next test,
        // fixture or not, makes the plain fake application again and starts
        // with no input recorded.
        fake_application::create = nullptr;
        fake_application::should_close_answer = true;
        GLOBAL_INPUT::record_input(0);
    }

    // The registered fake windowed application.
    FAKE_WINDOWED_APP& make_app()
    {
        return *new FAKE_WINDOWED_APP;
    }

    // The queued characters, read out.
    static std::string typed()
    {
        KEYBOARD reader;
        std::string out;
        while (char c = reader.get_char())
            out.push_back(c);
        return out;
    }

    KEYBOARD keyboard;
};
