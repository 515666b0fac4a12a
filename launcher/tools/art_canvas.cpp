// The art generator's drawing surface: distance-field shapes composited in
// premultiplied floats.
#include "launcher/tools/art_canvas.h"

#include <algorithm>
#include <cmath>

namespace skin_art
{
    namespace
    {
        // The PNG loader raises each channel to 1 / (0.45455 x 1.7).
        constexpr double LOADER_FILE_GAMMA = 0.45455;
        constexpr double LOADER_SCREEN_GAMMA = 1.7;

        // Both limits matter further on: blend needs an alpha of at most 1 so that its keep factor
        // stays at or above 0, and to_byte needs a product that fits in a byte.
        float clamp01(float value)
        {
            return value < 0 ? 0 : (value > 1 ? 1 : value);
        }

        // Rounds to the nearest step instead of cutting off, so 0.5 becomes 127.5 and then 128.
        // Values outside 0..1 end at 0 or 255 and do not wrap.
        uint8_t to_byte(float value)
        {
            return static_cast<uint8_t>(std::lround(clamp01(value) * 255.0f));
        }
    }

    RGBA rgb(uint32_t value, float alpha)
    {
        RGBA colour;
        colour.r = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
        colour.g = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
        colour.b = static_cast<float>(value & 0xFF) / 255.0f;
        // A non-zero top byte marks the 0xAARRGGBB form, and its alpha is multiplied by the alpha
        // argument: 0x80FFFFFF gives 128 / 255, about 0.5. A top byte of zero reads as opaque, so
        // a fully transparent colour has to be asked for through the argument, as in rgb(0, 0.0f).
        colour.a = value > 0xFFFFFF ? static_cast<float>(value >> 24) / 255.0f * alpha : alpha;
        return colour;
    }

