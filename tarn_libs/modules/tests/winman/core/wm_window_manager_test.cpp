// The window manager: window slots and their refusals, opening with the
// fall-back between windowed and full-screen display, the windows it places
// itself, slides, the polling pass, focus, display modes and the settings
// keys.
#include "tarn_libs/modules/tests/winman/wm_test_app.h"

#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/cursor.h"
#include "testing/trace_capture.h"

#include <string>
#include <vector>

namespace
{
    using hx_testing::TRACE_CAPTURE;

    // A shown (or hidden) object on a window's modal list for the test's
    // length.
    struct MODAL_OBJECT
    {
        // The window must already have been added: the manager answers a null modal list for an
        // empty slot, and the body uses the list at once.
        MODAL_OBJECT(WM_WINDOW_MANAGER& manager, char window, uint8_t shown)
            : object(shown, nullptr, nullptr, nullptr, window), list(manager.get_modal_screen_objects(window))
        {
            // The list is given the address of a member, so a MODAL_OBJECT has to stay where it
            // was built. Copying or moving one would leave the list pointing at the old place.
            list->add_node(&object);
        }
        ~MODAL_OBJECT()
        {
            // The list belongs to the manager, so it is touched only while a manager exists. With
            // the manager gone there is nothing left to unhook from.
            if (WM_WINDOW_MANAGER::get_instance())
                list->remove_node(&object);
        }
        WM_SCREEN_OBJECT object;
        // Borrowed from the manager and not freed here.
        PTRLLIST* list;
    };

    // Compared with the whole captured error output, so the space before the line break is part of
    // the expected text.
    constexpr const char* DESKTOP_WARNING =
        "Warning: The available desktop space is not large enough to display a 1024 x 758 window. \n";
}

using WindowManager = WINMAN_TEST;

// ---- adding windows

TEST_F(WindowManager, AddingAWindowIsRefusedByDisplayModeAndTheAlertsSetting)
{
    struct CASE
    {
        char index;
        uint8_t mode, alerts;
        bool added;
    };
    const CASE cases[] = {
        {0, 0, 1, true},  {0, 1, 0, true},  {0, 2, 0, true},  // the main window always
        {1, 1, 1, true},  {2, 1, 0, true},  {4, 1, 0, true},  // windowed: every child but 3
        {3, 1, 1, true},  {3, 1, 0, false},                   // 3 only with alerts
        {1, 0, 1, false}, {2, 2, 1, false}, {4, 0, 1, false}, // other modes: no children...
        {3, 0, 1, true},  {3, 2, 1, true},  {3, 2, 0, false}, // ...but the alerts window
        {5, 1, 1, false}, {-1, 1, 1, false},                  // no such slot
    };
    for (const CASE& c : cases)
    {
        // Each row needs empty slots, because adding to an occupied slot succeeds and keeps its
        // record. Without this, the row for window 3 with alerts off would still find the record
        // left by the row before it, which had alerts on.
        manager->close_child_windows();
        manager->close_window(0);
        // The fields are written directly, so a row tests the refusal rule alone, without the
        // closing and redrawing that set_display_mode brings.
        manager->display_mode = c.mode;
        manager->desktop_alerts = c.alerts;
        EXPECT_EQ(add(c.index, {200, 100}), c.added)
            << "index " << int(c.index) << " mode " << int(c.mode) << " alerts " << int(c.alerts);
        // A refusal must also leave the slot empty. For the indices 5 and -1 the look-up itself
        // has to answer null.
        EXPECT_EQ(manager->get_window_info(c.index) != nullptr, c.added);
    }
    manager->shutting_down = 1;
    EXPECT_EQ(manager->add_window(0, 1, {200, 100}, {200, 100}, {200, 100}), 0) << "shutting down";
    manager->shutting_down = 0;
}

