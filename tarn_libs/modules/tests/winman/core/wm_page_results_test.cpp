// What the page manager's pass does with each result a page monitor gives
// it, and the simulated pointer the pass can run with.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/shell.h"

namespace
{
    int builds_old = 0, builds_new = 0, objects_deletings = 0;
    WM_MESG answer_once = 0;

    void build_old(WM_PAGE_MANAGER& pm)
    {
        ++builds_old;
        pm.get_area_object(0)->add_object(new PROBE(20, 20, 50, 50, COLOUR_RED, "old"), 0);
    }
    void build_new(WM_PAGE_MANAGER& pm)
    {
        ++builds_new;
        pm.get_area_object(0)->add_object(new PROBE(120, 20, 50, 50, COLOUR_BLUE, "new"), 0);
    }
    void old_objects_deleting(WM_PAGE_MANAGER&)
    {
        ++objects_deletings;
    }
    // The page monitor: the result under test, once.
    WM_MESG answer(WM_PAGE_MANAGER&)
    {
        const WM_MESG r = answer_once;
        answer_once = 0;
        return r;
    }

    class PageResults : public PAGE_TEST
    {
    protected:
        void SetUp() override
        {
            PAGE_TEST::SetUp();
            builds_old = builds_new = objects_deletings = 0;
            answer_once = 0;
        }
        void TearDown() override
        {
            host::clear_test_clock();
            MOUSE::buttons = 0;
            PAGE_TEST::TearDown();
        }
    };

    TEST_F(PageResults, EachResultOfAPageMonitorHasItsEffect)
    {
        enum PAGE
        {
            OLD_PAGE,
            NEW_PAGE
        };
        struct CASE
        {
            WM_MESG result;
            WM_MESG returned;
            int rebuilt;         // times the old page was built again
            PAGE shown;          // the page current after the pass
            bool dialog_closing; // the dialog started to close
            int modals;          // modal objects left
            bool transition;     // the pass ran a timed transition
        };
        const CASE cases[] = {
            // modal dialogs start to close
            {WM_MESG_CLOSE_MODALS, WM_MESG_CLOSE_MODALS, 0, OLD_PAGE, true, 2, false},
            // the next two: for the caller
            {WM_MESG_REMOVE_MODAL, WM_MESG_REMOVE_MODAL, 0, OLD_PAGE, false, 2, false},
            {WM_MESG_REMOVE_CHILD, WM_MESG_REMOVE_CHILD, 0, OLD_PAGE, false, 2, false},
            // this area rebuilt
            {WM_MESG_REBUILD_PAGE, 0, 1, OLD_PAGE, false, 2, false},
            // every area rebuilt
            {WM_MESG_REBUILD_PAGES, 0, 1, OLD_PAGE, false, 2, false},
            // ... and the modal objects deleted
            {WM_MESG_REBUILD_PAGE_CLEAR_MODALS, 0, 1, OLD_PAGE, false, 0, false},
            {WM_MESG_REBUILD_PAGES_CLEAR_MODALS, 0, 1, OLD_PAGE, false, 0, false},
            // only the modal objects deleted
            {WM_MESG_CLEAR_MODALS, 0, 0, OLD_PAGE, false, 0, false},
            // the next page at once
            {WM_MESG_CHANGE_PAGES, WM_MESG_CHANGE_PAGES, 0, NEW_PAGE, false, 2, false},
            // mixed to the next page
            {WM_MESG_MIX_TO_PAGE, WM_MESG_MIX_TO_PAGE, 0, NEW_PAGE, false, 2, true},
            // faded in
            {WM_MESG_FADE_IN_PAGE, WM_MESG_FADE_IN_PAGE, 0, NEW_PAGE, false, 2, true},
            // faded out and in
            {WM_MESG_FADE_OUT_IN_PAGE, WM_MESG_FADE_OUT_IN_PAGE, 0, NEW_PAGE, false, 2, true},
            // faded out, then changed
            {WM_MESG_FADE_OUT_THEN_CHANGE_PAGE, WM_MESG_FADE_OUT_THEN_CHANGE_PAGE, 0, NEW_PAGE, false, 2, true},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE("result " + std::to_string(c.result));
            builds_old = builds_new = 0;
            open_window();
            pages->set_next_page(0, build_old, nullptr, nullptr, answer, 0, 1, old_objects_deleting);
            pass();
            pass();
            ASSERT_EQ(builds_old, 1);
            // In a dialog's place: the core names no control.
            auto* dialog = new CLOSING_PROBE(300, 100, 50, 50, COLOUR_WHITE, "dialog");
            auto* modal = new PROBE(400, 300, 10, 10, COLOUR_WHITE, "modal");
            area(0).add_modal_object(modal, 0);
            area(0).add_modal_object(dialog, 0);
            manager->set_active_dialog(0, dialog);
            pass();
            ASSERT_EQ(area(0).get_modal_object_count(), 2);
            pages->set_next_page(0, build_new, nullptr, nullptr, nullptr, 0, 2, nullptr);
            builds_old = objects_deletings = 0;

            host::set_test_clock(100000);
            host::set_test_clock_step(10);
            answer_once = c.result;
            EXPECT_EQ(pages->monitor(0), c.returned);
            const uint32_t took = get_ms_count() - 100000;
            host::clear_test_clock();

            EXPECT_EQ(answer_once, 0) << "the page monitor ran";
            EXPECT_EQ(builds_old, c.rebuilt);
            EXPECT_EQ(objects_deletings, c.rebuilt + (c.shown == NEW_PAGE ? 1 : 0))
                << "the old page's objects go before it is built again or left";
            EXPECT_EQ(pages->get_area(0)->current().create_callback, c.shown == NEW_PAGE ? build_new : build_old);
            EXPECT_EQ(builds_new, c.shown == NEW_PAGE ? 1 : 0);
            EXPECT_EQ(area(0).get_modal_object_count(), c.modals);
            const bool dialog_alive = PROBE::is_alive(dialog);
            EXPECT_EQ(dialog_alive, c.modals == 2);
            if (dialog_alive)
            {
                EXPECT_EQ(dialog->closing, c.dialog_closing);
            }
            EXPECT_EQ(PROBE::is_alive(modal), c.modals == 2);
            if (c.transition)
            {
                EXPECT_GE(took, pages->fade_time) << "the transition ran its whole time";
            }
            else
            {
                EXPECT_LT(took, pages->fade_time);
            }

            manager->close_window(0);
        }
    }

