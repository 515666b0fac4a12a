// The skinned dialog: the order, looks, places and focus of its buttons,
// the keys that press them, the press lock and its release, resizing, and
// growing a text box until its text shows (and never without end).
#include "tarn_libs/modules/tests/gui/dialog_fixture.h"

namespace
{
    class DialogBase : public DIALOG_TEST
    {
    protected:
        struct SPEC
        {
            const char* text;
            char kind;
        };
        // A 400 x 200 dialog of the type with the buttons, on the window's
        // modal list.
        DIALOG_BASE* open(const std::vector<SPEC>& b, char type = 1, int16_t w = 400, int16_t h = 200)
        {
            auto t = [&](size_t i) { return b[i].text; };
            auto k = [&](size_t i) { return b[i].kind; };
            auto n = [&](size_t i) { return name(b[i].text); };
            const char* title = "Title";
            DIALOG_BASE* d = nullptr;
            switch (b.size())
            {
            case 0: d = new DIALOG_BASE(-1, -1, w, h, title, 0, type, 0); break;
            case 1:
                d = new DIALOG_BASE(-1, -1, w, h, title, 0, type, t(0), n(0), nullptr, k(0), record_press, 0);
                break;
            case 2:
                d = new DIALOG_BASE(-1, -1, w, h, title, 0, type, t(0), n(0), nullptr, k(0), t(1), n(1), nullptr,
                                    k(1), record_press, nullptr, 0);
                break;
            case 3:
                d = new DIALOG_BASE(-1, -1, w, h, title, 0, type, t(0), n(0), nullptr, k(0), t(1), n(1), nullptr,
                                    k(1), t(2), n(2), nullptr, k(2), record_press, nullptr, nullptr, 0);
                break;
            default:
                d = new DIALOG_BASE(-1, -1, w, h, title, 0, type, t(0), n(0), nullptr, k(0), t(1), n(1), nullptr,
                                    k(1), t(2), n(2), nullptr, k(2), t(3), n(3), nullptr, k(3), record_press, nullptr,
                                    nullptr, nullptr, 0);
                break;
            }
            area(0).add_modal_object(d, 0);
            pass_after(20);
            return d;
        }
        static std::string looks(const DIALOG_BASE& d)
        {
            std::string out;
            for (const DIALOG_BUTTON_INFO& slot : d.button_infos)
                if (slot.button)
                    out += (out.empty() ? "" : ",") + look_of(*slot.button);
            return out;
        }
        // The content area's left edge and width, CW.
        static int16_t content_left(DIALOG_BASE& d) { return static_cast<int16_t>(d.x + BORDER + CELL); }
        static int16_t content_width(DIALOG_BASE& d) { return static_cast<int16_t>(d.width - 2 * BORDER - 2 * CELL); }
    };

    TEST_F(DialogBase, ButtonsAreSortedNegativeFirstAndTakeTheirKindsLooks)
    {
        struct CASE
        {
            std::vector<SPEC> buttons;
            const char* order;
            const char* looks;
            const char* why;
        } cases[] = {
            {{{"Yes", 3}, {"No", 4}}, "No,Yes", "DIALOG_BUTTON_NEGATIVE_ACTION,DIALOG_BUTTON_POSITIVE_ACTION",
             "positive after negative"},
            {{{"OK", 3}, {"Cancel", 2}},
             "Cancel,OK",
             "DIALOG_BUTTON_NEGATIVE_ACTION,DIALOG_BUTTON_POSITIVE_ACTION",
             "without a kind 4, Cancel looks like the negative action and goes first"},
            {{{"OK", 3}, {"Cancel", 2}, {"No", 4}},
             "No,Cancel,OK",
             "DIALOG_BUTTON_NEGATIVE_ACTION,DIALOG_BUTTON_CANCEL,DIALOG_BUTTON_POSITIVE_ACTION",
             "with a kind 4, Cancel has its own look and stays where the sort leaves it"},
            {{{"OK", 3}, {"Close", 1}, {"No", 4}},
             "No,Close,OK",
             "DIALOG_BUTTON_NEGATIVE_ACTION,DIALOG_BUTTON_ACKNOWLEDGE,DIALOG_BUTTON_POSITIVE_ACTION",
             "only the positive and negative exchange"},
            {{{"Help", 6}, {"Close", 1}}, "Help,Close", "DIALOG_BUTTON_HELP,DIALOG_BUTTON_ACKNOWLEDGE", "no change"},
            {{{"A", 0}, {"B", 5}, {"C", 7}, {"D", 8}},
             "A,B,C,D",
             "DIALOG_BUTTON_NORMAL,DIALOG_BUTTON_NORMAL,DIALOG_BUTTON_NORMAL,DIALOG_BUTTON_NORMAL",
             "next and back look normal outside the one-button two-word form"},
        };
        for (const CASE& c : cases)
        {
            DIALOG_BASE* d = open(c.buttons);
            EXPECT_EQ(row_order(*d), c.order) << c.why;
            EXPECT_EQ(looks(*d), c.looks) << c.why;
            area(0).remove_modal_object(d, 1, 0);
            pass_after(20);
        }
    }

