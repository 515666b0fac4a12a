// IMAGE vector drawing: thick and anti-aliased lines, triangles, polygons,
// rectangle outlines (plain and XOR), solid, gradient and darkened fills,
// and clearing.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
    // The anti-aliased polygon's coverage grid stays below 10 MiB; larger
    // polygons get the plain fill.
    constexpr int64_t POLYGON_GRID_LIMIT = 0xA00000;

    // Only narrows, so the value must already fit: 32767 + 1 would come out as -32768, which is
    // why the line functions limit their extra row or column themselves.
    int16_t s16(int value)
    {
        return static_cast<int16_t>(value);
    }

    // The colour's own alpha is the mixing amount; code that needs another amount, such as partial
    // coverage, calls mix() directly.
    void blend(COLOUR& pixel, COLOUR colour)
    {
        pixel.mix(colour, static_cast<uint8_t>(colour.get_alpha()));
    }

    // An amount of (part x alpha) truncated; kept within a byte so a
    // fraction outside 0..1 (a line just above row 0) cannot wrap.
    uint8_t amount_of(double part, uint32_t alpha)
    {
        // 0.25 of alpha 255 is 63.75 and gives 63. A line position of -0.5 yields the parts 1.5
        // and -0.5, which end up as 255 and 0.
        const double value = part * alpha;
        if (!(value > 0))
            return 0;
        return value >= 255 ? 255 : static_cast<uint8_t>(value);
    }

    // x where the edge from (xi, yi) to (xj, yj) crosses row y, or false
    // when it does not: each edge counts its lower end, not its upper one.
    bool crossing(double xi, double yi, double xj, double yj, double y, int& x)
    {
        // A horizontal edge has yi equal to yj and fails both halves of the test, so the division
        // below cannot be by zero. A vertex where the outline passes on downward is counted once,
        // not twice, which keeps the crossings of a closed polygon even in number.
        if (!((yi < y && y <= yj) || (yj < y && y <= yi)))
            return false;
        // For the edge from (0, 0) to (10, 5) and y = 2 this gives 0 + 2 * -10 / -5 = 4.
        x = static_cast<int>(xi + (y - yi) * (xi - xj) / (yi - yj));
        return true;
    }

    // The crossings of every edge of the polygon with row y, sorted.
    void row_crossings(const int16_t* px, const int16_t* py, int32_t n, int scale, double y, std::vector<int>& out)
    {
        out.clear();
        // j trails i by one and starts at the last vertex, so the closing edge is included and the
        // caller need not repeat the first point.
        for (int32_t i = 0, j = n - 1; i < n; j = i++)
        {
            int x;
            if (crossing(static_cast<double>(px[i]) * scale, static_cast<double>(py[i]) * scale,
                         static_cast<double>(px[j]) * scale, static_cast<double>(py[j]) * scale, y, x))
                out.push_back(x);
        }
        // Sorting lets the callers fill between crossings 0 and 1, 2 and 3 and so on, which leaves
        // the gaps of a concave or self-crossing polygon empty.
        std::sort(out.begin(), out.end());
    }
}

// Blends whole rows between two x positions given in either order, both ends included. A fully
// transparent colour is a fatal error here, so plot_line and plot_anti_aliased_line return on
// alpha 0 before they get this far, while plot_triangle passes its colour on untested.
void IMAGE::draw_horizontal_line(int16_t x1_in, int16_t x2_in, int16_t y, COLOUR colour, int16_t width_in)
{
    if (!can_draw())
        return;
    if (colour.get_alpha() == 0)
        fatal_error("IMAGE::draw_line() - invalid use of transparent");
    if (pixels == nullptr)
        fatal_error("IMAGE::draw_line() - setup not called");
    int x1 = std::min(x1_in, x2_in), x2 = std::max(x1_in, x2_in);
    x1 = std::max<int>(x1, active_x1);
    x2 = std::min<int>(x2, active_x2);
    // The rows run from y - half to y + half: width 1 gives one row, widths 2 and 3 both give
    // three.
    const int half = width_in / 2;
    const int top = y - half, bottom = y + half;
    if (x1 > x2 || top > bottom)
        return;
    // The marked area has one row more than is drawn, held at 32767 so that it cannot wrap. Its
    // columns are already cut to the active area, its rows are not.
    mark_dirty_area(s16(x1), s16(top), s16(x2), s16(std::min(bottom + 1, 32767)));
    for (int row_y = std::max<int>(top, active_y1); row_y <= std::min<int>(bottom, active_y2); ++row_y)
    {
        COLOUR* p = row(row_y);
        for (int x = x1; x <= x2; ++x)
            blend(p[x], colour);
    }
}

