// Screen objects: blink phases, walks that survive removal, the modal
// monitor, drawing limited to the update region, arrows and modal counts.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/modules/code/winman/core/wm_manager.h"
#include "tarn_libs/platform/code/mouse.h"

namespace
{
    using ScreenObject = PAGE_TEST;

    // Sets the shared frame clock by hand and derives the flags from it, without an update. Each
    // case names bits that must be on and bits that must be off; bits in neither mask are not
    // checked.
    TEST(ScreenObjectClock, FlashingFlagsFollowTheFrameClock)
    {
        struct CASE
        {
            // For example, at 125 ms the 250 ms blink is exactly at its half (125 of 250), so 0x4
            // is off, while the 500 ms blink is still in its first half (125 of 250 ms), so 0x10
            // is on. At 50 ms the same edge turns 0x1 off: the first half excludes its end.
            uint32_t now;
            uint16_t set, clear;
        } cases[] = {
            {0, 0xFFFF, 0},
            {49, 0x1, 0x2},  // first half of 100 ms, past its first tenth
            {50, 0, 0x1},
            {125, 0x10, 0x4},  // second half of 250 ms, first half of 500 ms
        };
        for (const CASE& c : cases)
        {
            WM_SCREEN_OBJECT::now_ms = c.now;
            WM_SCREEN_OBJECT::update_flashing_flags();
            EXPECT_EQ(WM_SCREEN_OBJECT::flashing_flags & c.set, c.set) << c.now;
            EXPECT_EQ(WM_SCREEN_OBJECT::flashing_flags & c.clear, 0) << c.now;
        }
    }

    // Here the update itself has to read the clock and refresh the flags; the test sets neither.
    TEST(ScreenObjectClock, OutermostUpdateTakesTheClockOnce)
    {
        host::set_test_clock(125);
        WM_SCREEN_OBJECT parent(1, nullptr, nullptr, nullptr, 0);
        parent.update(0);
        EXPECT_EQ(WM_SCREEN_OBJECT::now_ms, 125u);
        // The mask 0x14 takes two bits at once: 0x10 must be on and 0x4 off, as in the 125 ms case
        // above.
        EXPECT_EQ(WM_SCREEN_OBJECT::flashing_flags & 0x14, 0x10);
        // The test clock is global to the process, so it is released here or later tests would run
        // on a clock stuck at 125.
        host::clear_test_clock();
    }

    TEST(ScreenObjectConstruction, DefaultsAndWindow)
    {
        // An object can be built with area -1: the area is kept as given, while the window becomes
        // 0.
        WM_SCREEN_OBJECT object(1, nullptr, nullptr, nullptr, -1);
        EXPECT_EQ(object.window, 0);
        EXPECT_EQ(object.shown, 1);
        EXPECT_EQ(object.draw_pending, 1);
        EXPECT_EQ(object.area, -1);
        EXPECT_EQ(object.alt_handle_mode, 2);
        EXPECT_EQ(object.user_value1, 0);
        EXPECT_EQ(object.user_value2, 0);
        EXPECT_EQ(WM_SCREEN_OBJECT::hint_delay_time, 500);
    }

    // What a child's monitor does to the walk over its parent's list.
    enum class STEP
    {
        REMOVE_ME,        // returns 5
        REMOVE_ME_KEPT,   // returns 5, owned elsewhere
        WALK_AGAIN,       // monitors the parent again (same list, re-entrant)
        DELETE_SIBLING,   // removes and deletes the next-visited sibling
    };

