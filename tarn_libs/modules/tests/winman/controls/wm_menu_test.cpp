// The floating menu, the menu button and the list box, driven through the
// platform's event path on the test clock: scroll buttons, separators at
// the cut, type-ahead, the opening press, the close rules, placement and
// flips, hover closing, groups, and the list box's selection, report,
// face text and wheel.
#include "tarn_libs/modules/code/winman/controls/wm_floating_menu.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_list_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_menu.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

#include <climits>
#include <deque>
#include <string>
#include <vector>

namespace
{
    // The five colours differ from one another, so one pixel read from the window tells which
    // layer was drawn there: page, menu background, item row, alternate row or separator.
    constexpr uint32_t PAGE = 0xFF204060;
    constexpr uint32_t BACK = 0xFF303030;  // the menus' background
    constexpr uint32_t ITEM = 0xFF000080;
    constexpr uint32_t ALT = 0xFF005000;
    constexpr uint32_t SEP = 0xFF909090;

    // A stand-alone menu that tells when it is deleted.
    class TRACKED_MENU : public WM_FLOATING_MENU
    {
    public:
        using WM_FLOATING_MENU::WM_FLOATING_MENU;
        // Once the window manager has deleted a menu, its pointer can no longer be read. Setting a
        // flag that lives outside the menu lets a test see the deletion afterwards.
        ~TRACKED_MENU() override
        {
            if (gone)
                *gone = true;
        }
        // Null until floating() sets it. A menu built directly by a test leaves it null, which is
        // why the destructor checks it first.
        bool* gone = nullptr;
    };