    RGBA mix(const RGBA& from, const RGBA& to, float t)
    {
        // The clamp makes a gradient hold its end colours beyond its ends instead of running on
        // past them.
        t = clamp01(t);
        return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                from.a + (to.a - from.a) * t};
    }

    PAINT solid(RGBA colour)
    {
        return [colour](float, float) { return colour; };
    }

    PAINT vertical(RGBA top, RGBA bottom, float y0, float y1)
    {
        // The ends are captured by value, so the paint may outlive the arguments. An empty or
        // reversed span gives top everywhere and avoids a division by zero.
        return [=](float, float y) { return mix(top, bottom, y1 > y0 ? (y - y0) / (y1 - y0) : 0.0f); };
    }

    float rounded_rect_distance(float x, float y, float x0, float y0, float x1, float y1, float radius)
    {
        const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
        const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
        // A radius above half the shorter side would make the straight part negative, so it is
        // capped there; a square with the full cap becomes a circle.
        radius = std::min(radius, std::min(hx, hy));
        // Folding the point into one quadrant lets one corner serve all four. For a 10 x 10 box
        // with radius 2, the centre gives qx = qy = -3 and a distance of -3 - 2 = -5, while the
        // sharp corner (10, 10) gives hypot(2, 2) - 2, about 0.83, outside the rounding.
        const float qx = std::fabs(x - cx) - (hx - radius);
        const float qy = std::fabs(y - cy) - (hy - radius);
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    }

    float capsule_distance(float x, float y, float ax, float ay, float bx, float by, float radius)
    {
        const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
        // This is the squared length, which is what the projection below divides by. If both ends
        // are the same point, t stays 0 and the capsule becomes a disc.
        const float length = dx * dx + dy * dy;
        const float t = length > 0 ? clamp01((px * dx + py * dy) / length) : 0.0f;
        return std::hypot(px - dx * t, py - dy * t) - radius;
    }

    float circle_distance(float x, float y, float cx, float cy, float radius)
    {
        return std::hypot(x - cx, y - cy) - radius;
    }

    // The canvas starts fully transparent. Both sizes must not be negative, because they are
    // converted to size_t for the buffer's length.
    ART_CANVAS::ART_CANVAS(int w_in, int h_in)
        : w(w_in), h(h_in), pixels(static_cast<size_t>(w_in) * static_cast<size_t>(h_in) * 4, 0.0f)
    {
    }

    void ART_CANVAS::blend(int x, int y, const RGBA& colour, float coverage)
    {
        // Points outside the canvas are dropped here, which lets shadow and paste walk past the
        // edges without clipping first.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        // The colour comes in straight and is multiplied by its effective alpha as it is stored.
        // White at alpha 0.5 over opaque black leaves 0.5 in each colour channel and 0.5 + 1 x 0.5
        // = 1 in alpha.
        const float a = clamp01(colour.a * coverage);
        if (a <= 0)
            return;
        float* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        const float keep = 1.0f - a;
        p[0] = colour.r * a + p[0] * keep;
        p[1] = colour.g * a + p[1] * keep;
        p[2] = colour.b * a + p[2] * keep;
        p[3] = a + p[3] * keep;
    }

    void ART_CANVAS::fill(const std::function<float(float, float)>& distance, const PAINT& paint, int x0, int y0,
                          int x1, int y1)
    {
        // The box only limits the work, it does not shape the result by itself. It must reach at
        // least half a pixel beyond the outline, or the soft edge is cut off; the shape methods
        // below pad it for that reason.
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w - 1);
        y1 = std::min(y1, h - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                // Distances are taken at pixel centres. With an edge at x = 10, pixel 9 lies at
                // -0.5 and is fully covered and pixel 10 lies at 0.5 and is left alone, so edges
                // on whole numbers stay sharp.
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // A distance of 0 at the pixel centre is half covered.
                const float coverage = clamp01(0.5f - distance(px, py));
                if (coverage > 0)
                    blend(x, y, paint(px, py), coverage);
            }
    }

    void ART_CANVAS::rounded_rect(float x0, float y0, float x1, float y1, float radius, const PAINT& paint)
    {
        fill([=](float x, float y) { return rounded_rect_distance(x, y, x0, y0, x1, y1, radius); }, paint,
             static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
             static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1);
    }

    void ART_CANVAS::framed_rect(float x0, float y0, float x1, float y1, float radius, float bw, const PAINT& border,
                                 const PAINT& inside)
    {
        // The border is a full shape and the inside is painted over it, so an inside with some
        // transparency lets the border colour through. Taking bw off the radius keeps both corner
        // arcs on the same centre.
        rounded_rect(x0, y0, x1, y1, radius, border);
        rounded_rect(x0 + bw, y0 + bw, x1 - bw, y1 - bw, std::max(radius - bw, 0.0f), inside);
    }

    void ART_CANVAS::shadow(float x0, float y0, float x1, float y1, float radius, float blur, RGBA colour)
    {
        const int margin = static_cast<int>(std::ceil(blur)) + 1;
        for (int y = static_cast<int>(y0) - margin; y <= static_cast<int>(y1) + margin; ++y)
            for (int x = static_cast<int>(x0) - margin; x <= static_cast<int>(x1) + margin; ++x)
            {
                const float d = rounded_rect_distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, x0,
                                                      y0, x1, y1, radius);
                // A smooth fall from the edge outwards, like a small blur.
                const float t = clamp01((d + blur * 0.25f) / (blur * 1.25f));
                const float fade = (1.0f - t) * (1.0f - t) * (1.0f - t);
                blend(x, y, colour, fade);
            }
    }

    void ART_CANVAS::capsule(float ax, float ay, float bx, float by, float radius, const PAINT& paint)
    {
        fill([=](float x, float y) { return capsule_distance(x, y, ax, ay, bx, by, radius); }, paint,
             static_cast<int>(std::floor(std::min(ax, bx) - radius)) - 1,
             static_cast<int>(std::floor(std::min(ay, by) - radius)) - 1,
             static_cast<int>(std::ceil(std::max(ax, bx) + radius)) + 1,
             static_cast<int>(std::ceil(std::max(ay, by) + radius)) + 1);
    }

    void ART_CANVAS::disc(float cx, float cy, float radius, const PAINT& paint)
    {
        fill([=](float x, float y) { return circle_distance(x, y, cx, cy, radius); }, paint,
             static_cast<int>(cx - radius) - 2, static_cast<int>(cy - radius) - 2, static_cast<int>(cx + radius) + 2,
             static_cast<int>(cy + radius) + 2);
    }

    void ART_CANVAS::ring(float cx, float cy, float radius, float thickness, const PAINT& paint)
    {
        // Taking the absolute distance to the circle makes a band centred on radius: radius 15 and
        // thickness 6 cover 12 to 18 from the centre.
        fill([=](float x, float y) { return std::fabs(circle_distance(x, y, cx, cy, radius)) - thickness * 0.5f; },
             paint, static_cast<int>(cx - radius - thickness) - 2, static_cast<int>(cy - radius - thickness) - 2,
             static_cast<int>(cx + radius + thickness) + 2, static_cast<int>(cy + radius + thickness) + 2);
    }

    ART_CANVAS ART_CANVAS::crop(int x, int y, int cw, int ch) const
    {
        // The new canvas is already transparent, so a part that reaches beyond the source keeps
        // clear pixels there. The floats are copied as stored, premultiplied, without any
        // blending.
        ART_CANVAS part(cw, ch);
        for (int row = 0; row < ch; ++row)
            for (int column = 0; column < cw; ++column)
            {
                const int sx = x + column, sy = y + row;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                const float* from = &pixels[(static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4];
                float* to = &part.pixels[(static_cast<size_t>(row) * static_cast<size_t>(cw) + static_cast<size_t>(column)) * 4];
                std::copy(from, from + 4, to);
            }
        return part;
    }

    void ART_CANVAS::paste(const ART_CANVAS& part, int x, int y)
    {
        for (int row = 0; row < part.h; ++row)
            for (int column = 0; column < part.w; ++column)
            {
                const float* from = &part.pixels[(static_cast<size_t>(row) * static_cast<size_t>(part.w) +
                                                  static_cast<size_t>(column)) * 4];
                if (from[3] <= 0)
                    continue;
                // blend expects a straight colour, so the stored alpha is divided out first; the
                // test above keeps that division away from zero. The part is laid over what is
                // already there and does not replace it.
                RGBA colour{from[0] / from[3], from[1] / from[3], from[2] / from[3], from[3]};
                blend(x + column, y + row, colour, 1.0f);
            }
    }

    uint8_t png_channel(float value)
    {
        // The exponent is about 0.773, the inverse of the loader's. A channel of 0.5 is written as
        // 149, and the loader's power brings that back to about 0.5.
        const double encoded = std::pow(static_cast<double>(clamp01(value)), LOADER_FILE_GAMMA * LOADER_SCREEN_GAMMA);
        return to_byte(static_cast<float>(encoded));
    }

    void ART_CANVAS::to_image(IMAGE& image, bool for_png) const
    {
        // The sizes are narrowed to int16_t, so a canvas to be written must stay within 32767
        // pixels each way.
        image.setup(static_cast<int16_t>(w), static_cast<int16_t>(h));
        for (int y = 0; y < h; ++y)
        {
            COLOUR* row = image.row(y);
            for (int x = 0; x < w; ++x)
            {
                const float* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                const float a = p[3];
                float r = 0, g = 0, b = 0;
                // The image takes straight colours, so alpha is divided out; a clear pixel becomes
                // transparent black. Alpha itself goes out uncorrected in both cases, since only
                // the colour channels pass through png_channel.
                if (a > 0)
                {
                    r = p[0] / a;
                    g = p[1] / a;
                    b = p[2] / a;
                }
                if (for_png)
                    row[x] = COLOUR::from_channels(to_byte(a), png_channel(r), png_channel(g), png_channel(b));
                else
                    row[x] = COLOUR::from_channels(to_byte(a), to_byte(r), to_byte(g), to_byte(b));
            }
        }
    }
}
