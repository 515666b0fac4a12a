// IMAGE life cycle, active and dirty areas, copying between images and
// equality.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
    // Blends one row by the source alpha, scaled by the overall alpha. A
    // blended pixel takes, by its amount, the untouched destination, the
    // plain source (at or above the solid threshold) or the mix. Written
    // without branches on the pixel so the compiler can vectorise it. The
    // rows must not overlap.
    void blend_row_scaled(COLOUR* __restrict d, const COLOUR* __restrict s, int count, uint32_t alpha)
    {
        const uint32_t threshold = COLOUR::alpha_solid_threshold;
        for (int x = 0; x < count; ++x)
        {
            const uint32_t dv = d[x].argb, sv = s[x].argb;
            const uint32_t amount = (sv >> 24) * alpha / 255;
            const uint32_t blended = COLOUR::blend(dv, sv, amount);
            const uint32_t solid = amount >= threshold ? sv : blended;
            d[x].argb = amount == 0 ? dv : solid;
        }
    }

    // The same at full overall alpha, where the source's own alpha decides.
    // Skins and backgrounds are mostly runs of solid or fully transparent
    // pixels: a solid run is copied whole and a transparent one skipped,
    // so only the edges between them are blended. Same pixels as above.
    void blend_row(COLOUR* __restrict d, const COLOUR* __restrict s, int count)
    {
        const uint32_t threshold = COLOUR::alpha_solid_threshold;
        const auto solid = [threshold](uint32_t amount) { return amount != 0 && amount >= threshold; };
        // Four pixels at once: all opaque (alpha 255 is solid at any
        // threshold) or all clear.
        const auto opaque4 = [s](int i) {
            return (s[i].argb & s[i + 1].argb & s[i + 2].argb & s[i + 3].argb) >= 0xFF000000u;
        };
        const auto clear4 = [s](int i) {
            return (s[i].argb | s[i + 1].argb | s[i + 2].argb | s[i + 3].argb) < 0x01000000u;
        };
        int x = 0;
        while (x < count)
        {
            const uint32_t amount = s[x].argb >> 24;
            if (amount == 0)
            {
                ++x;
                while (x + 4 <= count && clear4(x))
                    x += 4;
                continue;
            }
            if (solid(amount))
            {
                int end = x + 1;
                while (end + 4 <= count && opaque4(end))
                    end += 4;
                while (end < count && solid(s[end].argb >> 24))
                    ++end;
                std::memcpy(d + x, s + x, static_cast<size_t>(end - x) * sizeof(COLOUR));
                x = end;
                continue;
            }
            d[x].argb = COLOUR::blend(d[x].argb, s[x].argb, amount);
            ++x;
        }
    }

    int16_t clamp_to(int value, int size)
    {
        return static_cast<int16_t>(std::clamp(value, 0, size - 1));
    }
}

IMAGE::IMAGE(int16_t w, int16_t h)
{
    setup(w, h);
}

IMAGE::~IMAGE()
{
    cache_entry = nullptr;
    release_pixels();
}

void IMAGE::free_pixel_array(COLOUR* array)
{
    std::free(array);
}

void IMAGE::release_pixels()
{
    // An external buffer belongs to its owner, who detaches it before the
    // image is destroyed; never free it here even when that was forgotten.
    if (pixels != nullptr && !external_buffer)
        free_pixel_array(pixels);
    pixels = nullptr;
}

COLOUR* IMAGE::detach_pixels()
{
    COLOUR* old = pixels;
    pixels = nullptr;
    return old;
}

void IMAGE::setup(int16_t w, int16_t h)
{
    // Setting up again must not leak the array the image already owns.
    release_pixels();
    keep_aspect = 0;
    external_buffer = 0;
    cache_entry = nullptr;
    max_width = 0;
    max_height = 0;
    width = 0;
    height = 0;
    set_not_dirty();
    supersample = 1;
    reset(w, h);
}