TEST_F(WindowManager, AddingSetsLimitsMaximaAndTheAlertsStartPosition)
{
    // The arguments are the index, the requested size, the extended minimum and the maximum. One
    // -1 in the maximum replaces both of its values: the 500 given for the height is dropped, and
    // the limit becomes 1280 x 800.
    ASSERT_TRUE(add(1, {800, 500}, {640, 480}, {-1, 500}));
    WM_WINDOW* window = manager->get_window(1);
    EXPECT_EQ(window->maximum_size.width, 1280) << "a -1 in the maximum: the whole desktop";
    EXPECT_EQ(window->maximum_size.height, 800);
    EXPECT_EQ(window->size.width, 800);
    EXPECT_EQ(window->minimum_size.width, 800) << "the requested size is the normal minimum";
    EXPECT_EQ(window->extended_minimum_size.width, 640);
    EXPECT_EQ(window->extended, 1u);
    // With an extended minimum in force, get_min_dimensions answers from that pair: 480, and not
    // the 500 of the requested size.
    EXPECT_EQ(window->get_min_dimensions().height, 480);

    ASSERT_TRUE(add(3, {300, 120}));
    WM_WINDOW* alerts = manager->get_window(3);
    // 1280 - 300 - 1 = 979, which leaves one free column at the right edge. The start position
    // shares this x, so the slide is purely vertical.
    EXPECT_EQ(alerts->target_position.x, 1280 - 300 - 1);
    EXPECT_EQ(alerts->target_position.y, USABLE.y + 1) << "below the top panel";
    EXPECT_EQ(alerts->position.x, 1280 - 300 - 1);
    // Minus the window's own height: 120 rows starting at -120 end at row -1, just out of sight.
    EXPECT_EQ(alerts->position.y, -120) << "above the screen, ready to slide down";
}

TEST_F(WindowManager, ASecondAddKeepsTheRecordAndItsSizes)
{
    ASSERT_TRUE(add(2, {400, 300}));
    WM_WINDOW_INFO* info = manager->get_window_info(2);
    // The size is changed to one that neither add asks for. If the second add rewrote the record,
    // 900 would show up, and if it rebuilt the first one, 400 would.
    info->window->size = {420, 310};
    manager->add_pending_update_region(2, 1, 1, 5, 5, 0);
    // A made-up address that only serves as a non-null value. It must not be dereferenced before
    // the second add clears it.
    manager->set_focal_object(2, reinterpret_cast<WM_SCREEN_OBJECT*>(0x10));

    ASSERT_TRUE(manager->add_window(2, 1, {900, 900}, {900, 900}, {900, 900}));
    EXPECT_EQ(manager->get_window_info(2), info);
    EXPECT_EQ(info->window->size.width, 420) << "sizes unchanged";
    EXPECT_EQ(info->window->maximum_size.width, 400);
    EXPECT_NE(info->page_manager, nullptr);
    EXPECT_EQ(manager->get_number_of_pending_update_regions(2), 0) << "new page manager, state reset";
    EXPECT_EQ(manager->get_focal_object(2), nullptr);
}

// ---- look-ups answer "none"

