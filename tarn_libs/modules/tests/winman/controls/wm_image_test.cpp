// The image control: the picture scaled to the control or giving it its
// size, and when its callback runs for each click mode, by mouse and by
// Return.
#include "tarn_libs/modules/code/winman/controls/wm_image.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    using Image = CONTROL_TEST;

    // The calls are appended in order, so the string records the sequence as well as the number of
    // calls. It is shared by the tests here, so a test that listens clears it before its first
    // event.
    std::string heard;  // "p" per call with the left button down, "r" up
    WM_MESG listen(WM_SCREEN_OBJECT*, void*, void*)
    {
        // The callback is told nothing about press or release, so the letter comes from the input
        // state at the moment of the call. The || binds tighter than the ?:, so a held Return
        // gives "p" just as a held left button does.
        heard += (MOUSE::buttons & 1u) || KEYBOARD::key_value[KEY_RETURN] ? "p" : "r";
        return 0;
    }

    // Four quadrants of one colour each.
    void quadrants(IMAGE& image, int side)
    {
        image.reset(static_cast<int16_t>(side), static_cast<int16_t>(side));
        // Both corners of a rectangle count as inside it. With side 128, h is 64 and e is 127, so
        // the quadrants cover 0 .. 63 and 64 .. 127 and meet without overlapping.
        const int16_t h = static_cast<int16_t>(side / 2), e = static_cast<int16_t>(side - 1);
        image.fill_rect(0, 0, h - 1, h - 1, COLOUR(0xFFFF0000), 0);
        image.fill_rect(h, 0, e, h - 1, COLOUR(0xFF00FF00), 0);
        image.fill_rect(0, h, h - 1, e, COLOUR(0xFF0000FF), 0);
        image.fill_rect(h, h, e, e, COLOUR(0xFFFFFFFF), 0);
    }

    TEST_F(Image, AControlWithoutSizeTakesThePictures)
    {
        auto* picture = new WM_IMAGE(50, 60, 0, 0, 1, nullptr, nullptr, nullptr, 2, 0);
        picture->image.reset(120, 80);
        picture->image.clear(COLOUR(0xFFFF0000), 1);
        area(0).add_object(picture, 0);
        picture->request_draw(0, 0);
        pass();
        EXPECT_EQ(picture->width, 120);
        EXPECT_EQ(picture->height, 80);
        // The far corner is at 50 + 120 - 1 = 169 and 60 + 80 - 1 = 139. Column 170 is the first
        // one outside and must still show the page.
        skin_fixture::expect_probes(*back, {{50, 60, 0xFFFF0000, "top-left"},
                                            {169, 139, 0xFFFF0000, "bottom-right"},
                                            {170, 139, 0xFF204060, "beyond"}});
    }

    TEST_F(Image, APictureIsScaledToTheControl)
    {
        // The control covers 100 .. 163 on both axes. Halving the 128-pixel picture puts the seams
        // between the quadrants near 132, and the probes at 108 and 155 stay 8 pixels inside the
        // outer edges, well clear of any blending there.
        auto* picture = new WM_IMAGE(100, 100, 64, 64, 1, nullptr, nullptr, nullptr, 2, 0);
        quadrants(picture->image, 128);
        area(0).add_object(picture, 0);
        pass();
        // The scaled picture replaces the one held by the control, so the image itself now reads
        // 64 and its 128-pixel source is gone.
        EXPECT_EQ(picture->image.width, 64);
        EXPECT_EQ(picture->image.height, 64);
        skin_fixture::expect_probes(*back, {{108, 108, 0xFFFF0000, "top-left quadrant"},
                                            {155, 108, 0xFF00FF00, "top-right"},
                                            {108, 155, 0xFF0000FF, "bottom-left"},
                                            {155, 155, 0xFFFFFFFF, "bottom-right"},
                                            {164, 130, 0xFF204060, "right of it"},
                                            {130, 164, 0xFF204060, "below it"}});
        save_picture("image_scaled");

        // An empty picture becomes a blank one of the control's size.
        picture->image.setup(-1, -1);
        picture->request_draw(0, 0);
        pass();
        EXPECT_EQ(picture->image.width, 64);
        EXPECT_EQ(picture->image.height, 64);
        EXPECT_EQ(pixel(130, 130), 0xFF204060u) << "blank: the page shows through";

        // No update runs between the resize and the checks, so the held image has to be rescaled
        // inside the call.
        picture->resize(32, 16, 0);
        EXPECT_EQ(picture->image.width, 32);
        EXPECT_EQ(picture->image.height, 16);
    }

    TEST_F(Image, ClickModes)
    {
        struct CASE
        {
            // Bit 1 asks for a call on the press and bit 2 for one on the release, so 3 gives both
            // and 0 gives none.
            uint8_t mode;
            const char* expected;
        } cases[] = {{1, "p"}, {2, "r"}, {3, "pr"}, {0, ""}};
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.mode));
            heard.clear();
            auto* picture = new WM_IMAGE(100, 100, 50, 50, 1, listen, nullptr, nullptr, c.mode, 0);
            area(0).add_object(picture, 0);
            move_to(120, 120);
            pass();
            EXPECT_EQ(manager->mouse_icon, 1) << "the pointing hand over a clickable picture";
            press(120, 120);
            pass();
            release(120, 120);
            pass();
            // Pressed on it, released off it: a release off the picture is
            // no click.
            press(120, 120);
            pass();
            move_to(300, 300);
            release(300, 300);
            pass();
            // The second press adds a "p" only when bit 1 is set, and its release off the picture
            // adds nothing. Mode 3 therefore hears "pr" and then "p", mode 1 "pp", mode 2 a single
            // "r".
            EXPECT_EQ(heard, std::string(c.expected) + (c.mode & 1 ? "p" : ""));
            area(0).remove_object(picture, 1, 0);
        }
    }

    TEST_F(Image, ReturnClicksTheCentreAndIsLeftForOthers)
    {
        heard.clear();
        auto* picture = new WM_IMAGE(100, 100, 50, 50, 1, listen, nullptr, nullptr, 3, 0);
        picture->allowed_focus = 1;
        area(0).add_object(picture, 0);
        // The pointer is parked off the picture, which covers 100 .. 149, so the calls heard can
        // come only from the key.
        move_to(400, 400);
        pass();
        picture->take_focus(0);
        key(host::KEY::RETURN);
        pass();
        EXPECT_EQ(heard, "p");
        EXPECT_EQ(KEYBOARD::key_value[KEY_RETURN], 1) << "not consumed";
        pass();
        EXPECT_EQ(heard, "p") << "a key held is one press";
        KEYBOARD keyboard;
        // No key-up event is sent. Reading the key is what ends the press, and the next update
        // then reports the release, with the key state already at 0.
        keyboard.get_code();  // whoever reads the key
        pass();
        EXPECT_EQ(heard, "pr");
    }
}