// Works as draw_horizontal_line does with the axes exchanged, with the same widths, fatal errors
// and inclusive ends.
void IMAGE::draw_vertical_line(int16_t x, int16_t y1_in, int16_t y2_in, COLOUR colour, int16_t width_in)
{
    if (!can_draw())
        return;
    if (colour.get_alpha() == 0)
        fatal_error("IMAGE::draw_line() - invalid use of transparent");
    if (pixels == nullptr)
        fatal_error("IMAGE::draw_line() - setup not called");
    const int y1 = std::min(y1_in, y2_in), y2 = std::max(y1_in, y2_in);
    const int half = width_in / 2;
    const int left = x - half, right = x + half;
    if (left > right)
        return;
    // The rows are marked as given, before they are cut to the active area.
    mark_dirty_area(s16(left), s16(y1), s16(std::min(right + 1, 32767)), s16(y2));
    const int top = std::max<int>(y1, active_y1), bottom = std::min<int>(y2, active_y2);
    const int first = std::max<int>(left, active_x1), last = std::min<int>(right, active_x2);
    for (int row_y = top; row_y <= bottom; ++row_y)
    {
        COLOUR* p = row(row_y);
        for (int col = first; col <= last; ++col)
            blend(p[col], colour);
    }
}

// Draws a one-pixel line of any slope, both ends included. It tests neither can_draw() nor pixels;
// plot_line does that before calling it.
void IMAGE::plot_thin_line(int x1, int y1, int x2, int y2, COLOUR colour)
{
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool steep = dy > dx;
    // Both ends are exchanged together so that the major coordinate rises, as the walk only counts
    // upward.
    if (steep ? y1 > y2 : x1 > x2)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    mark_dirty_area(s16(std::min(x1, x2)), s16(std::min(y1, y2)), s16(std::max(x1, x2)), s16(std::max(y1, y2)));
    // One walk for both slopes, a along the major axis and b the minor one.
    // The error starts at 0, so the first step of the minor axis comes only
    // after a whole major-axis length of error has built up.
    auto walk = [](int a1, int a2, int b1, int b2, int da, int db, auto put) {
        const int step = b2 >= b1 ? 1 : -1;
        int error = 0;
        int b = b1;
        for (int a = a1; a <= a2; ++a)
        {
            // A single step is enough because db is never larger than da. From (0, 0) to (4, 2)
            // the error reaches 4 before a = 2 and again before a = 4, giving b = 0, 0, 1, 1, 2,
            // which ends exactly on the end point. The test against a1 matters for a single point,
            // where da is 0 and b would otherwise move.
            if (a != a1 && error >= da)
            {
                b += step;
                error -= da;
            }
            put(a, b);
            error += db;
        }
    };
    auto plot = [&](int x, int y) {
        if (in_active_area(x, y))
            blend(row(y)[x], colour);
    };
    // In the steep case the walk hands over y first, so the lambda puts the pair back in order.
    if (steep)
        walk(y1, y2, x1, x2, dy, dx, [&](int y, int x) { plot(x, y); });
    else
        walk(x1, x2, y1, y2, dx, dy, plot);
}

// Returns true when the line was horizontal or vertical and has been drawn. A single point counts
// as vertical. When it returns false both coordinates differ, and the anti-aliased walk relies on
// that for its division.
bool IMAGE::draw_axis_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width)
{
    if (x1 == x2)
        draw_vertical_line(x2, y1, y2, colour, width);
    else if (y1 == y2)
        draw_horizontal_line(x1, x2, y1, colour, width);
    else
        return false;
    return true;
}

