// The check box: the geometry of its two buttons, what toggles it (a click
// on either, Return on the box) and what does not, set_checked, and its
// skinned box.
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    using CheckBox = CONTROL_TEST;

    // File-scope state, so text from an earlier test or case is still here: a test clears it just
    // before the step it measures, and an empty string afterwards then means no callback came.
    std::string heard;  // "c<checked> " per call of the check box's callback
    WM_SCREEN_OBJECT* heard_sender = nullptr;

    // Reads checked while the callback runs, so "c1 " also shows that the new state was stored
    // before the call. data1 must be the address of heard, the first data pointer the tests hand
    // to the constructor.
    WM_MESG listen(WM_SCREEN_OBJECT* sender, void* data1, void*)
    {
        heard += "c" + std::to_string(static_cast<WM_CHECK_BOX*>(sender)->checked) + " ";
        heard_sender = sender;
        EXPECT_EQ(data1, &heard);
        return 0;
    }

    // The check box lives on the stack and never joins a page, so these numbers come from
    // construction alone, with no pass needed.
    TEST_F(CheckBox, GeometryFollowsTheFontHeight)
    {
        // A font 10 high gives a side of 10 + 4 = 14 and one 16 high gives 20, but 4 gives 10, not
        // 8: small fonts meet a least size. The label's gap grows to 5 there, making it 2 * 5 + 4
        // = 14 high.
        struct CASE
        {
            int16_t font_y;
            int16_t side;  // the box's width; its height is side - 2
            int16_t label_gap;
        } cases[] = {{10, 14, 3}, {4, 10, 5}, {16, 20, 3}};
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.font_y);
            WM_STYLE_SET style;
            plain_style(style);
            style.font_x_sz = 12;
            style.font_y_sz = c.font_y;
            WM_CHECK_BOX check(20, 30, style, "Tick", listen, &heard, nullptr, 0);
            EXPECT_EQ(check.box->x, 20);
            EXPECT_EQ(check.box->y, 32);
            EXPECT_EQ(check.box->width, c.side);
            EXPECT_EQ(check.box->height, c.side - 2);
            EXPECT_EQ(check.label->caption.top_gap, c.label_gap);
            EXPECT_EQ(check.label->caption.bottom_gap, c.label_gap);
            EXPECT_EQ(check.label->height, 2 * c.label_gap + c.font_y);
            // For the first case this is 20 + 14 + 6 = 40, the 6 being half of font_x_sz, 12.
            EXPECT_EQ(check.label->x, 20 + c.side + 6) << "after the box and half the font's width";
            EXPECT_EQ(check.label->y, 30);
            EXPECT_EQ(check.width, check.label->width + 6 + c.side);
            EXPECT_EQ(check.height, std::max(check.label->height, check.box->height));
            EXPECT_EQ(check.checked, 0);
            EXPECT_STREQ(check.box->get_title_text(), "") << "nothing shows until the first toggle";
            EXPECT_EQ(check.box->allowed_focus, 1);
            EXPECT_EQ(check.label->allowed_focus, 0);
        }
    }

    // The cases share one check box and run in order, each starting from the state the last one
    // left: unchecked, then "X", then " ". The third expects " " because a press and release on
    // different buttons must leave the state alone, so reordering the cases changes what they
    // should expect.
    TEST_F(CheckBox, ClicksOnEitherButtonToggleOnce)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* check = new WM_CHECK_BOX(100, 100, style, "Launch the game", listen, &heard, nullptr, 0);
        area(0).add_object(check, 0);
        pass();
        const int bx = check->box->x + 5, by = check->box->y + 5;
        const int lx = check->label->x + 10, ly = check->label->y + 5;
        struct CASE
        {
            const char* why;
            int press_x, press_y, release_x, release_y;
            const char* expected;
            const char* box_text;
        } cases[] = {
            {"a click on the box", bx, by, bx, by, "c1 ", "X"},
            {"a click on the text", lx, ly, lx, ly, "c0 ", " "},
            {"press on the box, release on the text", bx, by, lx, ly, "", " "},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            heard.clear();
            // A pass follows each input so the controls are monitored in that state before the
            // next one arrives. The second pass after the release gives a repeated toggle the
            // chance to show up as a second entry in heard.
            move_to(c.press_x, c.press_y);
            pass();
            press(c.press_x, c.press_y);
            pass();
            move_to(c.release_x, c.release_y);
            pass();
            release(c.release_x, c.release_y);
            pass();
            pass();
            EXPECT_EQ(heard, c.expected);
            EXPECT_STREQ(check->box->get_title_text(), c.box_text);
            // heard_sender keeps its value from an earlier case, so it is compared only when this
            // case produced a callback.
            if (!heard.empty())
            {
                EXPECT_EQ(heard_sender, check);
            }
        }
        // The pointer leaves the check box first, so the picture shows the checked state without
        // the mouse over it.
        move_to(10, 10);
        check->set_checked(1);
        pass();
        save_picture("check_box_checked");
    }

    // Unchecking gives a single space, not the empty string a new check box starts with, so the
    // two texts tell "never toggled" from "toggled back".
    TEST_F(CheckBox, SetCheckedShowsTheStateWithoutCallingBack)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* check = new WM_CHECK_BOX(100, 100, style, "Tick", listen, &heard, nullptr, 0);
        area(0).add_object(check, 0);
        pass();
        heard.clear();
        check->set_checked(1);
        pass();
        EXPECT_STREQ(check->box->get_title_text(), "X");
        EXPECT_EQ(check->box->activated, 1) << "drawn activated while checked";
        check->set_checked(0);
        pass();
        EXPECT_STREQ(check->box->get_title_text(), " ");
        EXPECT_EQ(check->box->activated, 0);
        EXPECT_EQ(heard, "");
    }

    // Gives the inner box the focus directly, then checks that one Return makes one callback. The
    // extra passes after the key would reveal a toggle that repeats while the key state lingers.
    TEST_F(CheckBox, ReturnOnTheFocusedBoxToggles)
    {
        WM_STYLE_SET style;
        plain_style(style);
        auto* check = new WM_CHECK_BOX(100, 100, style, "Tick", listen, &heard, nullptr, 0);
        area(0).add_object(check, 0);
        pass();
        // As after a click on it.
        check->box->take_focus(0);
        ASSERT_EQ(manager->get_focal_object(0), check->box);
        EXPECT_EQ(check->can_have_focus(), 0) << "no stop of its own while its box has the focus";
        heard.clear();
        key(host::KEY::RETURN);
        pass();
        pass();
        pass();
        EXPECT_EQ(heard, "c1 ");
        // With the focus gone, can_have_focus depends on the two buttons: it stays 1 while either
        // is enabled and becomes 0 once both are disabled.
        manager->set_focal_object(0, nullptr);
        EXPECT_EQ(check->can_have_focus(), 1);
        check->box->enabled = 0;
        EXPECT_EQ(check->can_have_focus(), 1) << "the label is still enabled";
        check->label->enabled = 0;
        EXPECT_EQ(check->can_have_focus(), 0);
    }

    // Tab stops once at a check box, on its box, which shows the focus;
    // the check box itself never holds it, so no stop shows nothing.
    TEST_F(CheckBox, TabStopsOnceOnTheBox)
    {
        WM_STYLE_SET style;
        plain_style(style);
        // A colour unlike the normal one, so a single pixel inside the box tells whether it is
        // drawn as focused.
        style.mouse_over_colour = COLOUR(0xFF00C000);
        auto* before = new WM_BUTTON(20, 20, 120, 50, style, "A", nullptr, listen, &heard, nullptr, 2, 0, 1, 0);
        auto* check = new WM_CHECK_BOX(20, 100, style, "Tick", listen, &heard, nullptr, 0);
        auto* after = new WM_BUTTON(20, 200, 120, 230, style, "B", nullptr, listen, &heard, nullptr, 2, 0, 1, 0);
        // Lets both plain buttons take the focus, so the check box has a stop on each side of it.
        before->allowed_focus = after->allowed_focus = 1;
        area(0).add_object(before, 0);
        area(0).add_object(check, 0);
        area(0).add_object(after, 0);
        pass();
        ASSERT_EQ(manager->get_focal_object(0), before) << "the page's first control";
        const int16_t bx = static_cast<int16_t>(check->box->x + 1), by = static_cast<int16_t>(check->box->y + 1);
        EXPECT_EQ(pixel(bx, by), 0xFF000080u);
        // Starts from before. Three Tabs go to the box, to after and round to before again; Shift
        // with Tab then wraps back to after and walks box, before, after. A second stop inside the
        // check box would shift each later step.
        const struct
        {
            bool shift;
            WM_SCREEN_OBJECT* focal;
        } steps[] = {{false, check->box}, {false, after}, {false, before}, {true, after},
                     {true, check->box}, {true, before}, {true, after}};
        for (const auto& step : steps)
        {
            // Built by hand so that the Tab event can carry the Shift modifier.
            host::EVENT e;
            e.kind = host::EVENT_KIND::KEY_DOWN;
            e.key = host::KEY::TAB;
            e.modifiers = step.shift ? host::MODIFIER_SHIFT : 0;
            send(e);
            pass();
            ASSERT_EQ(manager->get_focal_object(0), step.focal) << (step.shift ? "Shift with Tab" : "Tab");
            EXPECT_EQ(pixel(bx, by), step.focal == check->box ? 0xFF00C000u : 0xFF000080u)
                << "the box shows the focus while it has it";
        }
    }

    // Each image is one flat colour, so the pixel at the box's centre names the image drawn: red
    // for tick_up, cyan for tick_active_up, green for tick_down.
    TEST_F(CheckBox, ASkinnedBoxShowsItsActiveImagesWhileChecked)
    {
        skin_fixture::SKIN_FOLDER skin;
        skin.write("tick_up", 8, 8, 0xFFFF0000);
        skin.write("tick_down", 8, 8, 0xFF00FF00);
        skin.write("tick_active_up", 8, 8, 0xFF00FFFF);
        WM_STYLE_SET style;
        plain_style(style);
        style.set_image_path(skin.relative);
        style.set_image_base_string("tick");
        style.load_runtime_image_cache();
        // Set before the check box is built, because the constructor carries the flag over to the
        // box's caption, as checked below.
        style.flags |= WM_STYLE_SET::DONT_RESIZE_IMAGE;
        auto* check = new WM_CHECK_BOX(100, 100, style, "Tick", listen, &heard, nullptr, 0);
        area(0).add_object(check, 0);
        ASSERT_TRUE(check->box->is_graphical());
        EXPECT_FALSE(check->label->is_graphical()) << "the label has no images";
        EXPECT_EQ(check->box->caption.text_flags, WM_BUTTON::DONT_RESIZE_IMAGE);
        const int bx = check->box->x + check->box->width / 2, by = check->box->y + check->box->height / 2;
        pass();
        EXPECT_EQ(pixel(bx, by), 0xFFFF0000u);
        check->set_checked(1);
        pass();
        pass();
        EXPECT_EQ(pixel(bx, by), 0xFF00FFFFu);
        EXPECT_STREQ(check->box->get_title_text(), "") << "the text stays empty";
        save_picture("check_box_skinned");
        // The check box leaves the page before the style's images are cleared, so no control on
        // the page still relies on them.
        area(0).remove_object(check, 1, 0);
        style.clear_runtime_cache();
    }

    // Only the vertical places change: each button is centred on its own height within the new 60,
    // so a part 12 high would land at 30 + (60 - 12) / 2 = 54. The x values are saved first
    // because resize must keep them.
    TEST_F(CheckBox, ResizeCentresTheButtonsDown)
    {
        WM_STYLE_SET style;
        plain_style(style);
        WM_CHECK_BOX check(20, 30, style, "Tick", listen, &heard, nullptr, 0);
        const int16_t box_x = check.box->x, label_x = check.label->x;
        check.resize(200, 60, 1);
        EXPECT_EQ(check.width, 200);
        EXPECT_EQ(check.height, 60);
        EXPECT_EQ(check.box->x, box_x);
        EXPECT_EQ(check.box->y, 30 + (60 - check.box->height) / 2);
        EXPECT_EQ(check.label->x, label_x);
        EXPECT_EQ(check.label->y, 30 + (60 - check.label->height) / 2);
    }
}