namespace
{
    // The image's one hint: up after the delay over the picture, down with
    // the control, its text gone with the control.
    TEST_F(Image, TheHintShowsAfterTheDelayAndGoesDownWithTheControl)
    {
        auto* picture = new WM_IMAGE(100, 100, 64, 64, 1, nullptr, nullptr, nullptr, 2, 0);
        picture->image.reset(64, 64);
        picture->image.clear(COLOUR(0xFFFF0000), 1);
        picture->set_hint_text("a picture");
        ASSERT_NE(picture->hint, nullptr);
        EXPECT_STREQ(picture->get_hint_text(), "a picture");
        area(0).add_object(picture, 0);
        move_to(130, 130);
        pass();
        // The limit is strict: at 500 ms the hint is still down, and one more millisecond brings
        // it up.
        pass_after(500);
        EXPECT_FALSE(picture->hint->is_modal_object());
        pass_after(1);
        ASSERT_TRUE(picture->hint->is_modal_object());
        pass();
        save_picture("image_hint");
        EXPECT_LE(picture->hint->y + picture->hint->height, 130) << "above the pointer";
        EXPECT_EQ(pixel(picture->hint->x + 1, picture->hint->y + 1), 0xFFFFFFC0u) << "the pop-up is drawn";

        picture->hide(0, 0);
        EXPECT_FALSE(picture->hint->is_modal_object());
        EXPECT_EQ(picture->hint_x, -1);
        picture->set_hint_text("");
        EXPECT_EQ(picture->hint, nullptr);
        EXPECT_EQ(picture->get_hint_text(), nullptr);
    }
}
