// The page manager's polling pass: order of its phases, what a result does,
// the quiet pass, focus repair and its fatal construction error.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/linux/platform_state.h"
#include "tarn_libs/platform/code/mouse.h"
#include "tarn_libs/platform/code/platform.h"

namespace
{
    // Built up by build_page in calling order, so it checks both which areas were rebuilt and in
    // what sequence.
    std::string built;  // "c<area> " per page build
    // Runs before the probe joins its area, so whatever it sets is in place from the probe's first
    // pass.
    std::function<void(PROBE&)> decorate;  // what each built page's probe gets

    // Area 0's probe covers x and y from 20 to 69 and area 1's starts at x 120, so pixel (30, 30)
    // always falls on the first page's object.
    void build_page(WM_PAGE_MANAGER& pm)
    {
        built += "c" + std::to_string(pm.current_area) + " ";
        auto* probe = new PROBE(static_cast<int16_t>(20 + 100 * pm.current_area), 20, 50, 50, COLOUR_RED,
                                "p" + std::to_string(pm.current_area));
        if (decorate)
            decorate(*probe);
        pm.get_area_object(pm.current_area)->add_object(probe, 0);
    }

    // A probe whose update answers what it is told.
    class TIMED : public PROBE
    {
    public:
        using PROBE::PROBE;
        // The base class runs first and its answer wins; update_answer counts only when the base
        // has nothing to report. It is not reset after use, so it repeats until a rebuild replaces
        // the object.
        WM_MESG update(uint8_t modals) override
        {
            const WM_MESG base = PROBE::update(modals);
            return base != 0 ? base : update_answer;
        }
        WM_MESG update_answer = 0;
    };

    class PagePass : public PAGE_TEST
    {
    protected:
        void SetUp() override
        {
            PAGE_TEST::SetUp();
            built.clear();
            decorate = nullptr;
        }
        // decorate may capture the fixture, as the log lambda does, so it must not outlive the
        // test.
        void TearDown() override
        {
            PAGE_TEST::TearDown();
            decorate = nullptr;
        }
        // Builds every page without running a pass, so nothing has been drawn yet. built is
        // emptied last, so that later checks see rebuilds only.
        void show_pages(int16_t count)
        {
            open_window(count);
            for (int16_t i = 0; i < count; ++i)
            {
                pages->set_next_page(i, build_page, nullptr, nullptr, nullptr, 0, 0, nullptr);
                pages->change_page(i);
            }
            built.clear();
        }
        // Each list node's data points to a slot that holds the object pointer, hence the double
        // dereference. The area must have at least one child, and the first must be a PROBE.
        PROBE& probe_of(int i) { return *static_cast<PROBE*>(area(i).children.head ? *static_cast<WM_SCREEN_OBJECT**>(area(i).children.head->data) : nullptr); }
    };

    // The first pass spends itself on the page change: it builds and draws, and its answer says
    // so. Monitoring starts with the second pass, when p0 appears in the log.
    TEST_F(PagePass, APageOnAnEmptyAreaIsShownInThatPassWithoutInput)
    {
        open_window();
        decorate = [this](PROBE& p) { p.log = &log; };
        pages->set_next_page(0, build_page, nullptr, nullptr, nullptr, 0, 0, nullptr);
        EXPECT_EQ(pass(), WM_MESG_CHANGE_PAGES);
        EXPECT_EQ(built, "c0 ");
        EXPECT_EQ(log, "") << "nothing monitored in a pass that changed the page";
        EXPECT_EQ(pixel(30, 30), COLOUR_RED.argb);
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(log, "p0 ");
    }