void IMAGE::plot_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width)
{
    if (!can_draw() || colour.get_alpha() == 0)
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::plot_line() - setup not called");
    if (draw_axis_line(x1, y1, x2, y2, colour, width))
        return;
    if (width < 2)
    {
        plot_thin_line(x1, y1, x2, y2, colour);
        return;
    }
    // Thick lines: width one-pixel lines side by side across the minor axis.
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    mark_dirty_area(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    const int half = width / 2;
    // Gives exactly width lines: -1 to 1 for width 3, -2 to 1 for width 4, the extra one on the
    // lower side.
    for (int k = -half; k < -half + width; ++k)
    {
        // Shifting along the minor axis gives every copy its own pixel in each row or column, so a
        // translucent colour is not blended twice.
        if (steep)
            plot_thin_line(x1 + k, y1, x2 + k, y2, colour);
        else
            plot_thin_line(x1, y1 + k, x2, y2 + k, colour);
    }
}

void IMAGE::plot_anti_aliased_line(int16_t x1_in, int16_t y1_in, int16_t x2_in, int16_t y2_in, COLOUR colour,
                                   int16_t width)
{
    if (!can_draw() || colour.get_alpha() == 0)
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::plot_anti_aliased_line() - setup not called");
    if (draw_axis_line(x1_in, y1_in, x2_in, y2_in, colour, width))
        return;
    const int x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
    mark_dirty_area(s16(std::min(x1, x2)), s16(std::min(y1, y2)), s16(std::max(x1, x2)), s16(std::max(y1, y2)));

    const uint32_t alpha = colour.get_alpha();
    const int half = width / 2;
    // The active area's right column and bottom row count as outside here.
    auto plot = [&](int x, int y, uint8_t amount) {
        if (x >= active_x1 && x < active_x2 && y >= active_y1 && y < active_y2)
            row(y)[x].mix(colour, amount);
    };
    // One walk for both slopes, a along the major axis and b across it,
    // from the end nearer the origin of a.
    auto walk = [&](int a1, int b1, int a2, int b2, auto put) {
        if (a1 > a2)
        {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        // a1 and a2 differ here, because draw_axis_line has already taken the lines that run along
        // an axis.
        const double slope = static_cast<double>(b2 - b1) / (a2 - a1);
        double b = b1;
        // The end with the larger major coordinate is left out, unlike in plot_thin_line, which
        // draws both ends.
        for (int a = a1; a < a2; ++a, b += slope)
        {
            const int i = static_cast<int>(b);
            const double f = b - i;
            // The fraction f is shared between the two border pixels, so the coverage across the
            // line adds up to width. For b = 5.25, width 3 and alpha 255, position 4 gets 191,
            // positions 5 and 6 get 255 and position 7 gets 63. With width 1 the solid loop is
            // empty and only the two borders remain.
            put(a, i - half, amount_of(1 - f, alpha));
            for (int k = i - half + 1; k <= i - half + width - 1; ++k)
                put(a, k, static_cast<uint8_t>(alpha));
            put(a, i - half + width, amount_of(f, alpha));
        }
    };
    // An exact diagonal takes the second branch and is walked by y.
    if (std::abs(y2 - y1) < std::abs(x2 - x1))
        walk(x1, y1, x2, y2, plot);
    else
        walk(y1, x1, y2, x2, [&](int y, int x, uint8_t amount) { plot(x, y, amount); });
}

void IMAGE::draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR colour, int16_t width,
                      uint8_t anti_alias)
{
    if (anti_alias)
        plot_anti_aliased_line(x1, y1, x2, y2, colour, width);
    else
        plot_line(x1, y1, x2, y2, colour, width);
}

// Fills the triangle row by row through draw_horizontal_line, which also does the clipping and the
// checks for drawing, pixels and a transparent colour. The points may come in any order.
void IMAGE::plot_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, COLOUR colour)
{
    struct POINT
    {
        int x, y;
    } v[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    std::stable_sort(v, v + 3, [](const POINT& a, const POINT& b) { return a.y < b.y; });
    const POINT &p = v[0], &q = v[1], &r = v[2];
    // The change of x for one row down. A flat edge gets 0 instead of a division by zero; no rows
    // are walked along it.
    auto inverse_slope = [](const POINT& a, const POINT& b) {
        return b.y == a.y ? 0.0 : static_cast<double>(b.x - a.x) / (b.y - a.y);
    };
    const double s_pq = inverse_slope(p, q), s_pr = inverse_slope(p, r), s_qr = inverse_slope(q, r);

    // The short edges (P->Q, then Q->R) stay on one side of the long edge
    // P->R; which side is decided by the slopes from P.
    double x_pq = p.x, x_pr = p.x;
    // With a flat top s_pq is 0 and tells nothing about the side, but draw_horizontal_line puts
    // its two ends in order, so the span is right either way.
    const bool pq_right = s_pq > s_pr;
    auto span = [&](int y) {
        const double left = pq_right ? x_pr : x_pq, right = pq_right ? x_pq : x_pr;
        draw_horizontal_line(s16(static_cast<int>(left)), s16(static_cast<int>(right)), s16(y), colour, 1);
    };
    int y = p.y;
    // For whole y this means y < q.y, so row q.y belongs to the second loop and row r.y is not
    // drawn. A triangle with no height draws nothing.
    for (; y <= q.y - 0.5; ++y)
    {
        span(y);
        x_pq += s_pq;
        x_pr += s_pr;
    }
    // Starts again from the exact corner, which drops the rounding gathered so far. It is
    // essential for a flat top, where the first loop did not run and x_pq still holds p.x. For (0,
    // 0), (10, 10), (0, 20), row 3 spans 0 to 3 and row 13 spans 0 to 7.
    x_pq = q.x;
    for (; y <= r.y - 0.5; ++y)
    {
        span(y);
        x_pq += s_qr;
        x_pr += s_pr;
    }
}

// Fills by the even-odd rule, either straight into rows or, for anti_alias, through a grid of 4 x
// 4 cells to a pixel whose marks are counted. The polygon closes itself from the last point to the
// first.
void IMAGE::fill_polygon(const int16_t* px, const int16_t* py, int32_t n, COLOUR colour, uint8_t anti_alias)
{
    if (n < 3 || n > 32766 || px == nullptr || py == nullptr || !can_draw())
        return;
    const int minx = *std::min_element(px, px + n), maxx = *std::max_element(px, px + n);
    const int miny = *std::min_element(py, py + n), maxy = *std::max_element(py, py + n);
    std::vector<int> xs;
    xs.reserve(static_cast<size_t>(n));

    if (anti_alias)
    {
        const int64_t columns = static_cast<int64_t>(maxx - minx) * 4, rows = static_cast<int64_t>(maxy - miny) * 4;
        // Without width or height there are no cells, so an anti-aliased polygon of that kind
        // draws nothing.
        if (columns < 1 || rows < 1)
            return;
        if (maxx < active_x1 || minx > active_x2 || maxy < active_y1 || miny > active_y2)
            return;
        // 800 x 800 pixels need 3200 x 3200 = 10240000 cells and fit; 810 x 810 do not and drop to
        // the plain fill below. So does an image without pixels, which is left to the fatal error
        // in draw_horizontal_line.
        if (pixels != nullptr && columns * rows <= POLYGON_GRID_LIMIT)
        {
            std::vector<uint8_t> grid(static_cast<size_t>(columns * rows), 0);
            for (int64_t r = 0; r < rows; ++r)
            {
                // The points are scaled by 4 and r is a row of cells, so y has to start from 4 *
                // miny. The crossings come back in the same scale and lose 4 * minx below to
                // become grid columns.
                row_crossings(px, py, n, 4, static_cast<double>(4 * miny + r), xs);
                uint8_t* line = grid.data() + r * columns;
                for (size_t k = 0; k + 1 < xs.size(); k += 2)
                {
                    const int64_t a = std::max<int64_t>(xs[k] - 4 * minx, 0);
                    const int64_t b = std::min<int64_t>(xs[k + 1] - 4 * minx, columns);
                    for (int64_t c = a; c < b; ++c)
                        line[c] = 1;
                }
            }
            mark_dirty_area(s16(minx), s16(miny), s16(maxx - 1), s16(maxy - 1));
            for (int cy = 0; cy < rows / 4; ++cy)
                for (int cx = 0; cx < columns / 4; ++cx)
                {
                    int s = 0;
                    for (int j = 0; j < 4; ++j)
                        for (int i = 0; i < 4; ++i)
                            s += grid[static_cast<size_t>((cy * 4 + j) * columns + cx * 4 + i)];
                    const int x = minx + cx, y = miny + cy;
                    // Full coverage of 16 gives 255, 8 gives 127 and 1 gives 15. The test for s >
                    // 0 is needed: 0 would give -1, which masks to 255 and would paint uncovered
                    // pixels solid. The amount comes from coverage alone, not from the colour's
                    // alpha.
                    if (s > 0 && in_active_area(x, y))
                        row(y)[x].mix(colour, static_cast<uint8_t>((s * 16 - 1) & 255));
                }
            return;
        }
    }

    // No edge counts its upper end, so row miny has no crossings and the first row filled is the
    // one below it.
    for (int y = std::max<int>(active_y1, miny); y <= std::min<int>(active_y2, maxy); ++y)
    {
        row_crossings(px, py, n, 1, y, xs);
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            draw_horizontal_line(s16(xs[k]), s16(xs[k + 1]), s16(y), colour, 1);
    }
}

// Draws the sides chosen by the RECT_SIDE_ bits of the rectangle between two opposite corners,
// given in either order. Widths below 2 all give a one-pixel outline.
void IMAGE::draw_rect(int16_t x1_in, int16_t y1_in, int16_t x2_in, int16_t y2_in, COLOUR colour, int16_t width,
                      int sides)
{
    if (!can_draw())
        return;
    if (colour.get_alpha() == 0)
        fatal_error("IMAGE::draw_rect() - invalid use of transparent");
    if (pixels == nullptr)
        fatal_error("IMAGE::draw_rect() - setup not called");
    int x1 = std::min(x1_in, x2_in), x2 = std::max(x1_in, x2_in);
    int y1 = std::min(y1_in, y2_in), y2 = std::max(y1_in, y2_in);
    if (width >= 2)
    {
        // Outermost first, each one pixel smaller: an odd width is centred
        // on the rectangle, an even width has its extra line outside it.
        const int half = width / 2;
        // Width 3 draws with grow 1, 0, -1 and width 4 with 2, 1, 0, -1. Each call passes width 1
        // and so does not recurse again.
        for (int grow = half; grow > half - width; --grow)
            draw_rect(s16(x1 - grow), s16(y1 - grow), s16(x2 + grow), s16(y2 + grow), colour, 1, sides);
        return;
    }
    if (x2 < active_x1 || x1 > active_x2 || y2 < active_y1 || y1 > active_y2)
        return;
    // A side outside the active area moves onto it and is not drawn; the
    // sides that remain then reach the clip edge (the corner pixel there
    // belonged to the dropped side).
    bool left = sides & RECT_SIDE_LEFT, right = sides & RECT_SIDE_RIGHT;
    bool top = sides & RECT_SIDE_TOP, bottom = sides & RECT_SIDE_BOTTOM;
    // The vertical sides run over the full height and own the corners, so the horizontal ones stop
    // a pixel short; otherwise a translucent colour would be blended twice there.
    int run_x1 = x1 + 1, run_x2 = x2 - 1;
    if (x1 < active_x1)
    {
        x1 = active_x1;
        left = false;
        run_x1 = x1;
    }
    if (x2 > active_x2)
    {
        x2 = active_x2;
        right = false;
        run_x2 = x2;
    }
    if (y1 < active_y1)
    {
        y1 = active_y1;
        top = false;
    }
    if (y2 > active_y2)
    {
        y2 = active_y2;
        bottom = false;
    }
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));
    if (top)
        for (int x = run_x1; x <= run_x2; ++x)
            blend(row(y1)[x], colour);
    if (bottom)
        for (int x = run_x1; x <= run_x2; ++x)
            blend(row(y2)[x], colour);
    for (int y = y1; y <= y2; ++y)
    {
        if (left)
            blend(row(y)[x1], colour);
        if (right)
            blend(row(y)[x2], colour);
    }
}

