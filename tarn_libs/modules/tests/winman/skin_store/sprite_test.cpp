// SPRITE: frames of a strip, saved backgrounds and the collision tests.
#include "tarn_libs/modules/code/sprite.h"

#include <gtest/gtest.h>

namespace
{
    // A 120 x 10 strip whose every column has its own colour.
    struct STRIP : IMAGE
    {
        // Column x gets the opaque colour 0xFF000000 + x + 1, so a drawn pixel tells which source
        // column it came from. Cut into 4 frames, the strip gives 30 columns to each.
        STRIP() : IMAGE(120, 10)
        {
            for (int x = 0; x < 120; ++x)
                fill_rect(int16_t(x), 0, int16_t(x), 9, COLOUR(0xFF000000u | uint32_t(x + 1)), 0);
        }
    };

    struct TARGET : IMAGE
    {
        // The whole image starts in one colour, so a pixel that differs from it was drawn on.
        explicit TARGET(uint32_t colour = 0xFF404040) : IMAGE(100, 50) { clear(COLOUR(colour), 1); }
        uint32_t at(int x, int y) const { return row(y)[x].argb; }
    };
}

TEST(Sprite, DrawsTheCurrentFrame)
{
    STRIP strip;
    TARGET target;
    SPRITE sprite(&target, &strip, 4);
    EXPECT_EQ(sprite.width, 30);
    EXPECT_EQ(sprite.height, 10);
    EXPECT_EQ(sprite.frame, 1);
    // Frames count from 1, so frame 3 starts at source column (3 - 1) * 30 = 60, and the target's
    // column 10 must show 0xFF00003D.
    sprite.move(10, 20, 3);
    sprite.draw(0, 255);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(target.at(10 + i, 20), 0xFF000000u | uint32_t(60 + i + 1)) << "source column " << 60 + i;
    // The frame covers columns 10 to 39 and rows 20 to 29; these three pixels lie just outside it
    // on the left, on the right and below.
    EXPECT_EQ(target.at(9, 20), 0xFF404040u);
    EXPECT_EQ(target.at(40, 20), 0xFF404040u);
    EXPECT_EQ(target.at(10, 30), 0xFF404040u);

    // Part of the frame: from (5, 2), 4 x 3, drawn at the sprite's corner.
    TARGET part;
    sprite.draw_sub(5, 2, 4, 3, 0, 255);
    // The target is a plain pointer that can be swapped between draws; position and frame stay as
    // they were.
    sprite.target = &part;
    sprite.draw_sub(5, 2, 4, 3, 0, 255);
    // The offset counts from the frame's own left edge: 60 + 5 = 65 for the first column and 68
    // for the last of the four.
    EXPECT_EQ(part.at(10, 20), 0xFF000000u | uint32_t(65 + 1));
    EXPECT_EQ(part.at(13, 22), 0xFF000000u | uint32_t(68 + 1));
    EXPECT_EQ(part.at(14, 20), 0xFF404040u);
    EXPECT_EQ(part.at(10, 23), 0xFF404040u);
}

TEST(Sprite, AFrameOutsideTheStripChangesNothing)
{
    STRIP strip;
    TARGET target;
    SPRITE sprite(&target, &strip, 4);
    sprite.move(10, 20, 2);
    // With 4 frames the valid numbers are 1 to 4. A bad number rejects the whole move, so the
    // position must not change either.
    for (int16_t bad : {int16_t(0), int16_t(5), int16_t(-1)})
    {
        sprite.move(70, 30, bad);
        EXPECT_EQ(sprite.x, 10);
        EXPECT_EQ(sprite.y, 20);
        EXPECT_EQ(sprite.frame, 2);
    }

    // No frames: a new strip is refused rather than divided by zero.
    STRIP other;
    sprite.set_sprites(&other, 0);
    EXPECT_EQ(sprite.sprites, &strip);
    EXPECT_EQ(sprite.width, 30);
    EXPECT_EQ(sprite.x, 10);
    // An accepted strip starts the sprite afresh: 120 / 2 = 60 columns per frame, position back at
    // zero, and frame 1.
    sprite.set_sprites(&other, 2);
    EXPECT_EQ(sprite.sprites, &other);
    EXPECT_EQ(sprite.width, 60);
    EXPECT_EQ(sprite.x, 0);
    EXPECT_EQ(sprite.frame, 1);

    // A null strip has no frames and draws nothing.
    sprite.set_sprites(nullptr, 1);
    EXPECT_EQ(sprite.frame_count, 0);
    sprite.draw(0, 255);
    EXPECT_EQ(target.at(0, 0), 0xFF404040u);
}