    TEST_F(PagePass, CloseTheWindowEndsThePassWithoutDrawingOrPresenting)
    {
        show_pages(1);
        pass();
        PROBE& probe = probe_of(0);
        // Asks for a redraw in the same pass that closes the window.
        probe.on_monitor = [&probe]() {
            // The new colour makes a redraw visible: had the pass gone on to draw, pixel (30, 30)
            // would have turned blue.
            probe.colour = COLOUR_BLUE;
            probe.request_draw(0, 0);
            return WM_MESG_CLOSE_WINDOW;
        };
        const int presented = renderer->presented;
        // Cleared just before the call, so that a 1 afterwards could come only from this pass.
        platform_state().events_something_done = 0;
        EXPECT_EQ(pages->monitor(1), WM_MESG_CLOSE_WINDOW);
        EXPECT_EQ(pixel(30, 30), COLOUR_RED.argb) << "not redrawn";
        EXPECT_EQ(renderer->presented, presented);
        EXPECT_EQ(platform_state().events_something_done, 0);
    }

    // The modal object shuts out area 0 and also p1, the page object in its own area, so the log
    // holds nothing but "modal ". The pass leaves current_area on the modal's area.
    TEST_F(PagePass, WithAModalObjectOnlyItsAreaIsMonitored)
    {
        show_pages(2);
        pass();
        log.clear();
        for (int i = 0; i < 2; ++i)
            probe_of(i).log = &log;
        auto* modal = new PROBE(200, 200, 50, 50, COLOUR_WHITE, "modal");
        modal->log = &log;
        area(1).add_modal_object(modal, 0);
        pass();
        EXPECT_EQ(log, "modal ");
        EXPECT_EQ(pages->current_area, 1);
    }

    struct REBUILD_CASE
    {
        const char* name;
        int16_t areas;
        int where;       // the area whose probe answers
        bool from_update;
        WM_MESG answer;
        const char* rebuilt;
    };
    // Rebuilding every page starts at the current area and wraps: from area 2 of 3 that is 2, 0,
    // 1. An answer from monitor acts while its own area is current. One from update is acted on
    // after the areas have been gone through, when the current area is 0 again, which is why the
    // last case expects c0 although area 1 answered.
    const REBUILD_CASE rebuild_cases[] = {
        {"every page from area 2's monitor", 3, 2, false, WM_MESG_REBUILD_PAGES, "c2 c0 c1 "},
        {"this page from area 1's monitor", 3, 1, false, WM_MESG_REBUILD_PAGE, "c1 "},
        {"this page, modals cleared, from area 1's update ends at area 0", 2, 1, true,
         WM_MESG_REBUILD_PAGE_CLEAR_MODALS, "c0 "},
    };

    void PrintTo(const REBUILD_CASE& c, std::ostream* out)
    {
        *out << c.name;
    }

    class PagePassRebuild : public PagePass, public ::testing::WithParamInterface<REBUILD_CASE>
    {
    };

    TEST_P(PagePassRebuild, RebuildResultsStartAtTheCurrentAreaAndWrap)
    {
        const REBUILD_CASE& c = GetParam();
        SCOPED_TRACE(c.name);
        decorate = [](PROBE&) {};
        open_window(c.areas);
        for (int16_t i = 0; i < c.areas; ++i)
        {
            // Does the work of build_page but with a TIMED, which the cast further down relies on.
            // The lambda captures nothing, so it can be passed as a plain function pointer.
            pages->set_next_page(i, [](WM_PAGE_MANAGER& pm) {
                built += "c" + std::to_string(pm.current_area) + " ";
                pm.get_area_object(pm.current_area)->add_object(new TIMED(0, 0, 10, 10, COLOUR_RED), 0);
            }, nullptr, nullptr, nullptr, 0, 0, nullptr);
            pages->change_page(i);
        }
        pass();
        built.clear();
        auto& probe = static_cast<TIMED&>(probe_of(c.where));
        if (c.from_update)
            probe.update_answer = c.answer;
        else
            probe.answer = c.answer;
        // The rebuild is dealt with inside the pass and not handed to the caller, so the answer is
        // 0. The new objects start with no answer of their own, and so the rebuild does not
        // repeat.
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(built, c.rebuilt);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, PagePassRebuild, ::testing::ValuesIn(rebuild_cases));