    TEST_F(DialogBase, OnlyTheOneButtonTwoWordFormGivesNextAndBackTheirLooks)
    {
        struct CASE
        {
            bool four_words;
            char kind;
            const char* look;
        } cases[] = {
            {false, 7, "DIALOG_BUTTON_NEXT"},
            {false, 8, "DIALOG_BUTTON_BACK"},
            {true, 7, "DIALOG_BUTTON_NORMAL"},
            {true, 8, "DIALOG_BUTTON_NORMAL"},
        };
        int a = 0, b = 0;
        for (const CASE& c : cases)
        {
            DIALOG_BASE* d = c.four_words ? new DIALOG_BASE(-1, -1, 400, 200, "Title", 0, 1, "Go", name("Go"), nullptr,
                                                            &a, &b, c.kind, record_press, 0)
                                          : new DIALOG_BASE(-1, -1, 400, 200, "Title", 0, 1, "Go", name("Go"), nullptr,
                                                            c.kind, record_press, 0);
            area(0).add_modal_object(d, 0);
            pass_after(20);
            WM_BUTTON& go = *d->button_infos[0].button;
            EXPECT_EQ(look_of(go), c.look) << int(c.kind) << (c.four_words ? " four words" : " two words");
            EXPECT_EQ(go.alt_data1, c.four_words ? &a : nullptr) << "the right-click words";
            EXPECT_EQ(go.alt_data2, c.four_words ? &b : nullptr);
            area(0).remove_modal_object(d, 1, 0);
        }
    }

    TEST_F(DialogBase, ButtonsArePlacedByTheirCount)
    {
        {
            DIALOG_BASE* d = open({{"OK", 1}});
            WM_BUTTON& ok = *d->button_infos[0].button;
            EXPECT_EQ(ok.x - content_left(*d), (content_width(*d) - ok.width) / 2) << "a lone button is centred";
            EXPECT_EQ(ok.y + ok.height, d->y + d->height - BORDER - CELL) << "on the content area's bottom";
            d->resize(460, 230, 0);
            EXPECT_EQ(ok.x - content_left(*d), (content_width(*d) - ok.width) / 2) << "and stays centred";
            EXPECT_EQ(ok.y + ok.height, d->y + d->height - BORDER - CELL);
            area(0).remove_modal_object(d, 1, 0);
        }
        {
            DIALOG_BASE* d = open({{"Yes", 3}, {"No", 4}});
            WM_BUTTON& no = *d->button_infos[0].button;
            WM_BUTTON& yes = *d->button_infos[1].button;
            EXPECT_EQ(yes.x + yes.width, content_left(*d) + content_width(*d) - SPACING_X);
            EXPECT_EQ(no.x + no.width, yes.x - SPACING_X) << "the first just left of the second";
            area(0).remove_modal_object(d, 1, 0);
        }
        {
            DIALOG_BASE* d = open({{"Help", 6}, {"Close", 1}});
            EXPECT_EQ(d->button_infos[0].button->x, content_left(*d) + SPACING_X) << "help at the left edge";
            area(0).remove_modal_object(d, 1, 0);
        }
        {
            DIALOG_BASE* d = open({{"A", 0}, {"B", 0}, {"C", 0}});
            WM_BUTTON* b[3] = {d->button_infos[0].button, d->button_infos[1].button, d->button_infos[2].button};
            EXPECT_EQ(b[0]->x, content_left(*d) + SPACING_X);
            EXPECT_EQ(b[2]->x + b[2]->width, content_left(*d) + content_width(*d) - SPACING_X);
            EXPECT_EQ(b[1]->x + b[1]->width, b[2]->x - SPACING_X);
            const int16_t first = b[0]->x, last = b[2]->x;
            d->resize(static_cast<int16_t>(d->width + 40), d->height, 0);
            EXPECT_EQ(b[0]->x, first) << "the first stays at the left";
            EXPECT_EQ(b[2]->x, last + 40) << "the others follow the right edge";
        }
    }