TEST_F(WindowManager, LookUpsAnswerNoneForBadIndicesEmptySlotsAndWhileShuttingDown)
{
    ASSERT_TRUE(add(0, {800, 500}));
    // Window 0 is really opened, so that in the shutting-down row the null handle and back buffer
    // come from the flag and not from a window that was not drawn yet.
    ASSERT_TRUE(draw(0, 1));
    struct CASE
    {
        const char* why;
        char index;
        bool shutting_down;
    };
    const CASE cases[] = {{"empty slot", 2, false}, {"index 5", 5, false}, {"index -1", -1, false},
                          {"shutting down", 0, true}};
    for (const CASE& c : cases)
    {
        manager->shutting_down = c.shutting_down;
        EXPECT_EQ(manager->get_window_info(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_window(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_page_manager(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_window_handle(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_back_buffer(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_modal_screen_objects(c.index), nullptr) << c.why;
        EXPECT_EQ(manager->get_update_region(c.index), nullptr) << c.why;
        // Answers that are not pointers have their own form of "none": -1 for a dimension, and 1
        // for the two monitoring flags below.
        EXPECT_EQ(manager->get_min_dimensions(c.index).width, -1) << c.why;
        EXPECT_EQ(manager->get_display_dimensions(c.index).height, -1) << c.why;
        EXPECT_EQ(manager->get_focal_object_monitored(c.index), 1) << c.why;
        EXPECT_EQ(manager->get_monitor_modals(c.index), 1) << c.why;
        EXPECT_EQ(manager->get_pending_update_region(c.index, 0), nullptr) << c.why;
        // Whether these two calls were ignored is checked after the loop, on window 0. That is the
        // slot the shutting-down row aims at, so a stored object or region would be found there.
        manager->set_focal_object(c.index, reinterpret_cast<WM_SCREEN_OBJECT*>(0x10));  // ignored
        manager->add_pending_update_region(c.index, 0, 0, 1, 1, 0);                      // ignored
    }
    // Cleared before the last checks, since the look-ups refuse to answer while it is set.
    manager->shutting_down = 0;
    EXPECT_EQ(manager->get_focal_object(0), nullptr);
    EXPECT_EQ(manager->get_number_of_pending_update_regions(0), 0);
    EXPECT_EQ(WM_WINDOW_MANAGER::get_instance(), manager);
}

TEST_F(WindowManager, AbsentWindowsAreNoMainWindowAndNoSlide)
{
    EXPECT_EQ(manager->get_main_window(), nullptr);
    manager->move_window_to_target_positions(2, 0);  // must not touch a missing record
    manager->show_window(1);
    manager->hide_window(3);
    manager->bring_window_to_front(4);
    manager->send_notification(2);
    EXPECT_EQ(manager->show_alert_as_desktop_alert(), 0);
    // Both flags start at the opposite of the expected answer, so the test passes only if
    // draw_window writes them both.
    uint8_t no_window = 0, changed = 1;
    manager->draw_window(2, 0, no_window, changed);
    EXPECT_EQ(no_window, 1);
    EXPECT_EQ(changed, 0);
    // A missing window must not be taken for one that failed to open, which would have switched
    // the display to full screen.
    EXPECT_EQ(manager->display_mode, WM_WINDOW_MANAGER::WINDOWED);
    EXPECT_EQ(manager->first_draw, 1) << "a draw of nothing is not the first draw";
}

TEST_F(WindowManager, IndexKindsAndTheWindowBeingOpened)
{
    EXPECT_TRUE(manager->is_child_window(4));
    EXPECT_FALSE(manager->is_child_window(0));
    EXPECT_FALSE(manager->is_window_data_saveable(4));
    EXPECT_FALSE(manager->is_window_data_saveable(3));
    EXPECT_TRUE(manager->is_window_data_saveable(2));
    EXPECT_TRUE(manager->is_borderless_window(3));
    EXPECT_FALSE(manager->is_borderless_window(2));

    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(draw(0, 1));
    ASSERT_TRUE(add(4, {446, 208}));
    // The address of a local variable matches no handle and no back buffer. The look-up then falls
    // back to the window still waiting for its handle, here 4, or to window 0 when none is
    // waiting.
    int stranger = 0;
    EXPECT_EQ(manager->get_window_index(&stranger), 4) << "the window without a handle yet is the one opening";
    EXPECT_EQ(manager->get_window_index(manager->get_window_handle(0)), 0);
    // A null pointer answers 0 even though window 4 is still waiting, so the fall-back to the
    // opening window does not apply to null.
    EXPECT_EQ(manager->get_window_index(static_cast<void*>(nullptr)), 0);

    // While the platform opens window 4 it reports the new window before
    // the manager has its handle: it must still be found as window 4.
    app->resized_indices.clear();
    ASSERT_TRUE(draw(4));
    EXPECT_EQ(app->resized_indices, std::vector<int>{4});
    EXPECT_EQ(manager->get_window_index(&stranger), 0) << "every window has its handle now";
    // A back buffer's address identifies its window just as a handle does.
    EXPECT_EQ(manager->get_window_index(manager->get_back_buffer(4)), 4);
}

// ---- drawing windows

TEST_F(WindowManager, DrawingOpensTheWindowOnceTracesItAndPresents)
{
    // Created before the window is drawn, because the line it has to catch is written during the
    // opening.
    TRACE_CAPTURE trace;
    ASSERT_TRUE(add(0, {800, 500}, {800, 500}, {-1, -1}));
    manager->get_window(0)->set_title("Main");
    // Starts at 1, so the draw itself has to report that the display mode did not change.
    uint8_t changed = 1;
    ASSERT_TRUE(draw(0, 0, &changed));
    EXPECT_EQ(changed, 0);
    WM_WINDOW* window = manager->get_window(0);
    ASSERT_NE(window->handle, nullptr);
    EXPECT_EQ(window->size.width, 1024) << "the main window is raised to the program's minimum";
    EXPECT_EQ(window->size.height, 758);
    EXPECT_EQ(trace.lines, std::vector<std::string>{"Adding window index 0"});
    EXPECT_EQ(renderer->added, 1);

    ASSERT_TRUE(draw(0));
    EXPECT_EQ(trace.lines.size(), 1u) << "a re-draw adds nothing";
    EXPECT_EQ(renderer->added, 1);

    IMAGE* back_buffer = manager->get_back_buffer(0);
    back_buffer->clear(COLOUR_BLACK, 1);
    back_buffer->fill_rect(10, 10, 209, 109, COLOUR(0xFF2080C0), 1);
    // Opening a window does not set this flag. It is set when a picture is first presented, so it
    // is checked on both sides of the blit.
    EXPECT_EQ(TARN_WINDOWED_APPLICATION::first_window_drawn, 0);
    manager->blit_window(static_cast<char>(0), 0);
    EXPECT_EQ(TARN_WINDOWED_APPLICATION::first_window_drawn, 1);
    EXPECT_EQ(renderer->presented, 1);
    uint32_t rgb = 0;
    ASSERT_TRUE(host::read_window_pixel(window->handle, 10, 10, rgb));
    EXPECT_EQ(rgb, 0x2080C0u);
    // The corners given to fill_rect are inclusive: the rectangle ends at (209, 109), so (210,
    // 110) is the first point diagonally outside it and still black.
    ASSERT_TRUE(host::read_window_pixel(window->handle, 210, 110, rgb));
    EXPECT_EQ(rgb, 0x000000u);

    // Only what is dirty is copied: a change presented again shows, a
    // change not marked dirty does not reach the screen.
    back_buffer->fill_rect(300, 200, 499, 399, COLOUR(0xFFE0A020), 1);
    // The order matters here. The white point is put in the buffer first, then all dirty marks are
    // dropped, and only the orange rectangle is marked again. The point at (900, 600) is therefore
    // in the buffer but outside what the next blit copies.
    back_buffer->row(600)[900] = COLOUR(0xFFFFFFFF);
    back_buffer->set_not_dirty();
    back_buffer->mark_dirty_area(300, 200, 499, 399);
    manager->blit_window(static_cast<char>(0), 0);
    save_window_picture(window->handle, "main_window");
    EXPECT_EQ(shown_pixel(window->handle, 300, 200), 0xFFE0A020u);
    EXPECT_EQ(shown_pixel(window->handle, 499, 399), 0xFFE0A020u);
    EXPECT_EQ(shown_pixel(window->handle, 500, 400), 0xFF000000u);
    EXPECT_EQ(shown_pixel(window->handle, 900, 600), 0xFF000000u) << "not dirty: not copied";
    EXPECT_EQ(shown_pixel(window->handle, 50, 50), 0xFF2080C0u);
}

TEST_F(WindowManager, BorderlessWindowIsCentredByTheManagerAndMoves)
{
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(draw(0, 1));
    ASSERT_TRUE(add(4, {446, 208}));
    ASSERT_TRUE(draw(4));
    WM_WINDOW* splash = manager->get_window(4);
    host::VIDEO_RECT bounds = host::window_bounds(splash->handle);
    // The window is centred on the whole 1280 x 800 desktop and not on the usable rows: x is 834 /
    // 2 = 417 and y is 592 / 2 = 296.
    EXPECT_EQ(bounds.x, (1280 - 446) / 2);
    EXPECT_EQ(bounds.y, (800 - 208) / 2);
    EXPECT_EQ(bounds.w, 446);
    EXPECT_EQ(bounds.h, 208);
    EXPECT_TRUE(host::window_shown(splash->handle));

    // The splash's own back buffer reaches its own window.
    IMAGE* back_buffer = manager->get_back_buffer(4);
    ASSERT_EQ(back_buffer->width, 446);
    back_buffer->clear(COLOUR(0xFF303848), 1);
    back_buffer->fill_rect(20, 150, 425, 170, COLOUR(0xFF60C060), 1);
    manager->blit_window(static_cast<char>(4), 0);
    save_window_picture(splash->handle, "splash_window");
    EXPECT_EQ(shown_pixel(splash->handle, 0, 0), 0xFF303848u);
    EXPECT_EQ(shown_pixel(splash->handle, 20, 150), 0xFF60C060u);
    EXPECT_EQ(shown_pixel(splash->handle, 445, 207), 0xFF303848u);
    EXPECT_EQ(shown_pixel(manager->get_window_handle(0), 20, 150), 0xFF000000u) << "the main window is untouched";

    // The new place must be recorded by the manager as well as given to the platform, as the
    // re-draw below relies on the recorded one.
    splash->move(20, 40);
    bounds = host::window_bounds(splash->handle);
    EXPECT_EQ(bounds.x, 20);
    EXPECT_EQ(bounds.y, 40);
    // A re-draw puts it back where the manager keeps it, not off the screen.
    ASSERT_TRUE(draw(4));
    bounds = host::window_bounds(splash->handle);
    EXPECT_EQ(bounds.x, 20);
    EXPECT_EQ(bounds.y, 40);
}

TEST_F(WindowManager, TooSmallADesktopFallsBackToFullScreenWarningAfterTheFirstDraw)
{
    // 700 usable rows: a windowed main window of at least 758 rows cannot
    // open (the platform keeps windows within the usable rows); full screen
    // can.
    host::set_test_desktop(DESKTOP, {0, 30, 1280, 700});
    // The rounds depend on their order. The manager starts with its first draw still to come, and
    // round one uses it up without a warning, so round two meets the same failure as a later draw
    // and prints the text.
    for (const bool first : {true, false})
    {
        SCOPED_TRACE(first ? "first draw of the process" : "a later draw");
        manager->close_window(0);
        // The round before ended in full screen, so windowed mode has to be restored for the
        // fall-back to happen again.
        manager->display_mode = WM_WINDOW_MANAGER::WINDOWED;
        ASSERT_TRUE(add(0, {1024, 758}, {1024, 758}, {-1, -1}));
        testing::internal::CaptureStderr();
        uint8_t changed = 0;
        ASSERT_TRUE(draw(0, 0, &changed));
        const std::string alerts = testing::internal::GetCapturedStderr();
        EXPECT_EQ(alerts, first ? "" : DESKTOP_WARNING);
        // The caller learns of the switch through this flag, as the draw itself still succeeds.
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(manager->display_mode, WM_WINDOW_MANAGER::FULL_SCREEN);
        EXPECT_NE(manager->get_window_handle(0), nullptr);
        EXPECT_TRUE(manager->full_screen_active) << "the platform told the framework";
    }
}

TEST_F(WindowManager, FullScreenOpensAtTheProgramsMinimumAndFailingBothModesIsFatal)
{
    manager->display_mode = WM_WINDOW_MANAGER::FULL_SCREEN;
    // Larger than the requested 800 x 500 in both directions, so the width checked below can only
    // have come from the program's minimum.
    app->set_min_size({1100, 700});
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(draw(0, 1));
    EXPECT_EQ(manager->display_mode, WM_WINDOW_MANAGER::FULL_SCREEN) << "full screen worked";

    EXPECT_EQ(manager->get_window(0)->size.width, 1100) << "full screen at the program's minimum";
    // Full screen at a width no image can hold fails, and so does a window
    // that must be that wide: the process ends.
    manager->close_window(0);
    app->set_min_size({IMAGE::MAX_WIDTH + 1, 700});
    ASSERT_TRUE(add(0, {800, 500}));
    // The mode in force is tried first, so the full-screen warning comes before the windowed
    // error. The exit happens in a child process, which lets the test program go on. The expected
    // text is matched as a pattern.
    EXPECT_EXIT(draw(0, 1), testing::ExitedWithCode(1),
        "Warning: Your system is unable to display in 32767 x 700 full-screen mode. Using windowed mode instead...\n"
        "Error: Your desktop is not large enough to display a 32767 x 700 window. Unable to start application.");
}

TEST_F(WindowManager, AWindowThatOpensInNeitherModeEndsTheProcess)
{
    ASSERT_TRUE(add(0, {800, 500}));
    // Opening the main window uses up the first draw, on which the fall-back warning is kept back.
    // The draw of window 1 can then be expected to print it.
    ASSERT_TRUE(draw(0, 1));
    ASSERT_TRUE(add(1, {IMAGE::MAX_WIDTH + 1, 200}));
    // Here the manager starts in windowed mode, so the two failures come in the opposite order to
    // the test above: the desktop warning first, then the full-screen error.
    EXPECT_EXIT(draw(1), testing::ExitedWithCode(1),
        "Warning: The available desktop space is not large enough to display a 32767 x 200 window. \n"
        "Error: Your system is unable to display in 32767 x 200 full-screen mode. Unable to start application.");
}

// ---- the polling pass

TEST_F(WindowManager, OnlyTheLowestWindowShowingModalObjectsIsPolled)
{
    // The windows are added but not drawn, as the pass visits every occupied slot whether or not
    // its window is open. Slot 3 stays empty and is skipped.
    for (char index : {0, 1, 2, 4})
        ASSERT_TRUE(add(index, {200, 100}));
    struct CASE
    {
        const char* why;
        std::vector<std::pair<char, uint8_t>> modals;  // window, shown
        std::vector<int> polled;
    };
    const CASE cases[] = {
        {"no modal objects: every window in index order", {}, {0, 1, 2, 4}},
        {"a hidden modal object does not count", {{1, 0}}, {0, 1, 2, 4}},
        {"window 2 shows one", {{2, 1}}, {2}},
        {"the lowest of two", {{4, 1}, {2, 1}}, {2}},
    };
    for (const CASE& c : cases)
    {
        // Each object is held by pointer, so its address stays valid while the vector grows. The
        // vector ends with the round, which takes the objects off the lists before the next row.
        std::vector<std::unique_ptr<MODAL_OBJECT>> modals;
        for (const auto& [window, shown] : c.modals)
            modals.push_back(std::make_unique<MODAL_OBJECT>(*manager, window, shown));
        renderer->locks.clear();
        renderer->unlocks.clear();
        renderer->threads.clear();
        EXPECT_EQ(manager->monitor(1), 0) << c.why;
        EXPECT_EQ(renderer->locks, c.polled) << c.why;
        EXPECT_EQ(renderer->unlocks, c.polled) << c.why;
        // The number passed to monitor must be recorded once for each window polled.
        EXPECT_EQ(renderer->threads, std::vector<int>(c.polled.size(), 1)) << c.why;
    }
}

TEST_F(WindowManager, ARefusedLockSkipsTheWindowAndLeavesTheCursorAlone)
{
    ASSERT_TRUE(add(0, {200, 100}));
    ASSERT_TRUE(add(1, {200, 100}));
    for (const bool refuse : {false, true})
    {
        // The pointing hand is set before each round because it differs from the arrow that a full
        // pass leaves behind. An untouched cursor can then be told from a reset one.
        change_mouse_icon(1);
        ASSERT_EQ(host::current_cursor(), host::CURSOR_SHAPE::POINTING_HAND);
        // -100 matches no slot, so in the second round no lock is refused.
        renderer->refuse_index = refuse ? 1 : -100;
        renderer->unlocks.clear();
        // A leftover wish from an earlier pass. The pass must clear it even when one of the locks
        // is refused.
        manager->mouse_icon = 4;
        manager->monitor(0);
        EXPECT_EQ(manager->mouse_icon, 0) << "every pass starts without a wish";
        EXPECT_EQ(renderer->unlocks, (refuse ? std::vector<int>{0} : std::vector<int>{0, 1}));
        EXPECT_EQ(host::current_cursor(),
                  refuse ? host::CURSOR_SHAPE::POINTING_HAND : host::CURSOR_SHAPE::ARROW);
    }
}

TEST_F(WindowManager, APendingSlideDrawsTheWindowAndSlidesItTwoPixelsPerTenMilliseconds)
{
    // This is 256 ms before the counter wraps, and the slide takes at least 760 ms. Unsigned
    // subtraction still gives the right time: from 0xFFFFFF10 to 0x208 is 760.
    host::set_test_clock(0xFFFFFF00u);  // across the 32-bit wrap
    host::set_test_clock_step(1);
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(draw(0, 1));
    ASSERT_TRUE(add(3, {300, 120}));
    ASSERT_TRUE(draw(3));
    WM_WINDOW* alerts = manager->get_window(3);
    host::VIDEO_RECT bounds = host::window_bounds(alerts->handle);
    EXPECT_EQ(bounds.x, 1280 - 300 - 1) << "placed by the manager, above the screen";
    EXPECT_EQ(bounds.y, -120);

    // Setting the flag only asks for the slide. The next polling pass carries it out in full
    // before it returns, then clears the flag and sets the target to -1, meaning none.
    alerts->slide_pending = 1;
    const uint32_t before = get_ms_count();
    manager->monitor(0);
    const uint32_t waited = get_ms_count() - before;
    bounds = host::window_bounds(alerts->handle);
    EXPECT_EQ(bounds.x, 1280 - 300 - 1);
    EXPECT_EQ(bounds.y, USABLE.y + 1);
    EXPECT_EQ(alerts->target_position.x, -1);
    EXPECT_EQ(alerts->target_position.y, -1);
    EXPECT_EQ(alerts->slide_pending, 0);
    // The extra 1 rounds an odd distance up to a whole step: (151 + 1) / 2 = 76 steps, so at least
    // 760 ms.
    const uint32_t steps = (120 + USABLE.y + 1 + 1) / 2;  // 151 rows, 2 per step
    EXPECT_GE(waited, steps * 10);

    // Hiding slides it back up out of sight and leaves its target at y 1.
    manager->hide_window(3);
    bounds = host::window_bounds(alerts->handle);
    EXPECT_EQ(bounds.y, -120);
    EXPECT_EQ(alerts->target_position.y, 1);
    EXPECT_EQ(alerts->state, WM_WINDOW::HIDDEN);
    EXPECT_EQ(manager->get_page_manager(3), nullptr);
}

// ---- focus

TEST_F(WindowManager, FocusFollowsTheWindowsAndTheAlertsWindowApart)
{
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(add(3, {300, 120}));
    // The two objects differ only in the window they belong to, the last argument, and this is
    // what the focus checks turn on.
    WM_SCREEN_OBJECT on_main(1, nullptr, nullptr, nullptr, 0), on_alerts(1, nullptr, nullptr, nullptr, 3);

    manager->set_window_as_focal_window(static_cast<char>(3));
    EXPECT_EQ(manager->alerts_focus, 3);
    // The alerts window has a focus field of its own. Giving it the focus leaves focal_window at
    // -1, while current_window follows either kind.
    EXPECT_EQ(manager->focal_window, -1);
    EXPECT_EQ(manager->current_window, 3);
    EXPECT_TRUE(manager->is_object_on_focal_window(&on_alerts));
    EXPECT_FALSE(manager->is_object_on_focal_window(&on_main));

    EXPECT_TRUE(manager->set_to_window(0));
    EXPECT_EQ(manager->focal_window, 0);
    EXPECT_TRUE(manager->is_object_on_focal_window(&on_main));
    EXPECT_FALSE(manager->is_object_on_focal_window(nullptr));
    manager->set_mouse_wheel_focus(0, &on_main);
    EXPECT_TRUE(manager->has_mouse_wheel_focus(&on_main));

    manager->display_mode = WM_WINDOW_MANAGER::WINDOWED_ONLY;
    EXPECT_FALSE(manager->set_to_window(1)) << "mode 0 refuses child windows";
    EXPECT_FALSE(manager->set_to_window(5));

    // The cast picks the version that takes a pointer and not an index. A null pointer stands for
    // window 0, as it does in get_window_index.
    manager->set_window_as_focal_window(static_cast<void*>(nullptr));
    EXPECT_EQ(manager->focal_window, 0);
    EXPECT_EQ(manager->current_window, 0);
}

// ---- display modes

TEST_F(WindowManager, DisplayModesCloseChildWindowsAndRedrawOnlyAcrossFullScreen)
{
    ASSERT_TRUE(add(0, {800, 500}, {800, 500}, {-1, -1}));
    ASSERT_TRUE(draw(0, 1));
    // Added while still in windowed mode, the one mode that accepts all four child windows.
    for (char index : {1, 2, 3, 4})
        ASSERT_TRUE(add(index, {200, 100}));

    // Opening the main window raised this count. Starting again from 0 shows that the move into
    // full screen adds no second window.
    renderer->added = 0;
    // The result tells whether a redraw took place: 1 for none, 0 when the main window was drawn
    // again. The child windows are closed in either case.
    EXPECT_EQ(manager->set_display_mode(0, -1), 1) << "no redraw from mode 1 to 0";
    for (char index : {1, 2, 3, 4})
        EXPECT_EQ(manager->get_window_info(index), nullptr) << int(index);
    EXPECT_NE(manager->get_window_info(0), nullptr);

    EXPECT_EQ(manager->set_display_mode(2, 0), 0) << "into full screen: the main window is drawn";
    EXPECT_EQ(manager->display_mode, WM_WINDOW_MANAGER::FULL_SCREEN);
    EXPECT_EQ(manager->display_setting_index, 0);
    EXPECT_TRUE(manager->full_screen_active);
    EXPECT_EQ(renderer->added, 0) << "the same window, re-configured";

    EXPECT_EQ(manager->set_display_mode(1, -1), 0) << "out of full screen: drawn again";
    EXPECT_EQ(manager->display_mode, WM_WINDOW_MANAGER::WINDOWED);
    EXPECT_FALSE(manager->full_screen_active);
    EXPECT_EQ(manager->get_window(0)->size.width, 1024);
    EXPECT_EQ(manager->get_window(0)->size.height, 758);

    EXPECT_EQ(manager->set_to_use_alternate_display_setting(0), 1) << "already in use";
    EXPECT_EQ(manager->set_to_use_alternate_display_setting(7), 1) << "no such setting";
}

TEST_F(WindowManager, WindowedModesNeedADesktopAsLargeAsTheProgramsMinimum)
{
    EXPECT_TRUE(manager->is_display_mode_supported(1)) << "no desktop seen yet";
    // 1000 columns are fewer than the 1024 needed, so both windowed modes are refused although the
    // 800 rows would do. Full screen does not depend on this size.
    platform_state().original_screen_x = 1000;
    platform_state().original_screen_y = 800;
    EXPECT_FALSE(manager->is_display_mode_supported(0));
    EXPECT_FALSE(manager->is_display_mode_supported(1));
    EXPECT_TRUE(manager->is_display_mode_supported(2));
    // Exactly the minimum is enough, as the limit is inclusive.
    platform_state().original_screen_x = 1024;
    platform_state().original_screen_y = 758;
    EXPECT_TRUE(manager->is_display_mode_supported(1));
}

// ---- settings keys (never attached in the system)

TEST_F(WindowManager, SettingsKeysRoundTripThroughAnAttachedFile)
{
    CONFIG_FILE file("winman_settings", 0, FOLDER_TEMPORARY, 0);
    // The manager keeps only a pointer to this local file, so the file must be detached before the
    // test ends.
    manager->attach_settings_file(&file);
    manager->desktop_alerts = 0;
    manager->notification_count = 3;
    ASSERT_TRUE(add(0, {800, 500}));
    ASSERT_TRUE(add(1, {400, 300}));
    // Both size and place differ from what the add set up, so the values read back later cannot be
    // mere defaults.
    manager->get_window(1)->size = {500, 350};
    manager->get_window(1)->set_coordinates(30, 40);
    manager->save_all_data_to_config_file();

    char value[CONFIG_FILE::VALUE_SIZE];
    // Keys for a single window end in its index, as in WINDOW_WIDTH_1, while the display keys
    // carry none.
    const std::pair<const char*, const char*> keys[] = {
        {"DISPLAY_MODE", "1"},       {"DESKTOP_ALERTS", "0"},       {"MINIMIZE_TO_TRAY", "0"},
        {"WINDOW_NOTIFICATION_COUNT", "3"}, {"SCREEN_COLOUR_DEPTH", "32"}, {"SCREEN_REFRESH_RATE", "60"},
        {"SCREEN_WIDTH", "1024"},    {"SCREEN_HEIGHT", "768"},      {"WINDOW_WIDTH_1", "500"},
        {"WINDOW_HEIGHT_1", "350"},  {"WINDOW_X1_1", "30"},         {"WINDOW_Y1_1", "40"},
        {"WINDOW_MODE_1", "1"},
    };
    for (const auto& [id, expected] : keys)
    {
        ASSERT_TRUE(file.read(file.folder, id, value)) << id;
        EXPECT_STREQ(value, expected) << id;
    }

    // A new manager reads them back: the display keys with window 0, a
    // window's size and place when that window is added.
    WM_WINDOW_MANAGER::shutdown();
    WM_WINDOW_MANAGER::destroy();
    WM_WINDOW_MANAGER::create();
    // The old manager is gone, so the fixture's pointer must be renewed before it or the add
    // helper is used again.
    manager = WM_WINDOW_MANAGER::get_instance();
    // Attached before the first add, because the keys are read while windows are being added.
    manager->attach_settings_file(&file);
    ASSERT_TRUE(add(0, {800, 500}, {800, 500}, {1280, 800}));
    EXPECT_EQ(manager->desktop_alerts, 0);
    EXPECT_EQ(manager->notification_count, 3);
    // The maximum leaves room for the saved 500 x 350. Without one, the limit would be the
    // requested 400 x 300 and the loaded size would be cut down to it.
    ASSERT_TRUE(add(1, {400, 300}, {400, 300}, {1000, 1000}));
    WM_WINDOW* window = manager->get_window(1);
    EXPECT_EQ(window->size.width, 500);
    EXPECT_EQ(window->size.height, 350);
    EXPECT_EQ(window->position.x, 30);
    EXPECT_EQ(window->position.y, 40);

    // Loaded sizes are raised to the minimum and lowered to the maximum;
    // a place off the desktop is forgotten.
    ASSERT_TRUE(file.write(file.folder, "WINDOW_WIDTH_2", 5000, 0));
    ASSERT_TRUE(file.write(file.folder, "WINDOW_HEIGHT_2", 10, 0));
    ASSERT_TRUE(file.write(file.folder, "WINDOW_X1_2", 1200, 0));
    ASSERT_TRUE(add(2, {400, 300}, {400, 300}, {900, 900}));
    window = manager->get_window(2);
    // The saved width of 5000 is lowered to the maximum of 900, and the saved height of 10 is
    // raised to the minimum of 300.
    EXPECT_EQ(window->size.width, 900);
    EXPECT_EQ(window->size.height, 300);
    EXPECT_EQ(window->position.x, -1);
    manager->attach_settings_file(nullptr);
}