// Inverts the outline against the picture. Removing it takes a second call with the same corners
// and colour, and with the active area unchanged, since clipping decides which sides are flipped.
void IMAGE::draw_xor_rect(int16_t x1_in, int16_t y1_in, int16_t x2_in, int16_t y2_in, COLOUR colour)
{
    if (!can_draw())
        return;
    if (colour.get_alpha() == 0)
        fatal_error("IMAGE::draw_xor_rect() - invalid use of transparent");
    if (pixels == nullptr)
        fatal_error("IMAGE::draw_xor_rect() - setup not called");
    int x1 = std::min(x1_in, x2_in), x2 = std::max(x1_in, x2_in);
    int y1 = std::min(y1_in, y2_in), y2 = std::max(y1_in, y2_in);
    if (x2 < active_x1 || x1 > active_x2 || y2 < active_y1 || y1 > active_y2)
        return;
    bool left = true, right = true, top = true, bottom = true;
    if (x1 < active_x1)
        x1 = active_x1, left = false;
    if (x2 > active_x2)
        x2 = active_x2, right = false;
    if (y1 < active_y1)
        y1 = active_y1, top = false;
    if (y2 > active_y2)
        y2 = active_y2, bottom = false;
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));
    // A channel of 0x30 under 0xFF becomes 0xCF and then 0x30 again. The alpha byte is forced to
    // 255 and does not take part in the exchange.
    auto flip = [&](int x, int y) { row(y)[x].argb = (row(y)[x].argb ^ colour.argb) | 0xFF000000u; };
    // Corners are flipped twice and so keep their colour: the outline can
    // be taken away again by drawing it once more.
    for (int x = x1; x <= x2; ++x)
    {
        if (top)
            flip(x, y1);
        if (bottom)
            flip(x, y2);
    }
    for (int y = y1; y <= y2; ++y)
    {
        if (left)
            flip(x1, y);
        if (right)
            flip(x2, y);
    }
}