void IMAGE::reset(int16_t w, int16_t h)
{
    if (external_buffer)
        return;
    max_width = 0;
    max_height = 0;
    if (w > MAX_WIDTH)
        w = MAX_WIDTH;

    if (w == width && h == height && pixels != nullptr)
    {
        mark_dirty_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        set_active_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        return;
    }

    release_pixels();
    if (w > 0 && h > 0)
    {
        height = h;
        width = w;
        stride = static_cast<int16_t>(w + (w & 1));
        // Sizes in size_t: stride * height can exceed 2^31 pixels' bytes.
        const size_t count = static_cast<size_t>(stride) * static_cast<size_t>(height);
        pixels = static_cast<COLOUR*>(std::calloc(count, sizeof(COLOUR)));
        if (pixels == nullptr)
        {
            width = height = stride = 0;
            fatal_error("IMAGE::reset() - unable to allocate image buffer");
        }
        mark_dirty_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    }
    else
    {
        width = height = stride = 0;
        set_not_dirty();
    }
    set_active_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
    drawing_enabled = 1;
}

void IMAGE::set_active_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    if (width < 1 || height < 1)
    {
        active_x1 = active_x2 = active_y1 = active_y2 = -1;
        return;
    }
    active_x1 = clamp_to(std::min(x1, x2), width);
    active_x2 = clamp_to(std::max(x1, x2), width);
    active_y1 = clamp_to(std::min(y1, y2), height);
    active_y2 = clamp_to(std::max(y1, y2), height);
}

void IMAGE::add_rect_to_active_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    if (active_x1 == -1 || active_x2 == -1 || active_y1 == -1 || active_y2 == -1 || width < 1 || height < 1)
    {
        active_x1 = active_x2 = active_y1 = active_y2 = -1;
        return;
    }
    const int16_t left = clamp_to(std::min(x1, x2), width);
    const int16_t right = clamp_to(std::max(x1, x2), width);
    const int16_t top = clamp_to(std::min(y1, y2), height);
    const int16_t bottom = clamp_to(std::max(y1, y2), height);
    if (right >= active_x1 && left <= active_x2 && bottom >= active_y1 && top <= active_y2)
    {
        active_x1 = std::max(active_x1, left);
        active_x2 = std::min(active_x2, right);
        active_y1 = std::max(active_y1, top);
        active_y2 = std::min(active_y2, bottom);
    }
    else
    {
        active_x1 = active_x2 = active_y1 = active_y2 = -1;
    }
}

void IMAGE::mark_dirty_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    if (width < 1 || height < 1)
        return;
    int16_t cx1 = clamp_to(x1, width), cx2 = clamp_to(x2, width);
    int16_t cy1 = clamp_to(y1, height), cy2 = clamp_to(y2, height);
    if (cx1 > cx2)
        std::swap(cx1, cx2);
    if (cy1 > cy2)
        std::swap(cy1, cy2);
    dirty_x1 = dirty_x1 == -1 ? cx1 : std::min(dirty_x1, cx1);
    dirty_y1 = dirty_y1 == -1 ? cy1 : std::min(dirty_y1, cy1);
    dirty_x2 = dirty_x2 == -1 ? cx2 : std::max(dirty_x2, cx2);
    dirty_y2 = dirty_y2 == -1 ? cy2 : std::max(dirty_y2, cy2);
}