    // With a simulated position the pass's objects see the pointer and the
    // left button there; the real ones are back after the pass.
    TEST_F(PageResults, TheSimulatedPointerLastsOnePass)
    {
        open_window();
        pages->set_next_page(0, build_old, nullptr, nullptr, nullptr, 0, 1, nullptr);
        pass();
        pass();
        auto* probe = new PROBE(500, 300, 10, 10, COLOUR_WHITE, "probe");
        area(0).add_object(probe, 0);
        int16_t seen_x = -9, seen_y = -9;
        uint32_t seen_buttons = 99;
        probe->on_monitor = [&] {
            seen_x = MOUSE::x;
            seen_y = MOUSE::y;
            seen_buttons = MOUSE::buttons;
            return WM_MESG{0};
        };
        MOUSE::x = 5;
        MOUSE::y = 6;
        MOUSE::buttons = 0;
        pages->simulated_mouse_x = 30;
        pages->simulated_mouse_y = 40;
        pages->simulated_button = 1;
        pass();
        EXPECT_EQ(seen_x, 30);
        EXPECT_EQ(seen_y, 40);
        EXPECT_EQ(seen_buttons & 1u, 1u) << "the simulated left button is down";
        EXPECT_EQ(MOUSE::x, 5);
        EXPECT_EQ(MOUSE::y, 6);
        EXPECT_EQ(MOUSE::buttons & 1u, 0u) << "the real button is back";

        // One coordinate at -1: no simulation.
        pages->simulated_mouse_y = -1;
        pass();
        EXPECT_EQ(seen_x, 5);
        EXPECT_EQ(seen_buttons & 1u, 0u);
        pages->simulated_mouse_x = -1;
        pages->simulated_button = 0;
    }
}