    TEST_F(DialogBase, KeysAndFocusFollowTheKinds)
    {
        struct CASE
        {
            std::vector<SPEC> buttons;
            const char* focus;
            const char* escape;  // "" presses nothing
            const char* f1;
        } cases[] = {
            {{{"Yes", 3}, {"No", 4}}, "Yes", "", ""},
            {{{"OK", 3}, {"Cancel", 2}}, "OK", "Cancel", ""},
            {{{"Help", 6}, {"Close", 1}}, "Close", "Close", "Help"},
            {{{"Close", 1}, {"Cancel", 2}, {"Other", 0}}, "Other", "Cancel", ""},
        };
        for (const CASE& c : cases)
        {
            DIALOG_BASE* d = open(c.buttons);
            WM_SCREEN_OBJECT* focal = manager->get_focal_object(0);
            ASSERT_NE(focal, nullptr) << c.focus;
            EXPECT_STREQ(static_cast<WM_BUTTON*>(focal)->text, c.focus);
            presses.clear();
            press_key(host::KEY::ESCAPE);
            EXPECT_NE(KEYBOARD::code, KEY_ESCAPE) << "Escape is consumed even when it presses nothing";
            EXPECT_EQ(presses.empty() ? "" : presses.front(), std::string(c.escape)) << c.focus;
            d->reset_actioned();
            presses.clear();
            press_key(host::KEY::F1);
            EXPECT_EQ(presses.empty() ? "" : presses.front(), std::string(c.f1)) << c.focus;
            area(0).remove_modal_object(d, 1, 0);
            pass_after(20);
        }
    }

    TEST_F(DialogBase, APressLocksUntilResetAndTheEarlierFlagsComeBack)
    {
        DIALOG_BASE* d = open({{"Yes", 3}, {"No", 4}, {"Maybe", 5}, {"Info", 1}});
        d->set_button_enabled(5, 0);
        pass_after(20);
        click(*d->get_button(3));
        ASSERT_EQ(presses, std::vector<std::string>{"Yes"});
        EXPECT_EQ(d->actioned, 1);
        for (char kind : {3, 4, 5})
            EXPECT_EQ(d->get_button_enabled(kind), 0) << int(kind);
        EXPECT_EQ(d->get_button_enabled(1), 1) << "kind 1 is not disabled, only locked";

        click(*d->get_button(1));
        EXPECT_EQ(presses.size(), 1u) << "a locked dialog ignores presses";
        EXPECT_EQ(d->call_button_callback(1), 0);
        EXPECT_EQ(presses.size(), 1u);

        d->reset_actioned();
        EXPECT_EQ(d->actioned, 0);
        EXPECT_EQ(d->get_button_enabled(3), 1);
        EXPECT_EQ(d->get_button_enabled(4), 1);
        EXPECT_EQ(d->get_button_enabled(5), 0) << "disabled before the press, disabled after";
        EXPECT_EQ(d->get_button_enabled(1), 1);
    }

    TEST_F(DialogBase, AnotherDialogsMonitoringReleasesTheLock)
    {
        DIALOG_BASE* first = open({{"Yes", 3}, {"No", 4}});
        click(*first->get_button(4));
        ASSERT_EQ(first->actioned, 1);
        DIALOG_BASE* second = open({{"OK", 1}});
        pass_after(20);
        pass_after(20);
        ASSERT_EQ(DIALOG_BASE::active_dialog, second);
        EXPECT_EQ(first->actioned, 0);
        EXPECT_EQ(first->get_button_enabled(3), 1);
        EXPECT_EQ(first->get_button_enabled(4), 1);
    }

    TEST_F(DialogBase, KindZeroNeverLocksAndForeignSendersAreIgnored)
    {
        DIALOG_BASE* d = open({{"Again", 0}, {"Stop", -1}});
        for (int i = 0; i < 3; ++i)
            click(*d->get_button(0));
        click(*d->get_button(-1));
        EXPECT_EQ(presses.size(), 4u);
        EXPECT_EQ(d->actioned, 0);
        WM_BUTTON stranger(0, 0, 10, 10, *GUI_SKIN::get_style_set("BLANK", nullptr, nullptr), "x", nullptr, nullptr,
                           nullptr, nullptr, 2, 0, 1, 0);
        EXPECT_EQ(DIALOG_BASE::handle_callback(&stranger, d, nullptr), 0);
        EXPECT_EQ(presses.size(), 4u);
    }

