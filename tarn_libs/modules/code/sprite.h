// SPRITE: one frame of a horizontal strip of equal frames drawn onto a
// target image, with the pixels under it saved and restored, and two
// collision tests. Neither the strip nor the target is owned. Main thread
// only.
#pragma once

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/image.h"

#include <cstdint>

class SPRITE
{
public:
    IMAGE* sprites;     // frames side by side, left to right
    IMAGE* target;      // drawn onto
    IMAGE background;   // the pixels under the sprite; empty when none are saved
    int16_t frame;      // 1 .. frame_count
    int16_t frame_count;
    int16_t height;     // the strip's height
    int16_t width;      // the strip's width / frame_count
    int16_t x, y;       // the frame's top-left corner on the target

    // Fewer than 1 frame is a fatal error.
    SPRITE(IMAGE* target, IMAGE* sprites, int16_t frames);
    SPRITE(const SPRITE&) = delete;
    SPRITE& operator=(const SPRITE&) = delete;

    // A new strip: position (0, 0), frame 1; the saved background stays.
    // Fewer than 1 frame leaves the sprite as it was.
    void set_sprites(IMAGE* sprites, int16_t frames);
    // Drops any saved background (a caller that restores hides first).
    // A frame outside 1 .. frame_count changes nothing.
    void move(int16_t x, int16_t y, int16_t frame);
    // Blends the current frame (or its part from (sx, sy), w x h) at
    // (x, y), after saving the target's pixels there when asked.
    void draw(uint8_t save_background, uint8_t alpha);
    void draw_sub(int16_t sx, int16_t sy, int16_t w, int16_t h, uint8_t save_background, uint8_t alpha);
    // Puts the saved pixels back and forgets them.
    void hide();

    // The frame rectangles overlap (touching edges do not).
    uint8_t check_for_collision(const SPRITE& other) const;
    // Some pixel under the sprite (the saved one, else the target's) is
    // exactly colour.
    uint8_t check_for_collision(COLOUR colour);

private:
    void take_geometry(IMAGE* strip, int16_t frames);
    void save_background();
};
