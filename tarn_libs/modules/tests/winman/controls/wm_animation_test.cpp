// The animation control on the test clock: frame steps no closer than the
// delay (also across the clock's wrap), the wrap from the last frame to
// the first, fades, stops, clicks by type, centred drawing and the hint's
// hand-over to a button.
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/tests/winman/controls/wm_control_fixture.h"

namespace
{
    // Each frame is 10 by 10 pixels and the strip holds eight of them side by side, so the strip
    // image is 80 by 10.
    constexpr int FRAME = 10, FRAMES = 8;

    // The frame number goes into the red channel as k * 30. Frames 1 to 8 give 30 to 240, which
    // fits the byte and keeps the frames distinct: frame 2 is 0xFF3C0040.
    uint32_t frame_colour(int k) { return 0xFF000000u | static_cast<uint32_t>(k * 30) << 16 | 0x40u; }

    class Animation : public CONTROL_TEST
    {
    protected:
        void SetUp() override
        {
            CONTROL_TEST::SetUp();
            strip.reset(FRAME * FRAMES, FRAME);
            // Frame numbers start at 1 and the rectangle's edges are inclusive, so frame k fills
            // columns (k - 1) * 10 to k * 10 - 1. Frame 2 covers 10 to 19.
            for (int k = 1; k <= FRAMES; ++k)
                strip.fill_rect(static_cast<int16_t>((k - 1) * FRAME), 0, static_cast<int16_t>(k * FRAME - 1),
                                FRAME - 1, COLOUR(frame_colour(k)), 0);
        }
        WM_ANIMATION* add(int16_t delay, WM_SCREEN_OBJECT::HANDLE_CALLBACK callback = nullptr,
                          ANIMATION_CALLBACK_TYPE type = ANIMATION_CALLBACK_ON_PRESS)
        {
            // The control gets the address of the fixture's strip, so SetUp must have filled it
            // before a test calls this.
            auto* animation = new WM_ANIMATION(100, 100, &strip, FRAMES, delay, 1, callback, nullptr, nullptr, type, 0);
            area(0).add_object(animation, 0);
            return animation;
        }
        IMAGE strip;
    };

    std::string heard;
    // Tells a press from a release by the left button's state at the moment of the call, then adds
    // the click position. A press at 3,4 reads "p3,4 ".
    WM_MESG listen(WM_SCREEN_OBJECT* sender, void*, void*)
    {
        auto* animation = static_cast<WM_ANIMATION*>(sender);
        heard += (MOUSE::buttons & 1u) ? "p" : "r";
        heard += std::to_string(animation->click_x) + "," + std::to_string(animation->click_y) + " ";
        return 0;
    }

    TEST_F(Animation, FramesStepAfterTheDelayAndWrapToTheFirst)
    {
        WM_ANIMATION* animation = add(100);
        EXPECT_EQ(animation->width, FRAME);
        EXPECT_EQ(animation->height, FRAME);
        pass();
        ASSERT_EQ(animation->sprite.frame, 2) << "the first pass is long after time 0";
        EXPECT_EQ(pixel(105, 105), frame_colour(2));
        std::string frames;
        // The first pass left frame 2. The pass at 51 ms keeps it and the one at 102 ms steps,
        // which starts the count again. Sixteen passes make eight steps, so the run goes through 8
        // and 1 and ends on 2 again.
        for (int i = 0; i < 16; ++i)
        {
            pass_after(51);  // a step every other pass: 51 is not more than 100, 102 is
            frames += std::to_string(animation->sprite.frame);
        }
        EXPECT_EQ(frames, "2334455667788112");
        EXPECT_EQ(pixel(105, 105), frame_colour(2));
        save_picture("animation");
    }

    TEST_F(Animation, AClockWrapBetweenTwoFramesStepsOnce)
    {
        WM_ANIMATION* animation = add(100);
        // The first pass steps 50 ms before the 32-bit clock wraps. After 60 ms the low 32 bits
        // read 9, yet 60 ms have passed; 41 more make 101 and the frame steps. One further
        // millisecond must not step it again.
        host::set_test_clock(0xFFFFFFFFull - 50);
        pass();
        const int16_t frame = animation->sprite.frame;
        pass_after(60);
        EXPECT_EQ(animation->sprite.frame, frame) << "60 ms, across the wrap: not yet";
        pass_after(41);
        EXPECT_EQ(animation->sprite.frame, frame + 1);
        pass_after(1);
        EXPECT_EQ(animation->sprite.frame, frame + 1);
    }