    TEST_F(DialogBase, TextAndEnabledByKind)
    {
        DIALOG_BASE* d = open({{"A", 0}, {"B", 0}, {"C", 3}});
        EXPECT_EQ(d->get_number_of_buttons(0), 2);
        EXPECT_EQ(d->get_number_of_buttons(4), 0);
        EXPECT_EQ(d->get_button(4), nullptr);
        EXPECT_EQ(d->get_button_enabled(4), 0) << "no such button";
        const int16_t w = d->get_button(0)->width;
        d->set_button_text(0, nullptr);
        EXPECT_STREQ(d->button_infos[0].button->text, "");
        EXPECT_STREQ(d->button_infos[1].button->text, "");
        EXPECT_EQ(d->get_button(0)->width, w) << "not narrowed";
        d->set_button_enabled(-1, 0);
        EXPECT_EQ(d->get_button_enabled(-1), 0);
        EXPECT_EQ(d->call_button_callback(3), 0) << "a disabled button is not pressed";
        EXPECT_TRUE(presses.empty());
    }

    TEST_F(DialogBase, TheBackgroundFollowsTheType)
    {
        const struct
        {
            char type;
            uint32_t fill;
        } cases[] = {{1, FILL}, {2, FILL_CONFIRM}, {3, FILL_WARNING}, {4, FILL_ERROR}, {0, FILL_ERROR}};
        for (const auto& c : cases)
        {
            DIALOG_BASE* d = open({}, c.type);
            EXPECT_EQ(d->style_set.bg_colour.argb, c.fill) << int(c.type);
            EXPECT_EQ(d->object_area->height, d->height - d->get_title_height() - BORDER - CELL)
                << "without buttons the contents take the whole area";
            area(0).remove_modal_object(d, 1, 0);
        }
    }

    TEST_F(DialogBase, ObjectsGoIntoTheContentsAboveTheButtons)
    {
        DIALOG_BASE* d = open({{"OK", 1}});
        WM_BUTTON& ok = *d->get_button(1);
        EXPECT_EQ(d->object_area->y + d->object_area->height + SPACING_Y, ok.y);
        auto* probe = new WM_SCRIPT(5, 5, 40, 20, *GUI_SKIN::get_style_set("BLANK", nullptr, nullptr), "x", 0);
        d->add_object(probe, 1);
        EXPECT_EQ(probe->parent, d->object_area);
        EXPECT_EQ(probe->x, d->object_area->x + 5);
        const int16_t left = d->object_area->x, top = d->object_area->y;
        EXPECT_TRUE(d->is_obscuring(left, top, left + 10, top + 10));
        EXPECT_FALSE(d->is_obscuring(static_cast<int16_t>(left - 1), top, left + 10, top + 10));
        EXPECT_FALSE(d->is_obscuring(left, static_cast<int16_t>(top - 1), left + 10, top + 10));
    }

    // The owner's objects leave the area above the buttons as they came;
    // the buttons, beside that area in the dialog's contents, stay.
    TEST_F(DialogBase, ObjectsAreRemovedFromTheContentsAboveTheButtons)
    {
        DIALOG_BASE* d = open({{"OK", 1}});
        ASSERT_NE(d->object_area, nullptr);
        EXPECT_EQ(d->object_area->parent, d->contents);
        EXPECT_EQ(d->get_button(1)->parent, d->contents);
        auto* probe = new WM_SCRIPT(5, 5, 40, 20, *GUI_SKIN::get_style_set("BLANK", nullptr, nullptr), "x", 0);
        d->add_object(probe, 1);
        ASSERT_EQ(probe->parent, d->object_area);
        const int32_t with_probe = d->object_area->children.count;
        d->remove_object(probe, 1, 0);
        EXPECT_EQ(d->object_area->children.count, with_probe - 1);
        ASSERT_NE(d->get_button(1), nullptr);
        EXPECT_EQ(d->get_button(1)->parent, d->contents);
    }

