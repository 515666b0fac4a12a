// SPRITE: frames, background saving and collisions.
#include "tarn_libs/modules/code/sprite.h"

#include "tarn_libs/platform/code/platform.h"

SPRITE::SPRITE(IMAGE* target_image, IMAGE* strip, int16_t frames)
    : sprites(nullptr), target(target_image), background(-1, -1), frame(1), frame_count(0), height(0), width(0), x(0),
      y(0)
{
    if (frames < 1)
        fatal_error("SPRITE::SPRITE() - invalid number of frames");
    take_geometry(strip, frames);
}

// A null strip zeroes the count and both sizes, so move() then rejects every frame. Otherwise the
// division drops leftover columns: a strip 100 wide with 3 frames gives frames 33 wide.
void SPRITE::take_geometry(IMAGE* strip, int16_t frames)
{
    sprites = strip;
    if (strip == nullptr)
    {
        frame_count = height = width = 0;
        return;
    }
    frame_count = frames;
    height = strip->height;
    width = static_cast<int16_t>(strip->width / frames);
}

void SPRITE::set_sprites(IMAGE* strip, int16_t frames)
{
    // The frame width divides by the count.
    if (frames < 1)
        return;
    take_geometry(strip, frames);
    x = y = 0;
    frame = 1;
}

void SPRITE::move(int16_t to_x, int16_t to_y, int16_t to_frame)
{
    if (to_frame < 1 || to_frame > frame_count)
        return;
    x = to_x;
    y = to_y;
    frame = to_frame;
    // The saved pixels belong to the old position; if kept, a later hide() would copy them to the
    // new one.
    background.reset(-1, -1);
}

void SPRITE::save_background()
{
    if (background.width < 1)
        background.reset(width, height);
    background.get(x, y, target, IMAGE_COPY_TYPE_OVERWRITE);
}

void SPRITE::draw(uint8_t save, uint8_t alpha)
{
    draw_sub(0, 0, width, height, save, alpha);
}

void SPRITE::draw_sub(int16_t sx, int16_t sy, int16_t w, int16_t h, uint8_t save, uint8_t alpha)
{
    if (target == nullptr)
        return;
    // Saving has to come before the copy, or the sprite's own pixels would end up in the
    // background. It takes no notice of sx, sy, w and h.
    if (save)
        save_background();
    // Frames count from 1: with width 32, frame 3 and sx 5 the copy starts at column 69.
    if (sprites != nullptr)
        target->copy(sprites, static_cast<int16_t>((frame - 1) * width + sx), sy, x, y, w, h, IMAGE_COPY_TYPE_BLEND,
                     alpha);
}

void SPRITE::hide()
{
    if (background.width < 1)
        return;
    // Overwritten, not blended: the saved pixels come back exactly.
    if (target != nullptr)
        target->copy(&background, 0, 0, x, y, background.width, background.height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    background.reset(-1, -1);
}

uint8_t SPRITE::check_for_collision(const SPRITE& other) const
{
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
}

uint8_t SPRITE::check_for_collision(COLOUR colour)
{
    // Only a background captured by this call is dropped at the end; one saved by an earlier
    // draw() must survive for hide().
    const bool captured = background.width < 1;
    if (captured)
    {
        if (target == nullptr)
            return 0;
        save_background();
    }
    uint8_t found = 0;
    for (int column = 0; column < background.width && !found; ++column)
        for (int row = 0; row < background.height && !found; ++row)
        {
            // Positions outside the active area count as argb 0, so they match only a colour whose
            // argb is 0.
            const uint32_t pixel = background.in_active_area(column, row) ? background.row(row)[column].argb : 0;
            found = pixel == colour.argb;
        }
    if (captured)
        background.reset(-1, -1);
    return found;
}
