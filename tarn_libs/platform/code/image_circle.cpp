// IMAGE::plot_circle (outline, disc or darkened disc, traced on a 3 x 3
// supersampling grid) and IMAGE::rotate by an arbitrary angle.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The grid may not reach 10 MiB, which keeps the radius at most 539.
    constexpr int64_t CIRCLE_GRID_LIMIT = 0xA00000;

    // One grid shared by every circle, allocated on first use and grown to
    // the largest circle drawn (main thread only, like all drawing).
    std::vector<uint8_t>& circle_bitmap()
    {
        // The vector never shrinks and keeps the marks of earlier circles, so plot_circle clears
        // the cells it needs before each use.
        static std::vector<uint8_t> grid;
        return grid;
    }

    // Clamps, where the function of the same name in image_drawing.cpp only narrows: 40000 becomes
    // 32767 here and not a negative number.
    int16_t s16(int value)
    {
        return static_cast<int16_t>(std::clamp(value, -32768, 32767));
    }

    // Rounds down for negative values too: -3 gives -2, where plain division would give -1.
    int floor_half(int value)
    {
        return value >= 0 ? value / 2 : -((-value + 1) / 2);
    }
}

void IMAGE::plot_circle(int16_t x, int16_t y, int16_t radius, COLOUR colour, int16_t percentage, PLOT_CIRCLE_TYPE type,
                        int16_t width_in, uint8_t anti_aliased, uint8_t blend)
{
    if (!can_draw())
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::plot_circle() - setup not called");
    if (radius < 1)
        return;

    // Half the line width lies outside the given radius. Radius 10 with width 3 gives R = 11, and
    // an outline then covers the rings 11, 10 and 9. Filled and darkened discs grow by the same
    // half width.
    const int R = radius + floor_half(width_in);
    if (R < 1)
        return;
    const int left = x - R, top = y - R, right = x + R, bottom = y + R;
    if (right < active_x1 || left > active_x2 || bottom < active_y1 || top > active_y2)
        return;
    // These limits are inclusive and cut to the image as well as to the active area, because the
    // pixel loop below indexes row(py) without any further test.
    const int x1 = std::max({left, static_cast<int>(active_x1), 0});
    const int x2 = std::min({right, static_cast<int>(active_x2), static_cast<int>(width) - 1});
    const int y1 = std::max({top, static_cast<int>(active_y1), 0});
    const int y2 = std::min({bottom, static_cast<int>(active_y2), static_cast<int>(height) - 1});
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));

    // The circle spans 2R + 1 pixels with three cells to each. R = 539 gives 3237 cells a side,
    // 10478169 in all, just under the limit; R = 540 would pass it.
    const int64_t side = 6LL * R + 3;
    if (side * side >= CIRCLE_GRID_LIMIT)
        return;
    if (type != PLOT_CIRCLE_OUTLINE && type != PLOT_CIRCLE_FILLED && type != PLOT_CIRCLE_DARKENED)
        return;
    std::vector<uint8_t>& grid = circle_bitmap();
    const size_t cells = static_cast<size_t>(side * side);
    if (grid.size() < cells)
        grid.resize(cells);
    // A larger earlier circle may have left marks beyond these cells, but they are never read,
    // since the row stride is this circle's G and not the size of the vector.
    std::fill(grid.begin(), grid.begin() + static_cast<ptrdiff_t>(cells), 0);
    const int G = static_cast<int>(side);
    const int c = 3 * R + 1;  // the middle cell of the centre pixel
    auto set_row = [&](int row_index, int from, int to) {
        for (int col = from; col <= to; ++col)
            grid[static_cast<size_t>(row_index) * static_cast<size_t>(G) + static_cast<size_t>(col)] = 1;
    };
    auto set = [&](int col, int row_index) {
        grid[static_cast<size_t>(row_index) * static_cast<size_t>(G) + static_cast<size_t>(col)] = 1;
    };

    const int run = 3 * width_in;
    // tx and ty count half cells from the centre. They walk one eighth of the circle, from
    // straight above or below the centre to the diagonal, and the integer error e tells when ty
    // must drop by one. Mirroring gives the other seven eighths. Halved, the offsets reach at most
    // 3R, so the marks stay within cells 1 to 6R + 1 of the grid.
    int tx = 0, ty = 6 * R, e = -6 * R;
    for (int step = 0; tx <= ty; ++step)
    {
        const int hx = tx / 2, hy = ty / 2;
        if (type == PLOT_CIRCLE_OUTLINE)
        {
            // Runs of 3 x width cells from the eight points toward the centre,
            // stopping there (a ring wider than the circle is a disc).
            for (int k = 0; k < run && k <= hy; ++k)
            {
                set(c + hx, c + hy - k);
                set(c - hx, c + hy - k);
                set(c + hx, c - hy + k);
                set(c - hx, c - hy + k);
                set(c + hy - k, c + hx);
                set(c + hy - k, c - hx);
                set(c - hy + k, c + hx);
                set(c - hy + k, c - hx);
            }
        }
        else if (step % 2 == 0)
        {
            // Even steps are enough: tx equals step, so an odd step repeats hx, and ty drops by at
            // most one a step, so hy drops by at most one between even steps and no row is left
            // out.
            set_row(c + hy, c - hx, c + hx);
            set_row(c - hy, c - hx, c + hx);
            set_row(c + hx, c - hy, c + hy);
            set_row(c - hx, c - hy, c + hy);
        }
        e += tx;
        tx += 1;
        if (e >= 0)
        {
            e -= ty;
            ty -= 1;
        }
    }

    const uint32_t alpha = colour.get_alpha();
    for (int py = y1; py <= y2; ++py)
    {
        COLOUR* line = row(py);
        const int gy = 3 * (py - top);
        for (int px = x1; px <= x2; ++px)
        {
            const int gx = 3 * (px - left);
            // s counts the marked cells of this pixel, 0 to 9, and serves as its coverage in
            // ninths.
            int s = 0;
            for (int j = 0; j < 3; ++j)
            {
                const uint8_t* cell = grid.data() + static_cast<size_t>(gy + j) * static_cast<size_t>(G) + gx;
                s += cell[0] + cell[1] + cell[2];
            }
            if (s == 0)
                continue;
            COLOUR& p = line[px];
            if (type == PLOT_CIRCLE_DARKENED)
            {
                if (!anti_aliased)
                {
                    // Without anti-aliasing a pixel belongs to the circle from four marked cells
                    // of nine upward.
                    if (s > 3)
                        p.darken(percentage);
                }
                else if (s == 9)
                {
                    p.darken(percentage);
                }
                else
                {
                    const int keep = 100 - percentage;
                    // Weighs the darkened channel against the old one by coverage. With percentage
                    // 40, channel 200 and s = 3, dark is 120 and the result (120 * 3 + 200 * 6) /
                    // 9 = 173. The clamp matters when percentage is over 100 and keep turns
                    // negative.
                    auto shade = [&](uint32_t channel) {
                        const int dark = static_cast<int>(channel) * keep / 100;
                        return static_cast<uint32_t>(
                            std::clamp((dark * s + static_cast<int>(channel) * (9 - s)) / 9, 0, 255));
                    };
                    p = COLOUR::from_channels(255, shade(p.get_red()), shade(p.get_green()), shade(p.get_blue()));
                }
                continue;
            }
            if (!anti_aliased)
            {
                if (s <= 3)
                    continue;
                if (blend)
                    p.mix(colour, static_cast<uint8_t>(alpha));
                else
                    p = colour;
                continue;
            }
            COLOUR edge = colour;
            // Coverage scales the colour's own alpha: 200 with five cells marked becomes 111.
            // Without blending the pixel is replaced by the colour carrying that reduced alpha.
            edge.set_alpha(s < 9 ? alpha * static_cast<uint32_t>(s) / 9 : alpha);
            if (blend)
                p.mix(edge, static_cast<uint8_t>(edge.get_alpha()));
            else
                p = edge;
        }
    }
}

