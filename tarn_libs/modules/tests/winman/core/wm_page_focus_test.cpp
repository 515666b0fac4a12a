// Keyboard focus traversal: Tab and Shift+Tab through the window's
// objects, Control+Tab between areas, a dialog that keeps the focus, and
// the most recently focused object.
#include "tarn_libs/modules/tests/winman/wm_probe.h"

#include "tarn_libs/platform/code/keyboard.h"

#include <map>

namespace
{
    enum KEYS
    {
        TAB,
        SHIFT_TAB,
        CONTROL_TAB,
        CONTROL_SHIFT_TAB,
    };

    // Two areas and, when asked, a dialog on the modal list:
    //   area 0: a, box (hidden) { h }, b
    //   area 1: c, group { d }
    //   dialog: m1, m2
    // Every object but the containers can take the focus.
    class Focus : public PAGE_TEST
    {
    protected:
        // The names passed to make are the keys the tests use later, so each must be unique.
        // Positions follow the order of the calls, and group is made before d because the inner
        // call has to return the parent first.
        void build(bool with_dialog, int16_t area_count = 2)
        {
            open_window(area_count);
            make("a", area(0));
            PROBE* box = make("box", area(0), false);
            make("h", *box);
            make("b", area(0));
            // Only the box is asked to hide; h still has allowed_focus set, so a walk that looked
            // at h alone would wrongly offer it.
            box->hide(0, 1);
            if (area_count > 1)
            {
                make("c", area(1));
                make("d", *make("group", area(1), false));
            }
            if (with_dialog)
            {
                // The dialog does not go through make, because it belongs on the modal list and
                // not among the area's children. Its entry in objects is therefore added by hand,
                // which also moves m1 along to 10 + 30 * 8 = 250.
                auto* dialog = new PROBE(300, 300, 200, 100, COLOUR_WHITE, "dialog");
                area(0).add_modal_object(dialog, 0);
                objects["dialog"] = dialog;
                make("m1", *dialog);
                make("m2", *dialog);
            }
        }

        PROBE* make(const char* name, WM_SCREEN_OBJECT& parent, bool focusable = true)
        {
            // The offset is taken before the new entry goes in: a lands at 10, box at 40, h at 70.
            // A repeated name would not grow the map, and the next object would land on the same
            // spot.
            const int16_t at = static_cast<int16_t>(10 + 30 * objects.size());
            auto* p = new PROBE(at, 10, 20, 20, COLOUR_RED, name);
            p->allowed_focus = focusable ? 1 : 0;
            parent.add_object(p, 0);
            // The map is for lookup alone and frees nothing.
            objects[name] = p;
            return p;
        }

        // Presses the keys and runs one pass.
        void press(KEYS keys)
        {
            // Shift and Control stay set through both the key event and the pass, then are
            // cleared, since KEYBOARD is global state that a later press or test would otherwise
            // inherit.
            KEYBOARD::key_value[KEY_SHIFT] = keys == SHIFT_TAB || keys == CONTROL_SHIFT_TAB;
            KEYBOARD::key_value[KEY_CONTROL] = keys == CONTROL_TAB || keys == CONTROL_SHIFT_TAB;
            KEYBOARD::process_key_event(KEY_TAB);
            pass();
            KEYBOARD::key_value[KEY_SHIFT] = 0;
            KEYBOARD::key_value[KEY_CONTROL] = 0;
        }

        // Finds the name by comparing pointers. "?" means an object that was not registered in the
        // map. Look up only names that build made: objects[...] inserts a null entry for an
        // unknown one, and that entry would then match a missing focal object.
        std::string focal_name()
        {
            WM_SCREEN_OBJECT* focal = manager->get_focal_object(0);
            for (const auto& [name, object] : objects)
                if (object == focal)
                    return name;
            return focal == nullptr ? "none" : "?";
        }

        std::map<std::string, PROBE*> objects;
    };

    struct FOCUS_KEY_CASE
    {
        const char* why;
        bool dialog;
        const char* focal;   // null: no focal object
        const char* hidden;  // hidden after it took the focus
        KEYS keys;
        const char* expected;
    };
    // Without a dialog the candidates in walking order are a, b, c, d: box and group cannot take
    // the focus and h sits in a hidden box. With the dialog they are m1 and m2 only. So Shift+Tab
    // from c gives b, and from a it wraps to d.
    const FOCUS_KEY_CASE focus_key_cases[] = {
        {"no focal object: the window's first candidate", false, nullptr, nullptr, TAB, "a"},
        {"the candidate inside the hidden box is skipped", false, "a", nullptr, TAB, "b"},
        {"on into the next area", false, "b", nullptr, TAB, "c"},
        {"depth first into a child", false, "c", nullptr, TAB, "d"},
        {"the last candidate wraps to the first", false, "d", nullptr, TAB, "a"},
        {"the first candidate wraps back to the last", false, "a", nullptr, SHIFT_TAB, "d"},
        {"back into the previous area", false, "c", nullptr, SHIFT_TAB, "b"},
        {"a hidden focal object marks its place", false, "b", "b", TAB, "c"},
        {"a hidden focal object marks its place going back", false, "b", "b", SHIFT_TAB, "a"},
        {"inside the dialog the last wraps to the first", true, "m2", nullptr, TAB, "m1"},
        {"a dialog takes the focus from the page", true, "a", nullptr, TAB, "m1"},
        {"and back to its last", true, "a", nullptr, SHIFT_TAB, "m2"},
        {"Control+Tab does nothing with a dialog", true, "m1", nullptr, CONTROL_TAB, "m1"},
        {"Control+Shift+Tab does nothing with a dialog", true, "m1", nullptr, CONTROL_SHIFT_TAB, "m1"},
        {"Control+Tab: the first candidate of the focal object's area", false, "d", nullptr, CONTROL_TAB, "c"},
        {"Control+Tab without a focal object starts at area 0", false, nullptr, nullptr, CONTROL_TAB, "a"},
        {"Control+Shift+Tab without a focal object starts at area 1", false, nullptr, nullptr,
         CONTROL_SHIFT_TAB, "c"},
    };