    TEST_F(PagePass, AQuietPassDrawsAndPresentsNothing)
    {
        show_pages(1);
        probe_of(0).allowed_focus = 1;
        // Let the page settle: built, drawn, presented, focus given. The
        // first pass does present, so the flag is a real witness.
        platform_state().events_something_done = 0;
        pass();
        ASSERT_EQ(platform_state().events_something_done, 1);
        // Two more passes, so that work left over from giving the focus is finished before draws
        // is sampled.
        for (int i = 0; i < 2; ++i)
            pass();
        ASSERT_EQ(pixel(30, 30), COLOUR_RED.argb);
        const int draws = probe_of(0).draws;
        for (int i = 0; i < 5; ++i)
        {
            // Reset on each round, so that one noisy pass cannot hide behind an earlier one and
            // the message names the right pass.
            platform_state().events_something_done = 0;
            EXPECT_EQ(pass(), 0);
            EXPECT_EQ(manager->get_number_of_pending_update_regions(0), 0) << "pass " << i;
            EXPECT_FALSE(back->is_dirty()) << "pass " << i;
            EXPECT_EQ(platform_state().events_something_done, 0) << "pass " << i;
        }
        EXPECT_EQ(probe_of(0).draws, draws);
        EXPECT_EQ(manager->get_focal_object(0), &probe_of(0));
    }

    TEST_F(PagePass, FocusMovesToTheRecentThenTheNextObjectThenNone)
    {
        open_window();
        auto* a = new PROBE(10, 10, 10, 10, COLOUR_RED, "a");
        auto* b = new PROBE(30, 10, 10, 10, COLOUR_RED, "b");
        auto* c = new PROBE(50, 10, 10, 10, COLOUR_RED, "c");
        for (PROBE* p : {a, b, c})
        {
            p->allowed_focus = 1;
            area(0).add_object(p, 0);
        }
        // A time of 0 counts as never focused, so the clock starts well above it. a takes the
        // focus at 1000 and c at 1010.
        host::set_test_clock(1000);
        pass();
        EXPECT_EQ(manager->get_focal_object(0), a) << "the first focusable object takes it";
        host::advance_test_clock(10);
        c->take_focus(1);
        pass();
        // With c hidden, a at 1000 is the only object left with a focus time; b has never had the
        // focus.
        c->hide(0, 0);
        pass();
        EXPECT_EQ(manager->get_focal_object(0), a) << "the most recent one";
        // Clearing the times of a and b leaves no recent candidate, as c is still hidden. The
        // repair then falls back to the next object after a, which is b.
        a->focus_time = 0;
        a->hide(0, 0);
        b->focus_time = 0;
        pass();
        EXPECT_EQ(manager->get_focal_object(0), b) << "none recent: the next one";
        b->hide(0, 0);
        pass();
        EXPECT_EQ(manager->get_focal_object(0), nullptr);
    }

    TEST_F(PagePass, RefreshIgnoresAreasThatDoNotExist)
    {
        show_pages(2);
        pass();
        // Below the range, exactly the number of areas, and far above it. None may leave a rebuild
        // request on a real area.
        for (int32_t bad : {-2, 2, 1000})
            pages->refresh_page_next_monitor(bad);
        EXPECT_EQ(pages->get_area(0)->rebuild_requested + pages->get_area(1)->rebuild_requested, 0);
        // This only marks the area; the rebuild itself waits for the next pass.
        pages->refresh_page_next_monitor(1);
        pass();
        EXPECT_EQ(built, "c1 ");
    }

    // The constructor ends the process, so GoogleTest runs it in a child and checks the exit code
    // and the message. The message is a regular expression, hence the escaped brackets.
    TEST(PageManagerDeathTest, NoAreasIsFatal)
    {
        EXPECT_EXIT(WM_PAGE_MANAGER(0, 512, 0), ::testing::ExitedWithCode(1),
                    "WM_PAGE_MANAGER::WM_PAGE_MANAGER\\(\\) - invalid number of areas");
    }
}