// Puts the corners in order and cuts them to the active area, both ends inclusive. On false there
// is no overlap, and the values may have been exchanged but are not cut, so callers must not draw
// with them.
bool IMAGE::cut_to_active_area(int& x1, int& y1, int& x2, int& y2) const
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < active_x1 || x1 > active_x2 || y2 < active_y1 || y1 > active_y2)
        return false;
    x1 = std::max<int>(x1, active_x1);
    x2 = std::min<int>(x2, active_x2);
    y1 = std::max<int>(y1, active_y1);
    y2 = std::min<int>(y2, active_y2);
    return true;
}

// Unlike the outline functions this accepts a transparent colour: without blending it is stored as
// it is, which clear() needs to wipe an image to COLOUR_INVISIBLE.
void IMAGE::fill_rect(int16_t x1_in, int16_t y1_in, int16_t x2_in, int16_t y2_in, COLOUR colour, uint8_t blend_flag)
{
    if (!can_draw())
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::fill_rect() - setup not called");
    int x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
    if (!cut_to_active_area(x1, y1, x2, y2))
        return;
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));
    // One colour throughout: a blend of a clear one leaves every pixel and
    // one at or above the solid threshold replaces it, as mix() does.
    const uint8_t amount = colour.get_alpha();
    if (blend_flag && amount == 0)
        return;
    if (blend_flag && amount >= COLOUR::alpha_solid_threshold)
        blend_flag = 0;
    for (int y = y1; y <= y2; ++y)
    {
        COLOUR* p = row(y);
        if (blend_flag)
            for (int x = x1; x <= x2; ++x)
                blend(p[x], colour);
        else
            std::fill(p + x1, p + x2 + 1, colour);
    }
}

