// ART_CANVAS: the drawing surface of the skin's art generator. Shapes are
// signed-distance functions, so every edge is anti-aliased by its exact
// coverage, and colours are composited in premultiplied floats; the result
// becomes an IMAGE only when it is written.
#pragma once

#include "tarn_libs/platform/code/image.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skin_art
{
    // A straight (not premultiplied) colour, channels 0..1.
    struct RGBA
    {
        float r = 0, g = 0, b = 0, a = 0;
    };

    // 0xAARRGGBB, or 0xRRGGBB taken as opaque.
    RGBA rgb(uint32_t value, float alpha = 1.0f);
    RGBA mix(const RGBA& from, const RGBA& to, float t);

    // A point's colour: a solid colour or a gradient.
    using PAINT = std::function<RGBA(float x, float y)>;
    PAINT solid(RGBA colour);
    // From top at y0 to bottom at y1 (clamped outside).
    PAINT vertical(RGBA top, RGBA bottom, float y0, float y1);

    // Signed distances in pixels: negative inside.
    float rounded_rect_distance(float x, float y, float x0, float y0, float x1, float y1, float radius);
    float capsule_distance(float x, float y, float ax, float ay, float bx, float by, float radius);
    float circle_distance(float x, float y, float cx, float cy, float radius);

    class ART_CANVAS
    {
    public:
        ART_CANVAS(int w, int h);

        int width() const { return w; }
        int height() const { return h; }

        // Source-over of colour at coverage 0..1.
        void blend(int x, int y, const RGBA& colour, float coverage);
        // Every pixel whose centre lies within distance 0.5 of the shape,
        // in the box x0..x1, y0..y1 (pixels, inclusive).
        void fill(const std::function<float(float, float)>& distance, const PAINT& paint, int x0, int y0, int x1,
                  int y1);

        // The rectangle covers x0..x1 by y0..y1 in pixel edges (a 10-pixel
        // wide box from 0 is 0..10).
        void rounded_rect(float x0, float y0, float x1, float y1, float radius, const PAINT& paint);
        // A rounded rectangle with a border of width bw in border and the
        // inside in fill.
        void framed_rect(float x0, float y0, float x1, float y1, float radius, float bw, const PAINT& border,
                         const PAINT& fill);
        // A soft shadow around a rounded rectangle, fading over blur pixels.
        void shadow(float x0, float y0, float x1, float y1, float radius, float blur, RGBA colour);
        void capsule(float ax, float ay, float bx, float by, float radius, const PAINT& paint);
        void disc(float cx, float cy, float radius, const PAINT& paint);
        void ring(float cx, float cy, float radius, float thickness, const PAINT& paint);

        // The part at (x, y) of w x h as a new canvas.
        ART_CANVAS crop(int x, int y, int cw, int ch) const;
        void paste(const ART_CANVAS& part, int x, int y);

        // Into an image of the same size. PNG files pass through the image
        // loader's gamma correction (a screen gamma of 1.7 over the files'
        // 0.45455); for_png writes values that read back as drawn.
        void to_image(IMAGE& image, bool for_png) const;

    private:
        int w, h;
        std::vector<float> pixels;  // premultiplied r, g, b, a per pixel
    };

    // The value written for a channel so that the PNG loader's gamma
    // correction gives value back.
    uint8_t png_channel(float value);
}