TEST(Sprite, HideRestoresWhatTheDrawSaved)
{
    STRIP strip;
    TARGET target(0x80102030);  // translucent, so a blended restore would show
    // One marked pixel inside the rectangle the frame will cover shows whether the saved
    // background is put back exactly.
    target.fill_rect(12, 21, 12, 21, COLOUR(0x11223344), 0);
    SPRITE sprite(&target, &strip, 4);
    sprite.move(10, 20, 1);
    sprite.draw(1, 255);
    EXPECT_NE(target.at(12, 21), 0x11223344u);
    // The width of the background also tells whether pixels are saved: 30 while they are held, 0
    // once they are restored or dropped.
    EXPECT_EQ(sprite.background.width, 30);
    sprite.hide();
    EXPECT_EQ(target.at(12, 21), 0x11223344u);
    EXPECT_EQ(target.at(10, 20), 0x80102030u);
    EXPECT_EQ(sprite.background.width, 0);

    // move drops the saved pixels without restoring them.
    sprite.draw(1, 255);
    sprite.move(50, 20, 1);
    EXPECT_EQ(sprite.background.width, 0);
    // With nothing saved, hide leaves the drawn frame where it is.
    sprite.hide();
    EXPECT_NE(target.at(12, 21), 0x11223344u);
}

TEST(Sprite, RectanglesThatOnlyTouchDoNotCollide)
{
    STRIP strip;
    TARGET target;
    SPRITE a(&target, &strip, 4), b(&target, &strip, 4);  // 30 x 10 each
    // This sprite fills columns 0 to 29 and rows 0 to 9, so column 30 and row 10 are the first
    // ones free.
    a.move(0, 0, 1);
    struct CASE
    {
        int16_t x, y;
        bool collide;
        const char* why;
    };
    const CASE cases[] = {
        {30, 0, false, "touching on the right"},  {29, 0, true, "one column over"},
        {0, 10, false, "touching below"},         {0, 9, true, "one row over"},
        {-30, 0, false, "touching on the left"},  {-29, -9, true, "overlapping a corner"},
        {30, 10, false, "touching at a corner"},
    };
    for (const CASE& c : cases)
    {
        b.move(c.x, c.y, 1);
        // Both directions are tried, because the answer must not depend on which sprite is asked.
        EXPECT_EQ(a.check_for_collision(b) != 0, c.collide) << c.why;
        EXPECT_EQ(b.check_for_collision(a) != 0, c.collide) << c.why;
    }
}

TEST(Sprite, ColourCollisionReadsThePixelsUnderTheSprite)
{
    STRIP strip;
    TARGET target;
    target.fill_rect(40, 25, 40, 25, COLOUR(0xFFABCDEF), 0);
    SPRITE sprite(&target, &strip, 4);
    // The sprite covers columns 20 to 49 and so the marked pixel at 40; moved to 41 further down,
    // it starts one column past it.
    sprite.move(20, 20, 1);
    EXPECT_TRUE(sprite.check_for_collision(COLOUR(0xFFABCDEF)));
    EXPECT_EQ(sprite.background.width, 0) << "the captured pixels are dropped";
    EXPECT_FALSE(sprite.check_for_collision(COLOUR(0xFFABCDEE))) << "all 32 bits must match";
    sprite.move(41, 20, 1);
    EXPECT_FALSE(sprite.check_for_collision(COLOUR(0xFFABCDEF)));

    // With a saved background, that is what is tested, not the target.
    sprite.move(20, 20, 1);
    sprite.draw(1, 255);
    // The draw has painted over the marked pixel in the target, so the colour can only be found in
    // the saved background.
    EXPECT_TRUE(sprite.check_for_collision(COLOUR(0xFFABCDEF)));
    EXPECT_EQ(sprite.background.width, 30);
}

TEST(SpriteDeathTest, NoFramesEndsTheProgram)
{
    STRIP strip;
    TARGET target;
    // The constructor runs in a child process that must exit with code 1. The message is a regular
    // expression, hence the escaped parentheses.
    EXPECT_EXIT(SPRITE(&target, &strip, 0), ::testing::ExitedWithCode(1),
                "SPRITE::SPRITE\\(\\) - invalid number of frames");
}