// With whole_image zero the fill keeps to the active area and to can_draw(); otherwise both are
// set aside for the fill and put back afterwards.
void IMAGE::clear(COLOUR colour, uint8_t whole_image)
{
    if (!whole_image)
    {
        fill_rect(0, 0, s16(width - 1), s16(height - 1), colour, 0);
        return;
    }
    // These have to be saved before set_active_area() below replaces them, and restored only after
    // the fill, which reads them for its clipping.
    const int16_t saved_x1 = active_x1, saved_x2 = active_x2, saved_y1 = active_y1, saved_y2 = active_y2;
    const uint8_t saved_enabled = drawing_enabled;
    set_active_area(0, 0, s16(width - 1), s16(height - 1));
    drawing_enabled = 1;
    fill_rect(0, 0, s16(width - 1), s16(height - 1), colour, 0);
    // An unset area stays unset; clamping it would turn it into pixel (0, 0).
    if (saved_x1 == -1 || saved_x2 == -1 || saved_y1 == -1 || saved_y2 == -1)
        active_x1 = active_x2 = active_y1 = active_y2 = -1;
    else
        set_active_area(saved_x1, saved_y1, saved_x2, saved_y2);
    drawing_enabled = saved_enabled;
}

// Shared by the two fade functions, which make the can_draw() and pixels checks first. The colours
// are not exchanged with the corners: c1 belongs to the smaller coordinate, whatever the order
// given.
void IMAGE::fill_faded_rect(int x1, int y1, int x2, int y2, COLOUR c1, COLOUR c2, bool vertical)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // The colour of a column (row) counts from the rectangle's own edge,
    // also when the active area cuts that edge off.
    const int span = vertical ? y2 - y1 : x2 - x1;
    const int start = vertical ? y1 : x1;
    // span divides in channel(), so a rectangle one pixel across the fade returns here undrawn.
    // span and start are taken before the cut, which changes the corners.
    if (span == 0 || !cut_to_active_area(x1, y1, x2, y2))
        return;
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));
    // From 200 to 100 over a span of 10, k = 3 gives 200 + 3 * -100 / 10 = 170. k runs from 0 to
    // span, so both end colours are reached exactly.
    auto channel = [span](uint32_t a, uint32_t b, int k) {
        const int from = static_cast<int>(a), to = static_cast<int>(b);
        return static_cast<uint32_t>(from + k * (to - from) / span) & 0xFF;
    };
    auto colour_at = [&](int k) {
        return COLOUR::from_channels(channel(c1.get_alpha(), c2.get_alpha(), k), channel(c1.get_red(), c2.get_red(), k),
                                     channel(c1.get_green(), c2.get_green(), k), channel(c1.get_blue(), c2.get_blue(), k));
    };
    for (int y = y1; y <= y2; ++y)
    {
        COLOUR* p = row(y);
        if (vertical)
        {
            // All pixels of a row share one colour in a vertical fade, so it is worked out once a
            // row; the horizontal fade needs it for each pixel.
            const COLOUR c = colour_at(y - start);
            for (int x = x1; x <= x2; ++x)
                blend(p[x], c);
        }
        else
        {
            for (int x = x1; x <= x2; ++x)
                blend(p[x], colour_at(x - start));
        }
    }
}