void IMAGE::rotate(IMAGE& source_in, float angle)
{
    // Turning an image into itself works from a copy of its pixels.
    IMAGE copy_of_self(-1, -1);
    IMAGE* source = &source_in;
    if (source == this)
    {
        // The copy has to be made before resize() below, which changes the size this image is read
        // with.
        copy_of_self.reset(width, height);
        copy_of_self.copy(this, 0, 0, 0, 0, width, height, IMAGE_COPY_TYPE_OVERWRITE, 255);
        source = &copy_of_self;
    }
    const float W = static_cast<float>(source->width), H = static_cast<float>(source->height);
    const float c = std::cos(angle), s = std::sin(angle);
    // The three corners other than (0, 0) after turning; that one stays in place. For W = 100, H =
    // 50, c = 0.8 and s = 0.6 they lie near x = 80, -30, 50 and y = 60, 40, 100, so the result is
    // about 110 by 100.
    const float xs[3] = {c * W, -s * H, c * W - s * H};
    const float ys[3] = {s * W, c * H, s * W + c * H};
    const float min_x = std::min({0.0f, xs[0], xs[1], xs[2]});
    const float min_y = std::min({0.0f, ys[0], ys[1], ys[2]});
    const float max_x = std::max({xs[0], xs[1], xs[2]});
    const float max_y = std::max({ys[0], ys[1], ys[2]});
    // Beyond the 16-bit sizes the result is cut, not wrapped.
    const float new_width = std::min(std::ceil(std::fabs(max_x) - min_x), static_cast<float>(MAX_WIDTH));
    const float new_height = std::min(std::ceil(std::fabs(max_y) - min_y), static_cast<float>(MAX_HEIGHT));
    resize(static_cast<int16_t>(new_width), static_cast<int16_t>(new_height), 1);
    clear(COLOUR_INVISIBLE, 0);
    if (pixels == nullptr || source->pixels == nullptr)
        return;

    for (int j = 0; j < height; ++j)
    {
        COLOUR* out = row(j);
        const float v = static_cast<float>(j) + min_y;
        for (int i = 0; i < width; ++i)
        {
            const float u = static_cast<float>(i) + min_x;
            // Turns the target position back by the same angle, so each target pixel looks up one
            // source pixel and no holes appear. Adding min_x and min_y first undoes the shift that
            // brought the turned image to (0, 0).
            const float fx = c * u + s * v, fy = c * v - s * u;
            // Truncation toward zero, as the source position is defined.
            if (!(fx > -1.0f && fx < W && fy > -1.0f && fy < H))
                continue;
            // The range test comes before these casts so that they stay defined. Positions between
            // -1 and 0 become 0 and take the first column or row.
            const int sx = static_cast<int>(fx), sy = static_cast<int>(fy);
            if (sx >= 0 && sx < source->width && sy >= 0 && sy < source->height)
                out[i] = source->row(sy)[sx];
        }
    }
}