void IMAGE::copy(const IMAGE* source, int16_t sx_in, int16_t sy_in, int16_t dx_in, int16_t dy_in, int16_t w_in,
                 int16_t h_in, IMAGE_COPY_TYPE type, uint8_t alpha)
{
    if (!drawing_enabled || active_x1 == -1 || active_x2 == -1 || active_y1 == -1 || active_y2 == -1 ||
        source == nullptr || pixels == nullptr || source->pixels == nullptr || w_in < 1 || h_in < 1)
        return;

    // Clipping in int: the shifted coordinates can leave the 16-bit range.
    int sx = sx_in, sy = sy_in, dx = dx_in, dy = dy_in, w = w_in, h = h_in;
    if (dx < active_x1)
    {
        w -= active_x1 - dx;
        sx += active_x1 - dx;
        dx = active_x1;
    }
    if (dy < active_y1)
    {
        h -= active_y1 - dy;
        sy += active_y1 - dy;
        dy = active_y1;
    }
    if (sx < 0)
    {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0)
    {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    if (dx >= width || sx >= source->width || dy >= height || sy >= source->height)
        return;
    w = std::min({w, source->width - sx, active_x2 - dx + 1});
    h = std::min({h, source->height - sy, active_y2 - dy + 1});
    if (w < 1 || h < 1)
        return;

    mark_dirty_area(static_cast<int16_t>(dx), static_cast<int16_t>(dy), static_cast<int16_t>(dx + w - 1),
                    static_cast<int16_t>(dy + h - 1));

    // One row loop per copy type, so the inner loops do not branch on it.
    switch (type)
    {
    case IMAGE_COPY_TYPE_OVERWRITE:
        for (int y = 0; y < h; ++y)
            std::memmove(row(dy + y) + dx, source->row(sy + y) + sx, static_cast<size_t>(w) * sizeof(COLOUR));
        break;
    case IMAGE_COPY_TYPE_ALPHA_MASK:
        for (int y = 0; y < h; ++y)
        {
            const COLOUR* s = source->row(sy + y) + sx;
            COLOUR* d = row(dy + y) + dx;
            for (int x = 0; x < w; ++x)
                d[x].set_alpha(s[x].get_alpha() != 0 ? 255 : 0);
        }
        break;
    case IMAGE_COPY_TYPE_ALPHA_MULTIPLY:
        for (int y = 0; y < h; ++y)
        {
            const COLOUR* s = source->row(sy + y) + sx;
            COLOUR* d = row(dy + y) + dx;
            for (int x = 0; x < w; ++x)
                d[x].set_alpha(d[x].get_alpha() * s[x].get_alpha() / 255);
        }
        break;
    default:
        for (int y = 0; y < h; ++y)
        {
            COLOUR* d = row(dy + y) + dx;
            const COLOUR* s = source->row(sy + y) + sx;
            if (source == this)
            {
                // Copying within one image: rows may overlap, so pixel by
                // pixel, left to right.
                for (int x = 0; x < w; ++x)
                    d[x].mix(s[x], static_cast<uint8_t>(alpha == 255 ? s[x].get_alpha()
                                                                   : s[x].get_alpha() * alpha / 255));
            }
            else if (alpha == 255)
                blend_row(d, s, w);
            else
                blend_row_scaled(d, s, w, alpha);
        }
        break;
    }
}

void IMAGE::put(int16_t dx, int16_t dy, int16_t sx, int16_t sy, int16_t w, int16_t h, IMAGE* target,
                IMAGE_COPY_TYPE type, uint8_t alpha)
{
    if (target == nullptr || target == this)
        return;
    target->copy(this, sx, sy, dx, dy, w, h, type, alpha);
}

void IMAGE::put(int16_t x, int16_t y, IMAGE* target, IMAGE_COPY_TYPE type, uint8_t alpha)
{
    if (target == nullptr || target == this)
        return;
    target->copy(this, 0, 0, x, y, width, height, type, alpha);
}

void IMAGE::get(int16_t x, int16_t y, IMAGE* source, IMAGE_COPY_TYPE type)
{
    if (source == nullptr || source == this)
        return;
    copy(source, x, y, 0, 0, width, height, type, 255);
}

bool IMAGE::operator==(const IMAGE& other) const
{
    if (width != other.width || height != other.height || stride != other.stride)
        return false;
    if (width == 0 || height <= 0)
        return true;
    if (pixels == nullptr || other.pixels == nullptr)
        return pixels == other.pixels;
    for (int y = 0; y < height; ++y)
    {
        if (!std::equal(row(y), row(y) + width, other.row(y)))
            return false;
    }
    return true;
}