    TEST_F(DialogBase, DestroyedDialogIsNoLongerActive)
    {
        DIALOG_BASE* d = open({{"OK", 1}});
        pass_after(20);
        ASSERT_EQ(DIALOG_BASE::active_dialog, d);
        ASSERT_EQ(manager->get_active_dialog(0), d);
        area(0).remove_modal_object(d, 1, 0);
        EXPECT_EQ(DIALOG_BASE::active_dialog, nullptr);
        EXPECT_EQ(manager->get_active_dialog(0), nullptr);
    }

    // ---- growing a text box

    class ExpandTextBox : public DialogBase
    {
    protected:
        TEXT_BOX* box_in(DIALOG_BASE& d, const char* text)
        {
            auto* box = new TEXT_BOX(0, 0, 199, 59, text, -1, nullptr,
                                     TEXT_BOX::FLAG_MULTI_LINE | TEXT_BOX::FLAG_NO_AUTO_SIZE, "DIALOG_MESSAGE",
                                     nullptr, nullptr, nullptr, 0);
            d.add_object(box, 1);
            return box;
        }
        static bool fits(const TEXT_BOX& box) { return box.get_valid() && !box.get_scrolling(); }
    };

    TEST_F(ExpandTextBox, AFittingTextChangesNothing)
    {
        DIALOG_BASE* d = open({{"OK", 1}}, 1, 300, 160);
        TEXT_BOX* box = box_in(*d, "Short.");
        const int16_t x = d->x, y = d->y;
        int16_t dx = 7, dy = 7;
        d->expand_text_box(*box, dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        EXPECT_EQ(box->width, 200);
        EXPECT_EQ(d->width, 300);
        EXPECT_EQ(d->x, x);
        EXPECT_EQ(d->y, y);
    }

    TEST_F(ExpandTextBox, ALongTextGrowsTheBoxAndTheDialogAlikeAndRecentres)
    {
        DIALOG_BASE* d = open({{"OK", 1}}, 1, 300, 160);
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "word" + std::to_string(i) + " ";
        TEXT_BOX* box = box_in(*d, text.c_str());
        ASSERT_FALSE(fits(*box));
        int16_t dx = 0, dy = 0;
        d->expand_text_box(*box, dx, dy);
        EXPECT_TRUE(fits(*box));
        EXPECT_GT(dx, 0);
        EXPECT_EQ(dx, 2 * dy) << "in steps of the skin's amounts, 4 by 2";
        EXPECT_EQ(box->width, 200 + dx);
        EXPECT_EQ(box->height, 60 + dy);
        EXPECT_EQ(d->width, 300 + dx);
        EXPECT_EQ(d->height, 160 + dy);
        EXPECT_EQ(d->x, (800 - d->width) / 2);
        EXPECT_EQ(d->y, (500 - d->height) / 2);
        WM_BUTTON& ok = *d->get_button(1);
        EXPECT_EQ(ok.y + ok.height, d->y + d->height - BORDER - CELL) << "the button follows the bottom";
    }

    TEST_F(ExpandTextBox, GrowthEndsWithoutAmountsOrWhenTheTextNeverFits)
    {
        std::string tall;
        for (int i = 0; i < 80; ++i)
            tall += "line\n";
        struct CASE
        {
            int16_t x_amount, y_amount;
            const char* why;
        } cases[] = {
            {0, 0, "no amounts: nothing grows"},
            {-3, -1, "negative amounts: nothing grows"},
            {5, 0, "only wider: the lines never fit, so the dialog stops at the window's width"},
        };
        for (const CASE& c : cases)
        {
            set_constant("DIALOG_AUTO_RESIZE_X_AMOUNT", c.x_amount);
            set_constant("DIALOG_AUTO_RESIZE_Y_AMOUNT", c.y_amount);
            DIALOG_BASE* d = open({{"OK", 1}}, 1, 300, 160);
            TEXT_BOX* box = box_in(*d, tall.c_str());
            int16_t dx = -1, dy = -1;
            d->expand_text_box(*box, dx, dy);
            EXPECT_EQ(dy, 0) << c.why;
            EXPECT_LE(d->width, 800) << c.why;
            EXPECT_EQ(d->width, 300 + dx) << c.why;
            if (c.x_amount <= 0)
                EXPECT_EQ(dx, 0) << c.why;
            else
                EXPECT_GT(d->width, 800 - c.x_amount) << c.why;
            area(0).remove_modal_object(d, 1, 0);
        }
    }
}