    // Shared ground for the menu tests: one style per part, each with its own background colour,
    // and helpers that build menus, click and locate controls. Menus flagged as owned are deleted
    // here, while stand-alone ones are left to the window manager.
    class Menus : public CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            // The base class must be set up first, because the lines after it use the pages and
            // run an update.
            CONTROL_TEST::SetUp();
            pages->set_background_colour(COLOUR(PAGE));
            pass();
            plain_style(background, 2);
            background.bg_colour = COLOUR(BACK);
            plain_style(item, 2);
            item.bg_colour = COLOUR(ITEM);
            plain_style(alternate, 2);
            alternate.bg_colour = COLOUR(ALT);
            plain_style(separator, 0);
            separator.bg_colour = COLOUR(SEP);
            plain_style(face, 3);
            face.bg_colour = COLOUR(0xFF606000);
            // This pointer is static and would otherwise carry a dialog over from an earlier test.
            WM_DIALOG::active_dialog = nullptr;
        }
        void TearDown() override
        {
            // Each menu leaves the modal list before it is deleted, so the list never holds a
            // dangling pointer, and all of this comes before the base class tears down the window.
            // Some tests have already removed their menu, so the removal also runs for menus that
            // are no longer listed.
            for (WM_FLOATING_MENU* menu : owned_menus)
            {
                area(0).remove_modal_object(menu, 0, 0);
                delete menu;
            }
            owned_menus.clear();
            CONTROL_TEST::TearDown();
        }

        // A stand-alone menu on the window's modal list. gone, when given,
        // receives the flag its deletion sets: the fixture holds it, since
        // the menu may outlive the test body (TearDown deletes owned ones).
        TRACKED_MENU* floating(int16_t px, int16_t py, uint8_t owned, const bool** gone = nullptr)
        {
            auto* menu = new TRACKED_MENU(px, py, nullptr, background, background, item, alternate, separator, 0,
                                          owned, nullptr, nullptr, nullptr, nullptr, 0, 0);
            // emplace_back returns the new flag itself, and the menu keeps its address. The flag
            // must be in place before the menu joins the modal list, since from then on the window
            // manager may delete it.
            menu->gone = &deletions.emplace_back(false);
            if (gone)
                *gone = menu->gone;
            area(0).add_modal_object(menu, 0);
            // The window manager never deletes a menu owned elsewhere.
            if (owned)
                owned_menus.push_back(menu);
            return menu;
        }
        // Adds a button that opens a pop-up on the given side. The constructor takes inclusive
        // corners, so px 100 with w 120 ends at 219, and the button is always 24 rows high. A
        // non-zero match ties the pop-up's width to the button's.
        WM_MENU* menu_button(int16_t px, int16_t py, int16_t w, MENU_TYPE type, uint8_t match = 0)
        {
            auto* menu = new WM_MENU(px, py, s16(px + w - 1), s16(py + 23), "Menu", type, face, background, item,
                                     alternate, separator, nullptr, nullptr, nullptr, nullptr, 0, match);
            area(0).add_object(menu, 0);
            return menu;
        }
        // Arithmetic on int16_t values yields int, so results are narrowed explicitly before they
        // go to the controls. There is no range check; callers keep to window coordinates.
        static int16_t s16(int v) { return static_cast<int16_t>(v); }

        // The first data pointer given along with the callback must point to an int that outlives
        // the control's last call. The second one is ignored here.
        static WM_MESG count_call(WM_SCREEN_OBJECT*, void* counter, void*)
        {
            ++*static_cast<int*>(counter);
            return 0;
        }
        // An update follows each event, so the controls see the button down in one update and up
        // in a later one. Sending both before a single update could hide the press.
        void click(int px, int py)
        {
            press(px, py);
            pass();
            release(px, py);
            pass();
        }
        // The position is read at the moment of the call, so the control must already have been
        // laid out by an update, and a point taken before a scroll may be stale after it.
        static int centre_x(WM_SCREEN_OBJECT& o) { return o.x + o.width / 2; }
        static int centre_y(WM_SCREEN_OBJECT& o) { return o.y + o.height / 2; }

        WM_STYLE_SET background, item, alternate, separator, face;
        std::vector<WM_FLOATING_MENU*> owned_menus;
        // One flag per menu made, set when it is deleted; a deque never
        // moves what it holds.
        std::deque<bool> deletions;
    };

    // ---- floating menu

    TEST_F(Menus, ScrollButtonsStandAtTheCutScrollAndGiveTheirRowsBack)
    {
        // The menu is marked as owned so that it survives to the end of the test. Its 40 rows are
        // more than the window can show, which forces the scroll buttons to appear.
        TRACKED_MENU* menu = floating(100, 20, 1);
        std::vector<WM_BUTTON*> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(menu->add_button(("Entry " + std::to_string(i)).c_str(), nullptr, nullptr, nullptr, 0,
                                            nullptr, nullptr));
        pass();
        // More rows than the window: no "^" at the top, "v" in the last
        // row shown, and the menu inside the window.
        ASSERT_GT(menu->last_visible_row, 0);
        ASSERT_LT(menu->last_visible_row, 39);
        EXPECT_EQ(menu->up_displaced, nullptr);
        ASSERT_NE(menu->down_button, nullptr);
        EXPECT_EQ(menu->grid->get_object(0, menu->last_visible_row), menu->down_button);
        EXPECT_EQ(menu->down_displaced, rows[static_cast<size_t>(menu->last_visible_row)]);
        // The grid cell holds the "v" button, yet get_button still returns the entry that belongs
        // in that row. Callers can address rows by number without knowing whether a scroll button
        // covers them.
        EXPECT_EQ(menu->get_button(menu->last_visible_row), rows[static_cast<size_t>(menu->last_visible_row)]);
        EXPECT_LE(menu->y + menu->height, 500);
        save_picture("floating_menu_scroll_top");

        // Resting on "v" scrolls one row: "^" takes the new top row.
        move_to(centre_x(*menu->down_button), centre_y(*menu->down_button));
        pass();
        // The pointer leaves again after a single update on "v", so the checks below can expect a
        // scroll of exactly one row.
        move_to(700, 480);
        pass();
        EXPECT_EQ(menu->first_visible_row, 1);
        ASSERT_NE(menu->up_button, nullptr);
        EXPECT_EQ(menu->up_row, 1);
        EXPECT_EQ(menu->up_displaced, rows[1]);
        EXPECT_EQ(menu->grid->get_object(0, 1), menu->up_button);
        save_picture("floating_menu_scrolled");

        // Every displaced entry returns to its row when the buttons go.
        menu->clear_scrolling_buttons();
        // The grid itself is compared here, not get_button, because get_button would give the
        // right entry even while a scroll button still stood in the cell.
        for (int16_t r = 0; r < 40; ++r)
            EXPECT_EQ(menu->grid->get_object(0, r), rows[static_cast<size_t>(r)]) << r;
        EXPECT_EQ(menu->up_displaced, nullptr);
        EXPECT_EQ(menu->down_displaced, nullptr);
    }

    TEST_F(Menus, ASeparatorIsNeverTheLastRowShownAtTheCut)
    {
        // The separators move through the cut as the number of leading
        // entries grows.
        for (int lead = 0; lead < 6; ++lead)
        {
            TRACKED_MENU* menu = floating(100, 20, 1);
            for (int i = 0; i < lead; ++i)
                menu->add_button("Lead", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            // The rows repeat in threes, an entry and two separators, so the six values of lead
            // shift the pattern past the cut through two full periods. Two separators in a row
            // also check that the cut steps back over more than one of them.
            for (int i = 0; i < 20; ++i)
            {
                menu->add_button("Entry", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
                menu->add_seperator();
                menu->add_seperator();
            }
            pass();
            ASSERT_NE(menu->down_displaced, nullptr) << lead;
            WM_SCREEN_OBJECT* last = menu->get_entry(menu->last_visible_row);
            ASSERT_NE(last, nullptr);
            EXPECT_TRUE(last->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) << "lead " << lead;
            // Only taken off the list, so that the next round's menu stands alone in the window.
            // The object itself is deleted in TearDown.
            area(0).remove_modal_object(menu, 0, 0);
        }
    }

    // The clock starts a second before its 32-bit wrap, so the first
    // collection spans it.
    TEST_F(Menus, TypeAheadCollectsWithinASecondAndRestartsAfterAPause)
    {
        TRACKED_MENU* menu = floating(100, 20, 1);
        std::vector<WM_BUTTON*> rows;
        for (const char* text : {"Apple", "Sable", "Salt", "Sand", "Zebra"})
            rows.push_back(menu->add_button(text, nullptr, nullptr, nullptr, 0, nullptr, nullptr));
        pass();
        struct STEP
        {
            uint32_t wait;
            const char* typed;
            int focused;
            const char* why;
        };
        // Each wait comes before its character. The "n" arrives 500 + 500 = 1000 ms after the "s"
        // but only 500 after the "a", and it still extends the word: the time counts from the
        // previous character, not from the first. A gap of exactly 1000 ms already starts a new
        // word, so the next "a" finds Apple instead of looking for "sana".
        const STEP steps[] = {
            {0, "s", 1, "the first entry starting with s"},
            {500, "a", 1, "sa: still Sable"},
            {500, "n", 3, "san: within the second of the previous one"},
            {1000, "a", 0, "a pause of a second restarts the search"},
            {10, "p", 0, "ap"},
            {1500, "z", 4, "restarted again"},
        };
        for (const STEP& step : steps)
        {
            host::advance_test_clock(step.wait);
            type(step.typed);
            pass();
            EXPECT_TRUE(rows[static_cast<size_t>(step.focused)]->has_focus()) << step.why;
        }
        // An eleventh character within the window is not collected.
        host::advance_test_clock(1500);
        // The loop does not advance the clock itself, so the characters belong to one word: an "s"
        // and ten "a". The pause before it makes the count start from zero.
        for (int i = 0; i < 11; ++i)
        {
            type(i == 0 ? "s" : "a");
            pass();
        }
        EXPECT_EQ(menu->type_ahead_length, WM_FLOATING_MENU::TYPE_AHEAD_MAX);
    }

    TEST_F(Menus, TheOpeningPressDoesNotFireAnEntryAndAClickOnOneDoes)
    {
        WM_MENU* menu = menu_button(100, 100, 120, MENU_BELOW);
        int calls = 0;
        WM_BUTTON* entry = menu->popup->add_button("First", count_call, &calls, nullptr, 0, nullptr, nullptr);
        menu->popup->add_button("Second", count_call, &calls, nullptr, 0, nullptr, nullptr);
        pass();
        press(110, 110);
        pass();
        ASSERT_TRUE(menu->popup_open);
        // One more update with the button still held, so that the pop-up is up and running before
        // the pointer moves onto an entry.
        pass();
        // Still held from the opening press, released over the entry.
        move_to(centre_x(*entry), centre_y(*entry));
        pass();
        release(centre_x(*entry), centre_y(*entry));
        pass();
        // The press began on the menu button and not on the entry, so letting go over the entry
        // neither calls it nor closes the pop-up. Without this rule, a quick press and slide would
        // fire whatever entry lay under the pointer.
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(menu->popup->shown);
        click(centre_x(*entry), centre_y(*entry));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(menu->popup->shown);
        // The pop-up hides during the click itself, while the menu button's own popup_open is read
        // only after one more update.
        pass();
        EXPECT_FALSE(menu->popup_open);
    }

    TEST_F(Menus, AClickOutsideHidesAnOwnedMenuAndDeletesAStandAloneOne)
    {
        for (uint8_t owned : {1, 0})
        {
            const bool* gone = nullptr;
            TRACKED_MENU* menu = floating(100, 100, owned, &gone);
            menu->add_button("Cut", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            pass();
            pass();
            click(600, 400);
            // The menu is not expected to close within the click. Three updates of 20 ms give it
            // time to be hidden or deleted.
            for (int i = 0; i < 3; ++i)
                pass_after(20);
            // Only the pointer's value is compared with the list, so this works even when the menu
            // has been deleted.
            const bool listed = wm_list_contains(manager->get_modal_screen_objects(0), menu);
            if (owned)
            {
                // This has to stop the test on failure, because the next line reads the menu,
                // which would be gone.
                ASSERT_FALSE(*gone);
                EXPECT_FALSE(menu->shown);
                EXPECT_TRUE(listed) << "kept for reuse";
                area(0).remove_modal_object(menu, 0, 0);
            }
            else
            {
                EXPECT_TRUE(*gone);
                EXPECT_FALSE(listed);
            }
        }
    }

    TEST_F(Menus, EscapeClosesAMenuWhenItIsReleased)
    {
        const bool* gone = nullptr;
        TRACKED_MENU* menu = floating(100, 100, 0, &gone);
        menu->add_button("Cut", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        pass();
        key(host::KEY::ESCAPE);
        pass();
        EXPECT_FALSE(*gone) << "still held";
        key(host::KEY::ESCAPE, false);
        pass();
        // Letting go of the key starts the closing, and the deletion is checked only after a
        // further update with the clock moved on.
        pass_after(10);
        EXPECT_TRUE(*gone);
    }

    TEST_F(Menus, AMenuMatchingItsParentIsNeverNarrowerThanTheOpener)
    {
        for (uint8_t match : {1, 0})
        {
            // The opener is 300 wide and the entry is one letter, so the pop-up's natural width is
            // far below the opener's. The match argument alone decides which of the two widths
            // wins.
            WM_MENU* menu = menu_button(100, 100, 300, MENU_BELOW, match);
            menu->popup->add_button("a", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            menu->popup->calc_new_size();
            if (match)
            {
                EXPECT_GE(menu->popup->width, menu->width);
            }
            else
            {
                EXPECT_LT(menu->popup->width, menu->width);
            }
            // A wider opener widens the pop-up with it.
            menu->resize(400, menu->height, 0);
            if (match)
            {
                EXPECT_GE(menu->popup->width, 400);
            }
            area(0).remove_object(menu, 1, 0);
        }
    }

    // ---- menu

    TEST_F(Menus, APopUpFlipsToTheSideThatFits)
    {
        struct CASE
        {
            int16_t x, y;
            MENU_TYPE asked, placed;
            const char* why;
        };
        // The button is 100 by 24. At y 10 there are only 10 rows above it, and at x 5 only 5
        // columns to its left, too little for four entries, so the pop-up goes to the opposite
        // side. The last two cases make sure that nothing flips when the side asked for has room.
        const CASE cases[] = {
            {300, 460, MENU_BELOW, MENU_ABOVE, "no room below the bottom edge"},
            {300, 10, MENU_ABOVE, MENU_BELOW, "no room above the top edge"},
            {680, 200, MENU_RIGHT, MENU_LEFT, "no room right of the right edge"},
            {5, 200, MENU_LEFT, MENU_RIGHT, "no room left of the left edge"},
            {300, 200, MENU_BELOW, MENU_BELOW, "room where asked"},
            {300, 200, MENU_RIGHT, MENU_RIGHT, "room where asked"},
        };
        for (const CASE& c : cases)
        {
            WM_MENU* menu = menu_button(c.x, c.y, 100, c.asked);
            for (int i = 0; i < 4; ++i)
                menu->popup->add_button("Entry", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            // Called directly, so the side is settled without opening the pop-up or running an
            // update.
            menu->position_popup();
            // The side chosen is written back into menu_type, so after a flip this field no longer
            // holds the side that was asked for.
            EXPECT_EQ(menu->menu_type, c.placed) << c.why;
            const WM_FLOATING_MENU& p = *menu->popup;
            switch (c.placed)
            {
            // The pop-up touches the button with neither gap nor overlap. For a button at y 200
            // and 24 high, a pop-up below starts at row 224. For the sides above and left it is
            // the pop-up's far edge that meets the button.
            case MENU_BELOW: EXPECT_EQ(p.y, menu->y + menu->height) << c.why; break;
            case MENU_ABOVE: EXPECT_EQ(p.y + p.height, menu->y) << c.why; break;
            case MENU_RIGHT: EXPECT_EQ(p.x, menu->x + menu->width) << c.why; break;
            case MENU_LEFT: EXPECT_EQ(p.x + p.width, menu->x) << c.why; break;
            }
            area(0).remove_object(menu, 1, 0);
        }
    }

    TEST_F(Menus, ASubMenuOpensOnHoverAndClosesAfterLeavingTheCorridorFor100Ms)
    {
        TRACKED_MENU* menu = floating(100, 100, 1);
        menu->add_button("Open", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        WM_MENU* sub = menu->add_menu("More", 0, 1, nullptr, nullptr);
        ASSERT_NE(sub, nullptr);
        sub->popup->add_button("Inner", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        pass();
        pass();
        move_to(centre_x(*sub), centre_y(*sub));
        pass();
        pass();
        ASSERT_TRUE(sub->popup_open);
        ASSERT_TRUE(sub->popup->shown);
        // Overlapping the row by 8 pixels.
        EXPECT_EQ(sub->popup->x, sub->x + sub->width - 8);
        save_picture("floating_menu_sub_menu");

        move_to(700, 450);
        pass();
        // The time outside starts with the update just before this line. 99 ms later the pop-up
        // still aims at full opacity, and 2 ms more pass the limit of 100. A fade_target of 0
        // means that it has begun to fade, not that it has left the window.
        pass_after(99);
        EXPECT_EQ(sub->popup->fade_target, 255) << "99 ms outside";
        pass_after(2);
        EXPECT_EQ(sub->popup->fade_target, 0) << "101 ms outside";
    }

    // A click on an entry of a sub-menu closes the menus below it as well:
    // the chain is walked through the row that opened the sub-menu to the
    // floating menu holding that row.
    TEST_F(Menus, AClickInASubMenuClosesTheMenuThatHoldsItsRow)
    {
        for (uint8_t owned : {1, 0})
        {
            SCOPED_TRACE(owned ? "the menu below is owned elsewhere: hidden" : "stand-alone: deleted");
            const bool* gone = nullptr;
            TRACKED_MENU* menu = floating(100, 100, owned, &gone);
            menu->add_button("Open", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
            WM_MENU* sub = menu->add_menu("More", 0, 1, nullptr, nullptr);
            ASSERT_NE(sub, nullptr);
            int calls = 0;
            WM_BUTTON* inner = sub->popup->add_button("Inner", count_call, &calls, nullptr, 0, nullptr, nullptr);
            pass();
            pass();
            move_to(centre_x(*sub), centre_y(*sub));
            pass();
            pass();
            ASSERT_TRUE(sub->popup->shown);
            // The point is kept as plain numbers because the menu may be deleted before the pixel
            // is read again. It lies in the menu's border, and the next line confirms that the
            // background shows there beforehand, so a later page colour proves that the menu was
            // removed.
            const int below_x = menu->x + 2, below_y = menu->y + 2;
            ASSERT_EQ(pixel(below_x, below_y), BACK);

            move_to(centre_x(*inner), centre_y(*inner));
            pass();
            click(centre_x(*inner), centre_y(*inner));
            EXPECT_EQ(calls, 1);
            EXPECT_FALSE(sub->popup->shown);
            EXPECT_EQ(sub->pressed, 0) << "the opening row let go";
            // At most 40 updates of 20 ms, 800 ms in all. The loop ends early once a stand-alone
            // menu is deleted; an owned one never sets the flag here, so it uses the full time.
            for (int i = 0; i < 40 && !*gone; ++i)
                pass_after(20);
            if (owned)
            {
                EXPECT_FALSE(menu->shown);
                EXPECT_EQ(pixel(below_x, below_y), PAGE) << "the menu below is gone from the window";
                area(0).remove_modal_object(menu, 0, 0);
            }
            else
            {
                EXPECT_TRUE(*gone);
                EXPECT_FALSE(wm_list_contains(manager->get_modal_screen_objects(0), menu));
                EXPECT_EQ(pixel(below_x, below_y), PAGE);
            }
        }
    }

    TEST_F(Menus, MovingAcrossAGroupSwitchesThePopUpButNotOntoADisabledMember)
    {
        // The three buttons stand side by side, covering 100 .. 179, 180 .. 259 and 260 .. 339, so
        // the pointer at x 120, 200 and 280 is on the first, second and third. Moving between them
        // crosses no gap.
        WM_MENU* first = menu_button(100, 10, 80, MENU_BELOW);
        WM_MENU* second = menu_button(180, 10, 80, MENU_BELOW);
        WM_MENU* third = menu_button(260, 10, 80, MENU_BELOW);
        second->add_to_group(first);
        third->add_to_group(first);
        for (WM_MENU* m : {first, second, third})
            m->popup->add_button("Entry", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        third->enabled = 0;
        pass();
        click(120, 20);
        pass();
        ASSERT_TRUE(first->popup_open);
        move_to(200, 20);
        pass();
        pass();
        EXPECT_TRUE(second->popup_open);
        EXPECT_TRUE(second->popup->shown);
        // The first pop-up has begun to fade while the second is already shown, so for a moment
        // both may be visible.
        EXPECT_EQ(first->popup->fade_target, 0);
        move_to(280, 20);
        pass();
        pass();
        EXPECT_FALSE(third->popup_open) << "a disabled member";
        EXPECT_TRUE(second->popup->shown);
        // A ring left with one member is no group.
        second->remove_from_group();
        third->remove_from_group();
        // The last member's link is cleared instead of pointing back at itself, so a null
        // group_next can be read as "not in a group".
        EXPECT_EQ(first->group_next, nullptr);
    }

    TEST_F(Menus, PressingOpensPressingAgainClosesAndAThirdPressReopens)
    {
        WM_MENU* menu = menu_button(100, 100, 120, MENU_BELOW);
        menu->popup->add_button("Entry", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        pass();
        // The state after each click: open, closed, open. The same button toggles its pop-up, so
        // the second press must not count as a click outside that closes it and then open it again
        // at once.
        const uint8_t expected[] = {1, 0, 1};
        for (uint8_t open : expected)
        {
            click(110, 110);
            pass();
            pass();
            EXPECT_EQ(menu->popup->shown, open);
            EXPECT_EQ(menu->popup_open, open);
        }
        save_picture("menu_button_open");
    }

    // ---- list box

    class ListBoxes : public Menus
    {
    protected:
        // Adds a box 24 rows high whose reports are counted in reports. The lines are taken by
        // value, and the pointer array dies when this returns, so the box may not keep it. An
        // empty vector gives a count of 0.
        WM_LIST_BOX* list_box(std::vector<const char*> lines, int16_t selection, int16_t w = 160)
        {
            auto* box = new WM_LIST_BOX(100, 100, s16(100 + w - 1), 123, 0, selection, lines.data(),
                                        s16(lines.size()), "Choose", face, background, item, item, alternate,
                                        nullptr, nullptr, count_call, &reports, nullptr, nullptr, 0);
            area(0).add_object(box, 0);
            return box;
        }
        // Positive steps turn the wheel up, towards the first line, and negative ones down. The
        // event carries no position, so the pointer has to be over the box beforehand.
        void wheel(int steps)
        {
            host::EVENT e;
            e.kind = host::EVENT_KIND::MOUSE_WHEEL;
            e.y = steps;
            send(e);
        }
        // A fresh fixture starts this at 0 for each test. A test that loops over cases must reset
        // it itself.
        int reports = 0;
    };

    TEST_F(ListBoxes, AnEmptyListShowsTheReadoutAtHalfAlpha)
    {
        WM_LIST_BOX* box = list_box({}, 3);
        pass();
        EXPECT_EQ(box->selection, -1);
        EXPECT_EQ(box->selected_data, nullptr);
        EXPECT_STREQ(box->text, "Choose");
        // The low 24 bits keep the normal colour, and the top byte becomes 0x7F, 127 of 255, so
        // only the alpha changes.
        EXPECT_EQ(box->text_colour.argb, (box->normal_text_colour.argb & 0x00FFFFFFu) | 0x7F000000u);
        EXPECT_EQ(reports, 0);
    }

    TEST_F(ListBoxes, ALongLineIsCutFromTheEndAndRefittedAfterAResize)
    {
        WM_LIST_BOX* box = list_box({"A rather long line of text"}, 0, 100);
        pass();
        const std::string cut = box->text;
        EXPECT_LT(cut.size(), std::string("A rather long line of text").size());
        // rfind with position 0 can match only at the very start of the text, so a result of 0
        // means that the cut text is a prefix.
        EXPECT_EQ(std::string("A rather long line of text").rfind(cut, 0), 0u) << "a prefix, no ellipsis";
        EXPECT_LE(fonts->get_string_width(box->caption.font, box->caption.font_x_size, box->caption.font_y_size,
                                          box->text, -1, 0),
                  box->width - box->caption.left_gap - box->caption.right_gap);
        // The whole line comes back after the widening, so the box has to keep it apart from the
        // shortened text on its face.
        box->resize(500, box->height, 0);
        pass();
        EXPECT_STREQ(box->text, "A rather long line of text");
    }

    TEST_F(ListBoxes, TheWheelWalksTheLinesAndReportsNothingAtTheEnds)
    {
        struct CASE
        {
            int16_t start;
            int steps;  // positive up
            int16_t expected;
            int reports;
        };
        const CASE cases[] = {{0, 1, 0, 0}, {2, -1, 2, 0}, {0, -1, 1, 1}, {2, 2, 0, 1}, {1, -5, 2, 1}};
        for (const CASE& c : cases)
        {
            reports = 0;
            WM_LIST_BOX* box = list_box({"One", "Two", "Three"}, c.start);
            pass();
            move_to(120, 110);
            pass();
            wheel(c.steps);
            pass();
            pass();
            EXPECT_EQ(box->selection, c.expected) << c.start << " " << c.steps;
            EXPECT_EQ(reports, c.reports) << c.start << " " << c.steps;
            area(0).remove_object(box, 1, 0);
            // The pointer is moved away so that it does not already rest on the next box, which is
            // built in the same place.
            move_to(700, 450);
            pass();
        }
    }

    TEST_F(ListBoxes, ChoosingALineReportsOnceAndTheSameLineNothing)
    {
        WM_LIST_BOX* box = list_box({"One", "Two", "Three"}, 0);
        pass();
        // Row 0 is already selected, so choosing it closes the pop-up without a report. Row 2 then
        // gives the only one, which is why the count below is 1 after two choices.
        for (int16_t row : {0, 2})
        {
            click(120, 110);
            pass();
            ASSERT_TRUE(box->popup->shown);
            WM_BUTTON* line = box->popup->get_button(row);
            ASSERT_NE(line, nullptr);
            click(centre_x(*line), centre_y(*line));
            pass();
            pass();
        }
        EXPECT_EQ(box->selection, 2);
        EXPECT_EQ(reports, 1);
        EXPECT_STREQ(box->text, "Three");
        // The lines were given without data, so the line's index, 2, serves as its data word.
        EXPECT_EQ(box->selected_data, reinterpret_cast<void*>(intptr_t{2}));
    }

    TEST_F(ListBoxes, SelectingByDataFindsExactOrNearestWordsWithoutOverflow)
    {
        struct CASE
        {
            std::vector<intptr_t> data;
            intptr_t wanted;
            uint8_t nearest;
            int16_t expected;
            const char* why;
        };
        // An expected value of -2 is a mark of this table for "unchanged", not an index. In the
        // fifth case the distances are 3000000000 and 1000000000, and the first exceeds the signed
        // 32-bit maximum of 2147483647. In the last, the distance to INTPTR_MIN does not fit a
        // signed word at all, while INTPTR_MAX is just 1 away.
        const CASE cases[] = {
            {{5, 10}, 10, 0, 1, "exact"},
            {{5, 10}, 7, 1, 0, "nearest: 5 is 2 away, 10 is 3"},
            {{5, 10}, 7, 0, -2, "no match without nearest: nothing changes"},
            {{4, 8}, 6, 1, 0, "equal differences: the first wins"},
            {{-2000000000, 2000000000}, 1000000000, 1, 1, "a 32-bit difference would overflow"},
            {{INTPTR_MIN, INTPTR_MAX}, INTPTR_MAX - 1, 1, 1, "the whole word range"},
        };
        for (const CASE& c : cases)
        {
            WM_LIST_BOX* box = list_box({}, 0);
            for (intptr_t d : c.data)
                box->internal_add_line("Line", reinterpret_cast<void*>(d), 1);
            box->set_current_selection(-2, 1, -1, -1);
            // Read back after the call, so the "unchanged" case compares with the selection the
            // box really had and not with an assumed one.
            const int16_t before = box->selection;
            box->set_selection_from_data(reinterpret_cast<void*>(c.wanted), 1, c.nearest);
            EXPECT_EQ(box->selection, c.expected == -2 ? before : c.expected) << c.why;
            area(0).remove_object(box, 1, 0);
        }
    }

    TEST_F(ListBoxes, ALineWithoutDataCarriesItsIndex)
    {
        WM_LIST_BOX* box = list_box({"Zero", "One"}, 0);
        box->internal_add_line("Two", nullptr, 0);
        box->internal_add_line("Given", reinterpret_cast<void*>(intptr_t{77}), 1);
        for (int16_t row = 0; row < 3; ++row)
            EXPECT_EQ(box->popup->get_button(row)->handle_data2, reinterpret_cast<void*>(intptr_t{row}));
        EXPECT_EQ(box->popup->get_button(3)->handle_data2, reinterpret_cast<void*>(intptr_t{77}));
        EXPECT_EQ(box->line_count, 4);
    }

    TEST_F(ListBoxes, TheGridsFormBuildsTheSameBoxWithoutScrollStyles)
    {
        const char* lines[] = {"One", "Two"};
        auto* box = new WM_LIST_BOX(100, 100, 259, 123, 0, 5, lines, 2, "Choose", face, face, background, face,
                                    &item, count_call, &reports, nullptr, &alternate, nullptr, 0);
        area(0).add_object(box, 0);
        pass();
        EXPECT_TRUE(box->kind_flags & WM_SCREEN_OBJECT::KIND_LIST_BOX);
        EXPECT_EQ(box->selection, 1) << "clamped to the last line";
        EXPECT_STREQ(box->text, "Two");
        EXPECT_EQ(box->popup->up_style_set, nullptr);
        EXPECT_EQ(box->popup->effect.flags, WM_LIST_BOX::default_list_box_effect_info.flags);
        EXPECT_EQ(reports, 0) << "the initial selection is not reported";
    }

    TEST_F(ListBoxes, PicturesOfAnOpenListBoxAndAFullMenu)
    {
        WM_LIST_BOX* box = list_box({"Red", "Green", "Blue", "Yellow"}, 1);
        pass();
        click(120, 110);
        pass();
        pass();
        ASSERT_TRUE(box->popup->shown);
        // The pop-up starts right under the box, its rows in the item and
        // alternate colours.
        EXPECT_EQ(box->popup->y, box->y + box->height);
        // These rows are read again after the pop-up has closed. That works because the list box
        // keeps its pop-up and the rows in it, only hidden.
        const WM_BUTTON* first = box->popup->get_button(0);
        const WM_BUTTON* second = box->popup->get_button(1);
        // One pixel in from the row's corner lies outside the text, so the row's own background is
        // read.
        EXPECT_EQ(pixel(first->x + 1, first->y + 1), ITEM);
        EXPECT_EQ(pixel(second->x + 1, second->y + 1), ALT);
        save_picture("list_box_open");
        // A click outside fades it out over 200 ms and leaves the page
        // beneath as it was.
        click(700, 450);
        // The fade starts at the next update and runs 200 ms.
        pass_after(10);
        pass_after(300);
        pass();
        EXPECT_FALSE(box->popup->shown);
        EXPECT_FALSE(box->popup_open);
        // The rows still hold the position they had while open, so this reads the spot that the
        // pop-up covered.
        EXPECT_EQ(pixel(first->x + 1, first->y + 1), PAGE);

        TRACKED_MENU* menu = floating(400, 20, 1);
        menu->add_button("Cut", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        menu->add_button("Copy", nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        // The 1 after "More" puts a separator before the sub-menu's row. The rows are therefore
        // Cut at 0, Copy at 1 and the separator at 2, which is the one looked up below.
        menu->add_menu("More", 1, 1, nullptr, nullptr)->popup->add_button("Inner", nullptr, nullptr, nullptr, 0,
                                                                             nullptr, nullptr);
        for (int i = 0; i < 30; ++i)
            menu->add_button(("Entry " + std::to_string(i)).c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        pass();
        pass();
        EXPECT_EQ(pixel(menu->x, menu->y), BACK);
        const WM_SCREEN_OBJECT* sep = menu->grid->get_object(0, 2);
        EXPECT_EQ(pixel(sep->x + 1, sep->y + 1), SEP);
        save_picture("floating_menu_full");
    }
}

namespace
{
    // The wheel, the keyboard focus on the scroll buttons, Return with and
    // without a focused entry, a click on a stand-alone menu's row, and
    // what the menu's own title, size, rows and scroll position do.
    class MenuInput : public Menus
    {
    protected:
        void wheel(int steps)
        {
            host::EVENT e;
            e.kind = host::EVENT_KIND::MOUSE_WHEEL;
            e.y = steps;
            send(e);
        }
        // Press and release are seen in separate updates, as some actions run on the press and
        // others only on the release.
        void stroke(int32_t code)
        {
            key(code);
            pass();
            key(code, false);
            pass();
        }
    };

    TEST_F(MenuInput, TheWheelAndTheScrollButtonsFocusScrollRowByRow)
    {
        TRACKED_MENU* menu = floating(100, 20, 1);
        // The vector has its full size before any address in it is taken. Growing it later would
        // move the counters and leave the rows' pointers dangling.
        std::vector<int> calls(40, 0);
        std::vector<WM_BUTTON*> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(menu->add_button(("Entry " + std::to_string(i)).c_str(), count_call, &calls[size_t(i)],
                                            nullptr, 0, nullptr, nullptr));
        // Lets the rows take the keyboard focus, which the focus checks below and the Return at
        // the end depend on.
        menu->set_childrens_allowed_focus(1);
        pass();
        ASSERT_EQ(menu->first_visible_row, 0);
        ASSERT_LT(menu->last_visible_row, 39) << "taller than the window";
        EXPECT_EQ(menu->up_displaced, nullptr) << "no \"^\" at the top";

        move_to(centre_x(*menu), centre_y(*menu));
        pass();
        wheel(-2);
        pass();
        EXPECT_EQ(menu->first_visible_row, 2) << "two notches, two rows";
        ASSERT_NE(menu->up_button, nullptr);
        EXPECT_EQ(menu->up_row, 2);
        EXPECT_EQ(menu->grid->get_object(0, 2), menu->up_button) << "\"^\" stands in the top row";
        EXPECT_EQ(menu->up_displaced, rows[2]);
        // Row 2 is covered by the "^" button, so the focus goes to the first entry that can be
        // seen, row 3.
        EXPECT_TRUE(rows[3]->has_focus()) << "the row below the top one";
        // The wheel's movement is set back to 0 once it has been used, so the next update does not
        // scroll by the same notches again.
        EXPECT_EQ(MOUSE::wheel_pos, 0) << "the wheel is used";

        // Five notches up from row 2 stop after two, when the top row is reached and the "^"
        // button goes away. The rest are dropped.
        wheel(5);
        pass();
        EXPECT_EQ(menu->first_visible_row, 0) << "up only while \"^\" stands";
        EXPECT_EQ(menu->up_displaced, nullptr);

        // The scroll position as the grid keeps it: at its maximum at the
        // top; one row less scrolls one row out.
        const int32_t top = menu->get_scroll_position();
        EXPECT_EQ(top, menu->grid->scroll_position.maximum.l);
        // The position counts down as the menu scrolls down. One row out is that row's height plus
        // the spacing between rows, so the spacing has to be included to land exactly on row 1.
        menu->set_scroll_position(top - menu->grid->rows[0]->height - menu->grid->grid_style.y_spacing);
        EXPECT_EQ(menu->first_visible_row, 1);
        EXPECT_EQ(menu->up_row, 1);
        EXPECT_EQ(menu->up_displaced, rows[1]);
        pass();

        // The keyboard focus on "^" scrolls up a row and hands the focus to
        // the entry that comes back into that row; on "v" down a row.
        menu->up_button->take_focus(0);
        pass();
        EXPECT_EQ(menu->first_visible_row, 0);
        EXPECT_TRUE(rows[1]->has_focus());
        ASSERT_NE(menu->down_button, nullptr);
        // Saved before the scroll, because "v" moves on to a later row. The entry that it uncovers
        // is the one in its old row, and that entry gets the focus.
        const int16_t down_row = menu->down_row;
        menu->down_button->take_focus(0);
        pass();
        EXPECT_EQ(menu->first_visible_row, 1);
        EXPECT_TRUE(rows[size_t(down_row)]->has_focus());

        // Return on the focused entry fires it and hides the menu, which is
        // owned elsewhere: kept, not closed.
        stroke(host::KEY::RETURN);
        EXPECT_EQ(calls[size_t(down_row)], 1);
        EXPECT_FALSE(menu->shown);
        EXPECT_EQ(menu->close_requested, 0);
        EXPECT_TRUE(wm_list_contains(manager->get_modal_screen_objects(0), menu));
    }

    TEST_F(MenuInput, ReturnWithoutAFocusedEntryAndAClickOnARowEndAStandAloneMenu)
    {
        for (bool by_click : {false, true})
        {
            SCOPED_TRACE(by_click ? "a click on a row" : "Return, no entry focused");
            const bool* gone = nullptr;
            int calls = 0;
            TRACKED_MENU* menu = floating(100, 100, 0, &gone);
            menu->add_button("Cut", count_call, &calls, nullptr, 0, nullptr, nullptr);
            WM_BUTTON* copy = menu->add_button("Copy", count_call, &calls, nullptr, 0, nullptr, nullptr);
            pass();
            pass();
            if (by_click)
                click(centre_x(*copy), centre_y(*copy));
            else
                stroke(host::KEY::RETURN);
            // Waits up to 800 ms for the menu to close and be deleted, and stops as soon as the
            // flag is set. Neither menu nor copy may be used after this loop.
            for (int i = 0; i < 40 && !*gone; ++i)
                pass_after(20);
            EXPECT_TRUE(*gone) << "deleted";
            EXPECT_FALSE(wm_list_contains(manager->get_modal_screen_objects(0), menu));
            // Return closes the menu without calling an entry when none has the focus. The click
            // runs the entry once and closes the menu as well.
            EXPECT_EQ(calls, by_click ? 1 : 0);
        }
    }

    TEST_F(MenuInput, TitleSizeLabelsAndClear)
    {
        // Built directly because floating() passes no title. It is flagged as owned, so it has to
        // be added to owned_menus by hand for TearDown to delete it.
        auto* menu = new TRACKED_MENU(100, 100, "Menu", background, background, item, alternate, separator, 0, 1,
                                      nullptr, nullptr, nullptr, nullptr, 0, 0);
        area(0).add_modal_object(menu, 0);
        owned_menus.push_back(menu);
        for (const char* text : {"One", "Two", "Three"})
            menu->add_button(text, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        pass();
        const int16_t w = menu->width, h = menu->height;

        menu->resize(static_cast<int16_t>(w + 100), static_cast<int16_t>(h + 100), 0);
        EXPECT_EQ(menu->width, w) << "the menu sizes itself to its rows";
        EXPECT_EQ(menu->height, h);

        menu->set_title("A title far wider than every entry of the menu");
        EXPECT_GT(menu->width, w) << "as wide as its title";
        // The menu already has a title, so a longer one changes the width alone.
        EXPECT_EQ(menu->height, h);
        menu->set_title("Menu");
        EXPECT_EQ(menu->width, w) << "and back";

        WM_SCRIPT* label = menu->add_script("Label", nullptr, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(menu->item_count, 4);
        EXPECT_EQ(menu->style_row_count, 4);
        EXPECT_EQ(menu->get_entry(3), label);
        // get_entry returns whatever stands in the row, while get_button gives null for a row that
        // is not a button. Code that walks the rows has to check for that.
        EXPECT_EQ(menu->get_button(3), nullptr) << "a label is no button";
        // Without a text no row is made: the result is null and the counts stay as they were.
        EXPECT_EQ(menu->add_script(nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(menu->item_count, 4);

        menu->clear(0);
        EXPECT_EQ(menu->item_count, 0);
        EXPECT_EQ(menu->style_row_count, 0);
        EXPECT_EQ(menu->grid->row_count, 0);
        EXPECT_EQ(menu->get_entry(0), nullptr);
        // An update after clearing checks that a menu with no rows can still be laid out and drawn
        // while it is on the modal list.
        pass();
    }

    class ListBoxSubMenus : public ListBoxes
    {
    protected:
        // One top-level line, a title, then "More" holding "Inner" (data 55)
        // and "Deeper", which holds "Deepest" (data 77).
        WM_LIST_BOX* nested_box()
        {
            WM_LIST_BOX* box = list_box({"Top"}, 0);
            box->add_title("Group");
            more = box->add_menu("More", 0, 1);
            EXPECT_NE(more, nullptr);
            // A line in a nested pop-up is an ordinary button whose callback is the list box's
            // own. The box goes in as the first data pointer and the line's data word as the
            // second, which is how a choice at any depth reaches the box.
            more->popup->add_button("Inner", WM_LIST_BOX::list_box_selection_callback, box,
                                    reinterpret_cast<void*>(intptr_t{55}), 0, nullptr, nullptr);
            deeper = more->popup->add_menu("Deeper", 0, 1, nullptr, nullptr);
            EXPECT_NE(deeper, nullptr);
            deeper->popup->add_button("Deepest", WM_LIST_BOX::list_box_selection_callback, box,
                                      reinterpret_cast<void*>(intptr_t{77}), 0, nullptr, nullptr);
            return box;
        }
        // Hovers a sub-menu row until its pop-up shows.
        void open(WM_MENU& row)
        {
            move_to(centre_x(row), centre_y(row));
            pass();
            pass();
            // A failed ASSERT leaves only this helper and not the test that called it, so the test
            // goes on with the pop-up closed.
            ASSERT_TRUE(row.popup->shown) << row.text;
        }
        // Set by nested_box() and valid only while that box exists. The test deletes the box at
        // the end of each case and builds a new one.
        WM_MENU* more = nullptr;
        WM_MENU* deeper = nullptr;
    };

    // A line one and two levels down, chosen with the pointer as a player
    // does: reported once with its data word, its text on the face, and
    // found again by its data.
    TEST_F(ListBoxSubMenus, ALineInASubMenuOrASubSubMenuIsChosenAndShown)
    {
        struct CASE
        {
            const char* line;
            int depth;  // 1: in "More", 2: in "Deeper"
            intptr_t data;
            // The position within each deeper pop-up, -1 where the choice goes no deeper.
            // "Deepest" is reached through row 2 of the box, row 1 of "More" and row 0 of
            // "Deeper".
            int16_t sub, sub_sub;
        } const cases[] = {
            {"Inner", 1, 55, 0, -1},
            {"Deepest", 2, 77, 1, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.line);
            reports = 0;
            WM_LIST_BOX* box = nested_box();
            EXPECT_EQ(box->line_count, 3) << "the line, the title and the sub-menu";
            pass();
            click(120, 110);
            pass();
            ASSERT_TRUE(box->popup->shown);
            open(*more);
            if (c.depth == 2)
                open(*deeper);
            WM_FLOATING_MENU& holder = c.depth == 1 ? *more->popup : *deeper->popup;
            WM_BUTTON* line = holder.get_button(0);
            ASSERT_NE(line, nullptr);
            ASSERT_STREQ(line->text, c.line);
            click(centre_x(*line), centre_y(*line));
            pass();
            pass();
            EXPECT_EQ(reports, 1);
            EXPECT_EQ(box->selection, 2) << "the row of \"More\"";
            EXPECT_EQ(box->sub_selection, c.sub);
            EXPECT_EQ(box->sub_sub_selection, c.sub_sub);
            EXPECT_EQ(box->selected_data, reinterpret_cast<void*>(c.data));
            EXPECT_STREQ(box->text, c.line) << "the face shows the chosen line";
            if (c.depth == 2)
                save_picture("list_box_sub_sub_menu_chosen");

            // Back to the top line, then found again by its data alone.
            box->set_current_selection(0, 1, -1, -1);
            EXPECT_STREQ(box->text, "Top");
            EXPECT_EQ(box->set_selection_from_data(reinterpret_cast<void*>(c.data), 1, 0), 1);
            EXPECT_EQ(box->sub_selection, c.sub);
            EXPECT_EQ(box->sub_sub_selection, c.sub_sub);
            EXPECT_STREQ(box->text, c.line);
            area(0).remove_object(box, 1, 0);
            move_to(700, 450);
            pass();
        }
    }
}