namespace
{
    class ARROW_BOX : public PROBE
    {
    public:
        using PROBE::PROBE;
        // The box is drawn first because the arrow would otherwise be painted over. The far corner
        // is inclusive: 40 + 90 - 1 = 129.
        void draw_object() override
        {
            PROBE::draw_object();
            draw_arrow(x, y, static_cast<int16_t>(x + width - 1), static_cast<int16_t>(y + height - 1), COLOUR_WHITE,
                       SCROBJ_ARROW_UP, 1, -1, -1);
        }
    };

    TEST_F(PagePass, AComposedWindowShowsBackgroundPageAndModalInOrder)
    {
        open_window();
        pages->set_background_colour(COLOUR(0xFF203040));
        pages->set_next_page(0, [](WM_PAGE_MANAGER& pm) {
            pm.get_area_object(0)->add_object(new ARROW_BOX(40, 40, 90, 90, COLOUR(0xFF806000)), 0);
            pm.get_area_object(0)->add_object(new PROBE(200, 40, 300, 200, COLOUR(0xFF2060A0)), 0);
        }, nullptr, nullptr, nullptr, 0, 0, nullptr);
        pass();
        // Added after a pass has already drawn the page, so the second pass has to put it on top
        // of existing pixels. It spans x 400 to 649 and y 150 to 299, overlapping the second page
        // object, which ends at x 499 and y 239.
        auto* modal = new PROBE(400, 150, 250, 150, COLOUR(0xFFE0E0E0));
        area(0).add_modal_object(modal, 0);
        pass();
        struct PROBE_PIXEL
        {
            int x, y;
            uint32_t argb;
        } probes[] = {
            {5, 5, 0xFF203040},      // background
            {45, 45, 0xFF806000},    // page object
            {85, 75, 0xFFFFFFFF},    // its arrow
            {250, 100, 0xFF2060A0},  // second page object
            {450, 200, 0xFFE0E0E0},  // modal object over it
            {700, 400, 0xFF203040},
        };
        for (const PROBE_PIXEL& p : probes)
        {
            EXPECT_EQ(pixel(p.x, p.y), p.argb) << p.x << "," << p.y;
            // pixel reads what was drawn and shown_pixel what reached the window, so a picture
            // that was drawn but not presented fails here.
            EXPECT_EQ(shown_pixel(manager->get_window_handle(0), p.x, p.y), p.argb) << "presented " << p.x << "," << p.y;
        }
        save_window_picture(manager->get_window_handle(0), "composed_page");

        // Taking the modal object away uncovers what lay beneath.
        area(0).remove_modal_object(modal, 1, 0);
        pass();
        // (450, 200) lay over the second page object and (600, 280) over bare background, so the
        // two points check that each gets back what belongs there.
        EXPECT_EQ(pixel(450, 200), 0xFF2060A0u);
        EXPECT_EQ(pixel(600, 280), 0xFF203040u);
    }
}

namespace
{
    // At namespace scope because the page monitor is a plain function pointer and cannot capture a
    // counter.
    int page_monitor_calls = 0;

    TEST_F(PagePass, PageMonitorsKeepTheirDelayAcrossTheClockWrap)
    {
        open_window();
        page_monitor_calls = 0;
        pages->set_next_page(0, build_page, nullptr, nullptr, [](WM_PAGE_MANAGER&) -> WM_MESG {
            ++page_monitor_calls;
            return 0;
        }, 0, 0, nullptr);
        // 0xFFFFFF00 is 256 ms before a 32-bit count returns to 0.
        host::set_test_clock(0xFFFFFF00u);
        pass();  // builds the page; no monitoring
        // The delay is static and shared by all page managers, so it is put back to 0 at the end
        // of the test.
        WM_PAGE_MANAGER::monitor_delay_ms = 100;
        struct STEP
        {
            uint64_t advance;
            int calls;
        } steps[] = {{0, 1}, {50, 1}, {300, 2} /* past the wrap */, {99, 2}, {1, 3}};
        for (const STEP& s : steps)
        {
            host::advance_test_clock(s.advance);
            pass();
            EXPECT_EQ(page_monitor_calls, s.calls) << "at " << get_ms_count();
        }
        WM_PAGE_MANAGER::monitor_delay_ms = 0;
    }