    // GoogleTest finds this by argument-dependent lookup and prints the sentence instead of the
    // raw bytes of the struct.
    void PrintTo(const FOCUS_KEY_CASE& c, std::ostream* out)
    {
        *out << c.why;
    }

    class FocusKeys : public Focus, public ::testing::WithParamInterface<FOCUS_KEY_CASE>
    {
    };

    TEST_P(FocusKeys, TabAndControlTabMoveThroughTheWindow)
    {
        const FOCUS_KEY_CASE& c = GetParam();
        SCOPED_TRACE(c.why);
        build(c.dialog);
        if (c.focal)
        {
            // Checked at once with an ASSERT, so that a focus that was never taken is not mistaken
            // for a wrong step afterwards.
            objects[c.focal]->take_focus(1);
            ASSERT_EQ(focal_name(), c.focal);
        }
        // Hiding has to follow take_focus: the case is about an object that already holds the
        // focus and then disappears.
        if (c.hidden)
            objects[c.hidden]->hide(0, 0);
        press(c.keys);
        EXPECT_EQ(focal_name(), c.expected);
    }
    INSTANTIATE_TEST_SUITE_P(Cases, FocusKeys, ::testing::ValuesIn(focus_key_cases));

    // The steps answer 1 when they asked an object to take the focus and 0 when they found nowhere
    // to go.
    TEST_F(Focus, AreaStepsSkipHiddenAreasAndAnswerWhetherTheyAskedForFocus)
    {
        build(true);
        EXPECT_EQ(pages->give_focus_to_next_area(), 0) << "a shown dialog stops the area steps";
        EXPECT_EQ(pages->give_focus_to_prev_area(), 0);
        objects["dialog"]->hide(0, 1);
        objects["c"]->take_focus(1);
        // The step starts with the focal object's own area, as the case from d to c shows. With
        // area 1 hidden it has to wrap round to area 0 and its first candidate, a.
        area(1).hide(0, 0);
        EXPECT_EQ(pages->give_focus_to_next_area(), 1) << "area 1 is hidden: area 0 after it";
        EXPECT_EQ(focal_name(), "a");
        // Now both areas are hidden. The step answers 0 and the focus stays on a, although a's own
        // area is no longer shown.
        area(0).hide(0, 0);
        EXPECT_EQ(pages->give_focus_to_prev_area(), 0) << "no shown area";
        EXPECT_EQ(focal_name(), "a");
    }

    TEST_F(Focus, PreviousAreaInAOneAreaWindowWithoutAFocalObjectUsesThatArea)
    {
        build(false, 1);
        // The start would be area 1, which this window does not have.
        EXPECT_EQ(pages->give_focus_to_prev_area(), 1);
        EXPECT_EQ(focal_name(), "a");
    }

    TEST_F(Focus, RecentFocusPicksTheLatestFocusedCandidateOrAnswersZero)
    {
        build(false);
        EXPECT_EQ(pages->give_focus_to_recent_object(), 0) << "nothing was ever focused";
        EXPECT_EQ(focal_name(), "none");

        objects["a"]->focus_time = 500;
        objects["c"]->focus_time = 900;
        objects["h"]->focus_time = 2000;  // inside the hidden box: no candidate
        // The time is written after take_focus so that taking the focus cannot overwrite it. With
        // b focal at 5000 and h hidden at 2000, the contest is between a at 500 and c at 900.
        objects["b"]->take_focus(1);
        objects["b"]->focus_time = 5000;  // the focal object itself is no candidate
        EXPECT_EQ(pages->give_focus_to_recent_object(), 1);
        EXPECT_EQ(focal_name(), "c");
    }

    TEST_F(Focus, NoCandidateLeavesTheFocusAndAnswersZero)
    {
        open_window();
        area(0).add_object(new PROBE(10, 10, 10, 10, COLOUR_RED), 0);  // cannot take the focus
        EXPECT_EQ(pages->give_focus_to_next_object(), 0);
        EXPECT_EQ(pages->give_focus_to_prev_object(), 0);
        EXPECT_EQ(pages->give_focus_to_next_area(), 0);
        EXPECT_EQ(manager->get_focal_object(0), nullptr);
    }

    TEST_F(Focus, TheSearchReportsAllSixResults)
    {
        build(false);
        objects["b"]->take_focus(1);
        objects["a"]->focus_time = 10;
        // These six are shared by both calls, so the walk of area 1 carries on from what area 0
        // found: b sets found, with a as first and prev, and c in area 1 then becomes next. d is
        // never reached.
        uint8_t found = 0;
        WM_SCREEN_OBJECT *first = nullptr, *last = nullptr, *prev = nullptr, *next = nullptr, *recent = nullptr;
        for (int i = 0; i < 2; ++i)
            pages->find_focal_objects(&area(i), found, first, last, prev, next, recent);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(first, objects["a"]);
        EXPECT_EQ(prev, objects["a"]);
        EXPECT_EQ(next, objects["c"]);
        EXPECT_EQ(recent, objects["a"]);
        // The walk stopped once both neighbours were known, so last is
        // only as far as it went.
        EXPECT_EQ(last, objects["c"]);
    }
}