void IMAGE::fill_hfaded_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR left, COLOUR right)
{
    if (!can_draw())
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::fill_hfaded_rect() - setup not called");
    fill_faded_rect(x1, y1, x2, y2, left, right, false);
}

void IMAGE::fill_vfaded_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, COLOUR top, COLOUR bottom)
{
    if (!can_draw())
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::fill_vfaded_rect() - setup not called");
    fill_faded_rect(x1, y1, x2, y2, top, bottom, true);
}

void IMAGE::darken_rect(int16_t x1_in, int16_t y1_in, int16_t x2_in, int16_t y2_in, int16_t percentage)
{
    if (!can_draw())
        return;
    if (pixels == nullptr)
        fatal_error("IMAGE::darken_rect() - setup not called");
    int x1 = x1_in, y1 = y1_in, x2 = x2_in, y2 = y2_in;
    // Zero and negative percentages leave the image alone and mark nothing as dirty.
    if (percentage <= 0 || !cut_to_active_area(x1, y1, x2, y2))
        return;
    // The cap keeps the factor from going negative, so 150 acts like 100 and gives black. At 30
    // percent keep is 70 and a channel of 200 becomes 140; alpha is carried over unchanged.
    const int keep = 100 - std::min<int>(percentage, 100);
    mark_dirty_area(s16(x1), s16(y1), s16(x2), s16(y2));
    for (int y = y1; y <= y2; ++y)
    {
        COLOUR* p = row(y);
        for (int x = x1; x <= x2; ++x)
            p[x] = COLOUR::from_channels(p[x].get_alpha(), p[x].get_red() * keep / 100, p[x].get_green() * keep / 100,
                                         p[x].get_blue() * keep / 100);
    }
}