    TEST_F(Animation, FadesMoveWithTheFramesAndStopsEndPlaying)
    {
        // With a delay of 0 a single millisecond is already more than the delay, so each
        // pass_after(1) below is one step.
        WM_ANIMATION* animation = add(0);
        animation->alpha = 0.0;
        animation->fade_in = 1;
        pass();
        // The pass above made the first step, so these fourteen bring it to fifteen and alpha to
        // 240. A sixteenth would reach 256, and alpha is held at 255.
        for (int i = 1; i < 15; ++i)
            pass_after(1);
        EXPECT_DOUBLE_EQ(animation->alpha, 15 * 16.0) << "16 per step with 8 frames";
        EXPECT_EQ(animation->fade_in, 1);
        pass_after(1);
        EXPECT_DOUBLE_EQ(animation->alpha, 255.0) << "the 16th step ends it";
        EXPECT_EQ(animation->fade_in, 0);

        animation->fade_out = 1;
        // The stop is asked for together with the fade, to show that the fade is finished first.
        animation->stop_at_last_frame = 1;
        for (int i = 0; i < 16; ++i)
            pass_after(1);
        EXPECT_DOUBLE_EQ(animation->alpha, 0.0);
        EXPECT_EQ(animation->fade_out, 0);
        EXPECT_EQ(animation->playing, 1) << "no stop while a fade runs";
        // Eight steps are one full turn of the strip, so the last frame must come up within this
        // limit. The limit also ends the loop if playing is not cleared.
        for (int i = 0; i < 8 && animation->playing; ++i)
            pass_after(1);
        EXPECT_EQ(animation->playing, 0);
        EXPECT_EQ(animation->sprite.frame, FRAMES) << "stopped on the last frame";
        EXPECT_EQ(animation->stop_at_last_frame, 0);
        pass_after(100);
        EXPECT_EQ(animation->sprite.frame, FRAMES);
    }

    TEST_F(Animation, ALargerControlDrawsTheFrameCentred)
    {
        WM_ANIMATION* animation = add(1000);
        // The 10 by 10 frame in a 40 by 30 control leaves 15 pixels on each side and 10 above and
        // below, so it starts at 115,110.
        animation->resize(40, 30, 0);
        pass();
        const int fx = 100 + (40 - FRAME) / 2, fy = 100 + (30 - FRAME) / 2;
        skin_fixture::expect_probes(*back, {{fx, fy, frame_colour(2), "the frame's first pixel"},
                                            {fx + FRAME - 1, fy + FRAME - 1, frame_colour(2), "its last"},
                                            {fx - 1, fy, 0xFF204060, "left of it"},
                                            {fx, fy + FRAME, 0xFF204060, "below it"}});
    }

    TEST_F(Animation, ClicksByType)
    {
        struct CASE
        {
            ANIMATION_CALLBACK_TYPE type;
            const char* expected;
        } cases[] = {{ANIMATION_CALLBACK_ON_PRESS, "p3,4 "},
                     {ANIMATION_CALLBACK_ON_RELEASE, "r3,4 "},
                     {ANIMATION_CALLBACK_ON_BOTH, "p3,4 r3,4 "}};
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.type));
            heard.clear();
            WM_ANIMATION* animation = add(1000, listen, c.type);
            // The control's corner is at 100,100, so this point is 3,4 inside it, the position the
            // callback should report.
            move_to(103, 104);
            pass();
            EXPECT_EQ(manager->mouse_icon, 1);
            press(103, 104);
            pass();
            EXPECT_EQ(manager->mouse_icon, 2);
            // A further pass with the button still held must not call back again: the expected
            // text has at most one "p".
            pass();
            release(103, 104);
            pass();
            EXPECT_EQ(heard, c.expected);
            EXPECT_EQ(animation->click_x, -1) << "only while the callback runs";
            area(0).remove_object(animation, 1, 0);
        }
    }

    TEST_F(Animation, TheHintHandsOverToAButton)
    {
        WM_ANIMATION* animation = add(1000);
        animation->set_hint_text("please wait");
        WM_STYLE_SET style;
        plain_style(style);
        auto* button = new WM_BUTTON(120, 100, 199, 129, style, "OK", "button hint", nullptr, nullptr, nullptr, 2, 0,
                                     1, 0);
        area(0).add_object(button, 0);
        move_to(105, 105);
        pass();
        // The hint needs more than 500 ms: it is still hidden at exactly 500 and shown at 501.
        pass_after(500);
        EXPECT_FALSE(animation->hint->is_modal_object());
        pass_after(1);
        ASSERT_TRUE(animation->hint->is_modal_object());
        move_to(150, 115);
        // The clock is not advanced for these two passes, so the button's hint can't have waited
        // for a delay of its own.
        pass();
        pass();
        EXPECT_FALSE(animation->hint->is_modal_object());
        EXPECT_TRUE(button->hints.hint->is_modal_object()) << "without a new delay";
    }
}