    TEST_F(PagePass, TabMovesTheFocusForwardAndShiftTabBack)
    {
        open_window();
        PROBE* objects[3];
        for (int i = 0; i < 3; ++i)
        {
            objects[i] = new PROBE(static_cast<int16_t>(10 + 20 * i), 10, 10, 10, COLOUR_RED);
            objects[i]->allowed_focus = 1;
            area(0).add_object(objects[i], 0);
        }
        pass();
        ASSERT_EQ(manager->get_focal_object(0), objects[0]);
        KEYBOARD::process_key_event(KEY_TAB);
        pass();
        EXPECT_EQ(manager->get_focal_object(0), objects[1]);
        // If the Tab stayed in code, the next pass would move the focus again for the same key
        // press.
        EXPECT_NE(KEYBOARD::code, KEY_TAB) << "the Tab is consumed";
        KEYBOARD::key_value[KEY_SHIFT] = 1;
        KEYBOARD::process_key_event(KEY_TAB);
        pass();
        KEYBOARD::key_value[KEY_SHIFT] = 0;
        EXPECT_EQ(manager->get_focal_object(0), objects[0]);
    }

    TEST_F(PagePass, ControlReturnCallsTheAlternateCallbackAtTheCentreOnPressAndRelease)
    {
        open_window();
        static int calls;
        // The initial value of a static is applied only once, so a repeated run of the test needs
        // this reset.
        calls = 0;
        auto* object = new PROBE(100, 100, 40, 20, COLOUR_RED);
        object->allowed_focus = 1;
        object->alt_handle_callback = [](WM_SCREEN_OBJECT*, void*, void*) -> WM_MESG {
            ++calls;
            return 0;
        };
        area(0).add_object(object, 0);
        pass();
        ASSERT_EQ(manager->get_focal_object(0), object);
        // (700, 400) is far outside the object, which covers 100 to 139 by 100 to 119, so the
        // callback can only come by way of the focus.
        MOUSE::x = 700;  // the pointer is elsewhere
        MOUSE::y = 400;
        KEYBOARD::key_value[KEY_CONTROL] = 1;
        KEYBOARD::key_value[KEY_RETURN] = 1;
        pass();
        EXPECT_EQ(calls, 1) << "on the press";
        // The object is held as the right mouse object between press and release, which is how the
        // release finds its way back to it.
        EXPECT_EQ(manager->get_right_mouse_object(0), object);
        // Only Return is let go; Control stays down until the release has been handled.
        KEYBOARD::key_value[KEY_RETURN] = 0;
        pass();
        EXPECT_EQ(calls, 2) << "and on the release";
        EXPECT_EQ(manager->get_right_mouse_object(0), nullptr);
        KEYBOARD::key_value[KEY_CONTROL] = 0;
    }
}

namespace
{
    TEST_F(PagePass, CloseModalDialogsStartsTheirCloseAndTheyLeaveNextPass)
    {
        show_pages(1);
        pass();
        // In a dialog's place (the core names no control; the dialog's own
        // part is in the controls' tests).
        auto* dialog = new CLOSING_PROBE(100, 100, 50, 50, COLOUR_WHITE);
        auto* other = new PROBE(300, 300, 10, 10, COLOUR_WHITE);  // does not close with the page: stays
        area(0).add_modal_object(other, 0);
        area(0).add_modal_object(dialog, 0);
        manager->set_active_dialog(0, dialog);
        // Marks the dialog as closing but does not remove it; that is left to the next pass.
        pages->close_modal_dialogs();
        EXPECT_TRUE(dialog->closing);
        pass();
        // The dialog is gone by now, so its pointer is only compared by is_alive and must not be
        // dereferenced.
        EXPECT_FALSE(PROBE::is_alive(dialog));
        EXPECT_EQ(manager->get_active_dialog(0), nullptr) << "the window's active dialog is cleared as it goes";
        EXPECT_EQ(area(0).get_modal_object_count(), 1);
        EXPECT_TRUE(PROBE::is_alive(other));
    }
}