    // Children are visited from the last added to the first, so c acts while b and a are still to
    // come. The log shows the order: a name when a child is monitored, and the name after a tilde
    // when it is deleted.
    TEST_F(ScreenObject, ChildWalksSurviveRemovalDeletionAndReentry)
    {
        open_window();
        // With 100 quiet children walked after the three, a walk that
        // starts again inside the first one copies more than the first copy
        // holds, while the first is still being walked.
        for (int fillers : {0, 100})
        {
            for (STEP step : {STEP::REMOVE_ME, STEP::REMOVE_ME_KEPT, STEP::WALK_AGAIN, STEP::DELETE_SIBLING})
            {
                SCOPED_TRACE(fillers);
                log.clear();
                auto* parent = new WM_MANAGER(0);
                // The parent belongs to the area from here on; the removal at the end of each
                // round deletes it.
                area(0).add_object(parent, 0);
                // The fillers are added first and so visited last. They get no log, so the
                // expected texts are the same with 0 and with 100 of them.
                for (int i = 0; i < fillers; ++i)
                    parent->add_object(new PROBE(0, 0, 10, 10, COLOUR_BLACK), 0);
                auto* a = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "a");
                auto* b = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "b");
                auto* c = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "c");
                for (PROBE* p : {a, b, c})
                {
                    p->log = &log;
                    parent->add_object(p, 0);
                }
                int depth = 0;
                switch (step)
                {
                case STEP::REMOVE_ME: c->answer = WM_MESG_REMOVE_CHILD; break;
                case STEP::REMOVE_ME_KEPT:
                    c->answer = WM_MESG_REMOVE_CHILD;
                    // Removal then only detaches the child, and deleting it stays with the test.
                    c->owned_elsewhere = 1;
                    break;
                case STEP::WALK_AGAIN:
                    // The depth counter stops the recursion: c starts a second walk on its first
                    // call only and answers 0 on the second. The call is qualified to run the base
                    // class's walk directly instead of an override.
                    c->on_monitor = [&]() { return ++depth == 1 ? parent->WM_SCREEN_OBJECT::monitor() : 0; };
                    break;
                case STEP::DELETE_SIBLING:
                    c->on_monitor = [&]() {
                        // The second argument of 1 deletes b as well as removing it, so the walk
                        // already under way must not touch its pointer again.
                        parent->remove_object(b, 1, 0);
                        return 0;
                    };
                    break;
                }
                // The result is 0 in each case, also when c answers WM_MESG_REMOVE_CHILD: the walk
                // carries out the removal and does not pass the request on to its caller.
                EXPECT_EQ(parent->WM_SCREEN_OBJECT::monitor(), 0);
                switch (step)
                {
                case STEP::REMOVE_ME:
                    // The child is deleted straight after its own monitor call, before b is
                    // visited, and the walk then goes on without skipping b or a.
                    EXPECT_EQ(log, "c ~c b a ");
                    EXPECT_EQ(parent->children.count, fillers + 2);
                    break;
                case STEP::REMOVE_ME_KEPT:
                    EXPECT_EQ(log, "c b a ");
                    EXPECT_TRUE(PROBE::is_alive(c));
                    // A detached child is left without a parent and hidden, so it can be kept or
                    // added elsewhere by its owner.
                    EXPECT_EQ(c->parent, nullptr);
                    EXPECT_EQ(c->shown, 0);
                    delete c;
                    break;
                // The outer walk calls c, which runs a whole inner walk (c, b, a); the outer one
                // then resumes with b and a. Restarting or losing its place would change this
                // text.
                case STEP::WALK_AGAIN: EXPECT_EQ(log, "c c b a b a "); break;
                case STEP::DELETE_SIBLING:
                    // b is deleted during c's call, so it is not monitored, and a still gets its
                    // turn.
                    EXPECT_EQ(log, "c ~b a ");
                    EXPECT_EQ(parent->children.count, fillers + 2);
                    break;
                }
                area(0).remove_object(parent, 1, 0);
            }
        }
    }

    // The last modal object added is topmost, but it is hidden, so the one below it is chosen. The
    // ordinary child and the lower modal object get no call while a modal object is shown.
    TEST_F(ScreenObject, OnlyTheTopmostShownModalObjectIsMonitored)
    {
        open_window();
        log.clear();
        auto* child = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "child");
        auto* lower = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "lower");
        auto* upper = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "upper");
        auto* hidden = new PROBE(0, 0, 10, 10, COLOUR_BLACK, "hidden");
        for (PROBE* p : {child, lower, upper, hidden})
            p->log = &log;
        area(0).add_object(child, 0);
        area(0).add_modal_object(lower, 0);
        area(0).add_modal_object(upper, 0);
        area(0).add_modal_object(hidden, 0);
        // Hidden only after it was added, so it keeps the top place in the list and has to be
        // passed over.
        hidden->shown = 0;
        EXPECT_EQ(area(0).monitor(), 0);
        EXPECT_EQ(log, "upper ");
        // Modal objects hold their area as -2 minus its number, which gives -2 for area 0 and
        // keeps -1 free for no particular area.
        EXPECT_EQ(upper->area, -2) << "area 0 encoded";
        EXPECT_EQ(manager->get_monitor_modals(0), 1);
    }

    // A modal object can ask to go by its answer, by its flag, or by both in the same call. With
    // both there must still be a single removal, since the first one already deletes the object.
    TEST_F(ScreenObject, ModalObjectsThatAskToGoAreRemovedOnce)
    {
        open_window();
        struct CASE
        {
            const char* name;
            WM_MESG answer;
            bool set_flag;
        } cases[] = {{"returns WM_MESG_REMOVE_MODAL", WM_MESG_REMOVE_MODAL, false},
                     {"close_requested", 0, true},
                     {"both", WM_MESG_REMOVE_MODAL, true}};
        for (const CASE& c : cases)
        {
            auto* modal = new PROBE(0, 0, 10, 10, COLOUR_BLACK);
            modal->answer = c.answer;
            PROBE* self = modal;
            if (c.set_flag)
                modal->on_monitor = [self]() {
                    // Raised from inside the monitor call, so the flag has to be looked at after
                    // that call returns, even though the answer is 0.
                    self->close_requested = 1;
                    return 0;
                };
            area(0).add_modal_object(modal, 0);
            EXPECT_EQ(area(0).monitor(), 0) << c.name;
            // The pointer may be stale here, so it is only handed to the liveness check; reading a
            // field through it would be invalid.
            EXPECT_FALSE(PROBE::is_alive(modal)) << c.name;
            EXPECT_EQ(area(0).get_modal_object_count(), 0) << c.name;
        }
    }

    // Unlike the monitor, which stops at the topmost shown modal object, an update reaches all of
    // them. Both ask to go in one update, so removing one must not make the walk miss the other.
    TEST_F(ScreenObject, ModalUpdateRemovesFinishedObjectsAndWalksOn)
    {
        open_window();
        struct DONE : PROBE
        {
            using PROBE::PROBE;
            WM_MESG update(uint8_t) override { return WM_MESG_REMOVE_MODAL; }
        };
        auto* first = new DONE(0, 0, 10, 10, COLOUR_BLACK);
        auto* second = new DONE(0, 0, 10, 10, COLOUR_BLACK);
        area(0).add_modal_object(first, 0);
        area(0).add_modal_object(second, 0);
        // The request is used up here too: the caller gets 0, not WM_MESG_REMOVE_MODAL.
        EXPECT_EQ(area(0).update(1), 0);
        EXPECT_EQ(area(0).get_modal_object_count(), 0);
        EXPECT_FALSE(PROBE::is_alive(first));
        EXPECT_FALSE(PROBE::is_alive(second));
    }

    // The window keeps plain pointers to the objects that hold its focus, right button and wheel.
    // Each must become null when the object is deleted, or the next input would go through a
    // dangling pointer.
    TEST_F(ScreenObject, DeletingAnObjectClearsEveryWindowPointerToIt)
    {
        open_window();
        auto* object = new PROBE(0, 0, 10, 10, COLOUR_BLACK);
        area(0).add_object(object, 0);
        manager->set_focal_object(0, object);
        manager->set_right_mouse_object(0, object);
        manager->set_mouse_wheel_focus(0, object);
        area(0).remove_object(object, 1, 0);
        EXPECT_EQ(manager->get_focal_object(0), nullptr);
        EXPECT_EQ(manager->get_right_mouse_object(0), nullptr);
        EXPECT_EQ(manager->get_mouse_wheel_focus(0), nullptr);
    }

    // Two regions are marked: one holds the red object, the other is exactly the blue one's
    // rectangle. The white cover spans x 90 to 149 and y 0 to 59, so it hides the blue object
    // completely and is drawn in its place.
    TEST_F(ScreenObject, RedrawSkipsObjectsOutsideTheRegionOrUnderAnOpaqueModal)
    {
        open_window();
        pass();
        auto* inside = new PROBE(10, 10, 20, 20, COLOUR_RED);
        auto* outside = new PROBE(300, 300, 20, 20, COLOUR_GREEN);
        auto* covered = new PROBE(100, 10, 20, 20, COLOUR_BLUE);
        area(0).add_object(inside, 0);
        area(0).add_object(outside, 0);
        area(0).add_object(covered, 0);
        auto* cover = new PROBE(90, 0, 60, 60, COLOUR_WHITE);
        cover->opaque = true;
        area(0).add_modal_object(cover, 0);
        // Adding objects may itself have queued redraws, so these are dropped and the counters
        // zeroed; the draws counted below then come from the two marks alone.
        manager->clear_pending_update_regions(0);
        for (PROBE* p : {inside, outside, covered, cover})
            p->draws = 0;

        area(0).mark_redraw_subarea(0, 0, 40, 40, 0);
        // Region edges are inclusive: 20 pixels from 100 end at 119, and 20 from 10 end at 29.
        area(0).mark_redraw_subarea(100, 10, 119, 29, 0);
        pages->check_for_draw();
        EXPECT_EQ(inside->draws, 1);
        EXPECT_EQ(outside->draws, 0);
        EXPECT_EQ(covered->draws, 0) << "an opaque modal object hides it";
        EXPECT_EQ(cover->draws, 1);
        EXPECT_EQ(pixel(15, 15), COLOUR_RED.argb);
        EXPECT_EQ(pixel(105, 15), COLOUR_WHITE.argb);
        EXPECT_EQ(manager->get_number_of_pending_update_regions(0), 0);
        // A left edge of -1 means that no update region is in force, so the drawing has reset it
        // when done.
        EXPECT_EQ(manager->get_update_region(0)->left, -1);
    }

    // The window is 800 by 500, so its last row is 499. A mark wholly past an edge must not be
    // queued at all, while one that crosses an edge is cut to the part inside.
    TEST_F(ScreenObject, MarksAreClampedAndEmptyOnesDropped)
    {
        open_window();
        manager->clear_pending_update_regions(0);
        area(0).mark_redraw_subarea(900, 600, 950, 650, 0);
        area(0).mark_redraw_subarea(-20, -20, -5, -5, 0);
        EXPECT_EQ(manager->get_number_of_pending_update_regions(0), 0);
        // Crosses the left and bottom edges: left goes from -20 to 0 and bottom from 600 to 499,
        // while top 490 and right 10 are already inside and stay.
        area(0).mark_redraw_subarea(-20, 490, 10, 600, 0);
        ASSERT_EQ(manager->get_number_of_pending_update_regions(0), 1);
        const WM_REGION* r = manager->get_pending_update_region(0, 0);
        EXPECT_EQ(r->left, 0);
        EXPECT_EQ(r->top, 490);
        EXPECT_EQ(r->right, 10);
        EXPECT_EQ(r->bottom, 499);
    }

    // The box from 10 to 18 has its centre at 14. The arrow is much smaller than the box: its tip
    // is at (14, 13) and its base is the row y = 15 from x = 13 to 15.
    TEST_F(ScreenObject, UpArrowOnANineByNineBox)
    {
        open_window();
        // The whole buffer is made drawable first, so that a clipping area left from earlier
        // drawing cannot cut the arrow.
        back->set_active_area(0, 0, 799, 499);
        // The black ground covers the whole box, so a white pixel there can only come from the
        // arrow.
        back->fill_rect(0, 0, 30, 30, COLOUR_BLACK, 0);
        WM_SCREEN_OBJECT object(1, nullptr, nullptr, nullptr, 0);
        object.draw_arrow(10, 10, 18, 18, COLOUR_WHITE, SCROBJ_ARROW_UP, 1, -1, -1);
        struct PROBE_PIXEL
        {
            // The unlit points lie one pixel beyond the tip, the base and both its ends, plus a
            // corner of the box, so an arrow one pixel too large or shifted fails.
            int x, y;
            bool lit;
        } probes[] = {{14, 13, true}, {13, 15, true}, {14, 15, true}, {15, 15, true}, {14, 14, true},
                      {12, 15, false}, {16, 15, false}, {14, 16, false}, {14, 12, false}, {10, 10, false}};
        for (const PROBE_PIXEL& p : probes)
            EXPECT_EQ(pixel(p.x, p.y) == COLOUR_WHITE.argb, p.lit) << p.x << "," << p.y;
    }

    // Counts shown modal objects by area. Six are shown with different area values and a seventh
    // is hidden.
    TEST_F(ScreenObject, ActiveModalCountForAnArea)
    {
        open_window();
        const int16_t areas[] = {-3, -4, -1, 2, 0, 1};
        for (int16_t a : areas)
        {
            auto* modal = new PROBE(0, 0, 1, 1, COLOUR_BLACK);
            area(0).add_modal_object(modal, 0);
            // Written after the add, so the count works on exactly these values and not on one
            // stored while adding.
            modal->area = a;
        }
        auto* hidden = new PROBE(0, 0, 1, 1, COLOUR_BLACK);
        area(0).add_modal_object(hidden, 0);
        hidden->area = 2;
        hidden->shown = 0;
        EXPECT_EQ(area(0).get_active_modal_object_count(2), 4);
        // With -1 the area does not matter and all six shown objects count. The hidden one appears
        // only in the plain count below, which gives 7.
        EXPECT_EQ(area(0).get_active_modal_object_count(-1), 6);
        EXPECT_EQ(area(0).get_modal_object_count(), 7);
    }
}

namespace
{
    // Both objects ask for a pointer kind while they are monitored. The topmost is monitored
    // first, so its 5 must stand against the 2 asked for later; if the last request won, the
    // result would be 2.
    TEST_F(ScreenObject, TheFirstPointerKindAskedInAPassWins)
    {
        open_window();
        struct POINTER : PROBE
        {
            POINTER(int16_t px, uint8_t wanted) : PROBE(px, 0, 10, 10, COLOUR_BLACK), kind(wanted) {}
            WM_MESG monitor() override
            {
                // Asked for on each monitor call, without looking at where the pointer is, so both
                // objects compete in the same pass.
                WM_WINDOW_MANAGER::get_instance()->set_mouse_icon(kind);
                return PROBE::monitor();
            }
            uint8_t kind;
        };
        area(0).add_object(new POINTER(0, 2), 0);
        area(0).add_object(new POINTER(20, 5), 0);  // topmost, monitored first
        pass();
        pass();
        EXPECT_EQ(manager->mouse_icon, 5);
    }
}
