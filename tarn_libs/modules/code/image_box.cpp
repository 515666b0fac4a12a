// IMAGE_BOX: loading the slices, the four layouts, overlays, the composed
// result and the hit test.
#include "tarn_libs/modules/code/image_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

uint8_t IMAGE_BOX::store_local_result = 0;

namespace
{
    int16_t s16(int value)
    {
        return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
    }

    // Narrows an image's clip rectangle to a rectangle for a scope and puts
    // the old one back at its end.
    class CLIP_SCOPE
    {
    public:
        CLIP_SCOPE(IMAGE* image, int x1, int y1, int x2, int y2)
            : image(image), x1(image->active_x1), y1(image->active_y1), x2(image->active_x2), y2(image->active_y2)
        {
            const int nx1 = std::max<int>(x1, this->x1), nx2 = std::min<int>(x2, this->x2);
            const int ny1 = std::max<int>(y1, this->y1), ny2 = std::min<int>(y2, this->y2);
            if (this->x1 == -1 || this->y1 == -1 || nx1 > nx2 || ny1 > ny2)
                image->active_x1 = image->active_y1 = image->active_x2 = image->active_y2 = -1;
            else
            {
                image->active_x1 = s16(nx1);
                image->active_y1 = s16(ny1);
                image->active_x2 = s16(nx2);
                image->active_y2 = s16(ny2);
            }
        }
        ~CLIP_SCOPE()
        {
            image->active_x1 = x1;
            image->active_y1 = y1;
            image->active_x2 = x2;
            image->active_y2 = y2;
        }
        CLIP_SCOPE(const CLIP_SCOPE&) = delete;
        CLIP_SCOPE& operator=(const CLIP_SCOPE&) = delete;

        bool empty() const { return image->active_x1 == -1; }

    private:
        IMAGE* image;
        int16_t x1, y1, x2, y2;
    };

    // A strip of width x height in memory kept for the thread's later
    // strips: a growing bar lays one out on every step, and a fresh image
    // would be allocated and cleared each time. Every pixel of the strip is
    // written before it is read.
    IMAGE* scratch_strip(int width, int height)
    {
        thread_local IMAGE strip;
        thread_local std::vector<COLOUR> memory;
        const int stride = width + (width & 1);
        const size_t count = static_cast<size_t>(stride) * static_cast<size_t>(height);
        if (memory.size() < count)
            memory.resize(count);
        strip.external_buffer = 1;
        strip.pixels = memory.data();
        strip.width = s16(width);
        strip.height = s16(height);
        strip.stride = s16(stride);
        strip.drawing_enabled = 1;
        strip.set_active_area(0, 0, s16(width - 1), s16(height - 1));
        return &strip;
    }

    void put(IMAGE* slice, int x, int y, IMAGE* target, IMAGE_COPY_TYPE type)
    {
        if (slice != nullptr)
            slice->put(s16(x), s16(y), target, type, 255);
    }

    // Pieces side by side from start while below end, the last one cut to
    // what is left. Narrow slices repeat hundreds of times along a wide
    // box: they are laid out once in a strip of the whole length, which
    // then goes to the target in one copy. The pieces do not overlap, so
    // the strip gives the target the same pixels, whatever the copy type.
    void tile_across(IMAGE* slice, int start, int end, int y, IMAGE* target, IMAGE_COPY_TYPE type)
    {
        if (slice == nullptr || slice->width < 1 || slice->height < 1 || slice->pixels == nullptr)
            return;
        const int length = end - start;
        if (length <= slice->width || length > INT16_MAX)
        {
            for (int x = start; x < end; x += slice->width)
                slice->put(s16(x), s16(y), 0, 0, s16(std::min<int>(slice->width, end - x)), slice->height, target,
                           type, 255);
            return;
        }
        IMAGE& strip = *scratch_strip(length, slice->height);
        for (int row = 0; row < slice->height; ++row)
        {
            // One piece, then what is laid doubled until the row is full:
            // the laid part is always whole pieces.
            COLOUR* to = strip.row(row);
            std::memcpy(to, slice->row(row), static_cast<size_t>(slice->width) * sizeof(COLOUR));
            for (int laid = slice->width; laid < length; laid *= 2)
                std::memcpy(to + laid, to, static_cast<size_t>(std::min(laid, length - laid)) * sizeof(COLOUR));
        }
        strip.put(s16(start), s16(y), 0, 0, s16(length), slice->height, target, type, 255);
    }

    // The same downwards, a strip of the whole height.
    void tile_down(IMAGE* slice, int start, int end, int x, IMAGE* target, IMAGE_COPY_TYPE type)
    {
        if (slice == nullptr || slice->width < 1 || slice->height < 1 || slice->pixels == nullptr)
            return;
        const int length = end - start;
        if (length <= slice->height || length > INT16_MAX)
        {
            for (int y = start; y < end; y += slice->height)
                slice->put(s16(x), s16(y), 0, 0, slice->width, s16(std::min<int>(slice->height, end - y)), target,
                           type, 255);
            return;
        }
        IMAGE& strip = *scratch_strip(slice->width, length);
        for (int row = 0; row < length; ++row)
            std::memcpy(strip.row(row), slice->row(row % slice->height),
                        static_cast<size_t>(slice->width) * sizeof(COLOUR));
        strip.put(s16(x), s16(start), 0, 0, slice->width, s16(length), target, type, 255);
    }

    // Two side sizes that do not fit size shrink in proportion; the second
    // is worked out from the first one's new size.
    void reduce(int& first, int& second, int size)
    {
        if (first + second <= size)
            return;
        const int sum = first + second;
        first = sum != 0 ? first * size / sum : 0;
        const int divisor = second + first;
        second = divisor != 0 ? second * size / divisor : 0;
    }

    // The pixel's alpha is above 0; outside the image or its clip
    // rectangle reads as transparent.
    bool visible(const IMAGE* image, int x, int y)
    {
        if (image == nullptr || image->pixels == nullptr || x < 0 || y < 0 || x >= image->width ||
            y >= image->height || !image->in_active_area(x, y))
            return false;
        return image->row(y)[x].get_alpha() > 0;
    }
}

IMAGE_BOX::~IMAGE_BOX()
{
    delete local_result;
}

IMAGE_BOX& IMAGE_BOX::operator=(const IMAGE_BOX& other)
{
    if (this == &other)
        return *this;
    clear_images();
    if (cache == nullptr)
        return *this;
    for (IMAGE* IMAGE_BOX::*slot : SLOTS)
        this->*slot = cache->duplicate(other.*slot);
    return *this;
}

void IMAGE_BOX::clear_images()
{
    if (cache == nullptr)
        return;
    for (IMAGE* IMAGE_BOX::*slot : SLOTS)
    {
        cache->do_close(cache->get_entry(this->*slot));
        this->*slot = nullptr;
    }
    delete local_result;
    local_result = nullptr;
    local_pixels = {};
}

bool IMAGE_BOX::load_images(const DISK_MANAGER& folder, const char* name, uint8_t flags)
{
    char path[IMAGE_CACHE::FOLDER_SIZE];
    folder.get_relative_path(path);
    return load_images(path, name, flags);
}

bool IMAGE_BOX::load_images(const char* folder, const char* name, uint8_t flags)
{
    if (cache == nullptr)
        return false;
    clear_images();
    if (folder == nullptr || name == nullptr)
        return false;
    auto open = [&](const char* suffix) {
        // A base name too long for the cache's name field stays too long
        // here, and the cache refuses it rather than finding a cut name.
        char slice_name[IMAGE_CACHE::NAME_SIZE + 16];
        std::snprintf(slice_name, sizeof slice_name, "%s%s", name, suffix);
        return cache->open_image(folder, slice_name, -1, -1, flags, 1);
    };

    colay = open("_colay");
    solay = open("_solay");
    polay = open("_polay");
    if ((top_left = open("_top_left")) != nullptr)
    {
        top_mid = open("_top_mid");
        top_right = open("_top_right");
        mid_left = open("_mid_left");
        mid_mid = open("_mid_mid");
        mid_right = open("_mid_right");
        bottom_left = open("_bottom_left");
        bottom_mid = open("_bottom_mid");
        bottom_right = open("_bottom_right");
        return top_mid && top_right && mid_left && mid_mid && mid_right && bottom_left && bottom_mid && bottom_right;
    }
    if ((mid_left = open("_left")) != nullptr)
    {
        mid_mid = open("_mid");
        mid_right = open("_right");
        return mid_mid && mid_right;
    }
    if ((top_mid = open("_top")) != nullptr)
    {
        mid_mid = open("_mid");
        bottom_mid = open("_bottom");
        return mid_mid && bottom_mid;
    }
    mid_mid = open("");
    return mid_mid != nullptr;
}

int IMAGE_BOX::natural_width(const IMAGE* image) const
{
    const int width = cache->get_image_orig_width(image);
    return width > 0 ? width : image->width;
}

int IMAGE_BOX::natural_height(const IMAGE* image) const
{
    const int height = cache->get_image_orig_height(image);
    return height > 0 ? height : image->height;
}

void IMAGE_BOX::draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2, IMAGE* target, uint8_t, IMAGE_COPY_TYPE type)
{
    if (cache == nullptr || target == nullptr)
        return;
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    if (width < 1 || height < 1)
        return;
    // A box without slices or overlays is clear all over, and blending clear
    // pixels changes nothing: a bar without a background box would otherwise
    // keep and blend a clear picture of its whole rectangle on every redraw.
    // (The other copy types do change the target with clear pixels.)
    if (type == IMAGE_COPY_TYPE_BLEND &&
        std::all_of(std::begin(SLOTS), std::end(SLOTS), [this](IMAGE* IMAGE_BOX::*slot) { return this->*slot == nullptr; }))
        return;
    if (!store_local_result)
    {
        compose(target, x1, y1, x2, y2, type);
        return;
    }
    if (local_result == nullptr || local_result->width != width || local_result->height != height)
    {
        // Composed with plain copies, so the result does not depend on the
        // copy type of the draw that made it. The memory is reused, so
        // whatever the slices leave uncovered must be cleared.
        reshape_local_result(width, height);
        int top = 0, bottom = 0;
        if (!covered_rows(width, height, top, bottom))
            local_result->clear(COLOUR_INVISIBLE, 1);
        else
        {
            if (top > 0)
                local_result->fill_rect(0, 0, s16(width - 1), s16(top - 1), COLOUR_INVISIBLE, 0);
            if (bottom < height)
                local_result->fill_rect(0, s16(bottom), s16(width - 1), s16(height - 1), COLOUR_INVISIBLE, 0);
        }
        compose(local_result, 0, 0, width - 1, height - 1, IMAGE_COPY_TYPE_OVERWRITE);
    }
    local_result->put(x1, y1, target, type, 255);
}

void IMAGE_BOX::reshape_local_result(int width, int height)
{
    if (local_result == nullptr)
    {
        local_result = new IMAGE();
        local_result->external_buffer = 1;
    }
    const int stride = width + (width & 1);
    const size_t count = static_cast<size_t>(stride) * static_cast<size_t>(height);
    if (local_pixels.size() < count)
        // Half as much again, so a box growing by a pixel at a time does
        // not move its pixels on every step.
        local_pixels.resize(std::max(count, local_pixels.size() + local_pixels.size() / 2));
    local_result->pixels = local_pixels.data();
    local_result->width = s16(width);
    local_result->height = s16(height);
    local_result->stride = s16(stride);
    local_result->drawing_enabled = 1;
    local_result->set_active_area(0, 0, s16(width - 1), s16(height - 1));
    local_result->mark_dirty_area(0, 0, s16(width - 1), s16(height - 1));
}

bool IMAGE_BOX::covered_rows(int width, int height, int& top, int& bottom) const
{
    // As draw_slices picks its layout. Across, the side slices keep at
    // least the widths they are reduced to and the middle is tiled over
    // the rest, all centred down the box, so three slices of one height
    // cover every pixel of the rows they span.
    if (top_left && top_mid && top_right && mid_left && mid_mid && mid_right && bottom_left && bottom_mid &&
        bottom_right)
        return false;
    if (!(mid_left && mid_mid && mid_right) || width > INT16_MAX)
        return false;
    const int slice_height = mid_mid->height;
    for (const IMAGE* slice : {mid_left, mid_mid, mid_right})
        if (slice->pixels == nullptr || slice->width < 1 || slice->height != slice_height)
            return false;
    top = std::max(0, (height - slice_height) / 2);
    bottom = std::min(height, (height - slice_height) / 2 + slice_height);
    return top < bottom;
}

void IMAGE_BOX::compose(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type)
{
    // Slices at their full size, or kept at a size the box cannot hold,
    // would otherwise land outside it.
    CLIP_SCOPE clip(target, x1, y1, x2, y2);
    if (clip.empty())
        return;
    draw_slices(target, x1, y1, x2, y2, type);
    if (type == IMAGE_COPY_TYPE_BLEND || type == IMAGE_COPY_TYPE_OVERWRITE)
        draw_overlays(target, x1, y1, x2, y2);
}

void IMAGE_BOX::draw_slices(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type)
{
    if (top_left && top_mid && top_right && mid_left && mid_mid && mid_right && bottom_left && bottom_mid &&
        bottom_right)
        draw_nine(target, x1, y1, x2, y2, type);
    else if (mid_left && mid_mid && mid_right)
        draw_three_across(target, x1, y1, x2, y2, type);
    else if (top_mid && mid_mid && bottom_mid)
        draw_three_down(target, x1, y1, x2, y2, type);
    else if (mid_mid)
        put(mid_mid, x1 + (x2 - x1 + 1 - mid_mid->width) / 2, y1 + (y2 - y1 + 1 - mid_mid->height) / 2, target,
            type);
}

void IMAGE_BOX::draw_nine(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type)
{
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    // From the slices' own sizes, not from those of an earlier, smaller draw.
    int lw = natural_width(mid_left), rw = natural_width(mid_right);
    int th = natural_height(top_mid), bh = natural_height(bottom_mid);
    reduce(lw, rw, width);
    reduce(th, bh, height);
    const int mid_width = width - lw - rw, mid_height = height - th - bh;

    auto resize = [&](IMAGE*& slice, int w, int h) { cache->resize_image(slice, s16(w), s16(h), 0); };
    resize(top_left, lw ? lw : top_left->width, th ? th : top_left->height);
    resize(bottom_left, lw ? lw : bottom_left->width, bh ? bh : bottom_left->height);
    resize(top_right, rw ? rw : top_right->width, th ? th : top_right->height);
    resize(bottom_right, rw ? rw : bottom_right->width, bh ? bh : bottom_right->height);
    if (lw)
        resize(mid_left, lw, mid_left->height);
    if (rw)
        resize(mid_right, rw, mid_right->height);
    if (th)
        resize(top_mid, top_mid->width, th);
    if (bh)
        resize(bottom_mid, bottom_mid->width, bh);

    if (lw)
    {
        if (th)
            put(top_left, x1, y1, target, type);
        if (bh)
            put(bottom_left, x1, y2 - bh + 1, target, type);
    }
    if (rw)
    {
        if (th)
            put(top_right, x2 - rw + 1, y1, target, type);
        if (bh)
            put(bottom_right, x2 - rw + 1, y2 - bh + 1, target, type);
    }
    if (mid_width > 0 && mid_height > 0)
    {
        CLIP_SCOPE centre(target, x1 + lw, y1 + th, x1 + lw + mid_width - 1, y1 + th + mid_height - 1);
        for (int oy = 0; oy < mid_height; oy += mid_mid->height)
            for (int ox = 0; ox < mid_width; ox += mid_mid->width)
                put(mid_mid, x1 + lw + ox, y1 + th + oy, target, type);
    }
    if (mid_width != 0)
    {
        tile_across(top_mid, x1 + lw, x1 + lw + mid_width, y1, target, type);
        tile_across(bottom_mid, x1 + lw, x1 + lw + mid_width, y2 - bh + 1, target, type);
    }
    if (mid_height != 0)
    {
        tile_down(mid_left, y1 + th, y1 + th + mid_height, x1, target, type);
        tile_down(mid_right, y1 + th, y1 + th + mid_height, x2 - rw + 1, target, type);
    }
}

void IMAGE_BOX::draw_three_across(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type)
{
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    int lw = mid_left->width, rw = mid_right->width;
    reduce(lw, rw, width);
    if (lw + rw <= 0)
        lw = rw = 0;
    const int mid = width - lw - rw;
    if (lw > 0)
        put(mid_left, x1, y1 + (height - mid_left->height) / 2, target, type);
    if (rw > 0)
        put(mid_right, x2 - rw + 1, y1 + (height - mid_right->height) / 2, target, type);
    if (mid > 0)
        tile_across(mid_mid, x1 + lw, x1 + lw + mid, y1 + (height - mid_mid->height) / 2, target, type);
}

void IMAGE_BOX::draw_three_down(IMAGE* target, int x1, int y1, int x2, int y2, IMAGE_COPY_TYPE type)
{
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    int th = top_mid->height, bh = bottom_mid->height;
    reduce(th, bh, height);
    if (th + bh <= 0)
        th = bh = 0;
    const int mid = height - th - bh;
    if (th > 0)
        put(top_mid, x1 + (width - top_mid->width) / 2, y1, target, type);
    if (bh > 0)
        put(bottom_mid, x1 + (width - bottom_mid->width) / 2, y2 - bh + 1, target, type);
    if (mid > 0)
        tile_down(mid_mid, y1 + th, y1 + th + mid, x1 + (width - mid_mid->width) / 2, target, type);
}

void IMAGE_BOX::draw_overlays(IMAGE* target, int x1, int y1, int x2, int y2)
{
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    IMAGE* overlays[] = {colay, solay, polay};
    for (IMAGE* overlay : overlays)
    {
        if (overlay == nullptr)
            continue;
        IMAGE work(s16(width), s16(height));
        if (overlay == solay)
        {
            work.reset(overlay->width, overlay->height);
            work.copy(overlay, 0, 0, 0, 0, overlay->width, overlay->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
            work.resize(s16(width), s16(height), 1);
        }
        else if (overlay == colay)
            put(overlay, (width - overlay->width) / 2, (height - overlay->height) / 2, &work,
                IMAGE_COPY_TYPE_OVERWRITE);
        else
        {
            // Centred in a direction where it is larger than the box,
            // otherwise against the right or bottom side.
            const int x = width < overlay->width ? (width - overlay->width) / 2 : width - overlay->width;
            const int y = height < overlay->height ? (height - overlay->height) / 2 : height - overlay->height;
            put(overlay, x, y, &work, IMAGE_COPY_TYPE_OVERWRITE);
        }
        // The box's own alpha masks the overlay.
        compose(&work, 0, 0, width - 1, height - 1, IMAGE_COPY_TYPE_ALPHA_MULTIPLY);
        put(&work, x1, y1, target, IMAGE_COPY_TYPE_BLEND);
    }
}

bool IMAGE_BOX::is_in_it(int16_t x, int16_t y, int16_t width, int16_t height) const
{
    if (top_left && top_mid && top_right && mid_left && mid_mid && mid_right && bottom_left && bottom_mid &&
        bottom_right)
    {
        const int lw = mid_left->width, rw = mid_right->width, th = top_mid->height, bh = bottom_mid->height;
        const int column = x < lw ? 0 : (x >= width - rw ? 2 : 1);
        const int row = y < th ? 0 : (y >= height - bh ? 2 : 1);
        const int right_x = rw - (width - x), bottom_y = bh - (height - y);
        switch (row * 3 + column)
        {
        case 0: return visible(top_left, x, y);
        case 1: return visible(top_mid, 0, y);
        case 2: return visible(top_right, right_x, y);
        case 3: return visible(mid_left, x, 0);
        case 4: return visible(mid_mid, 0, 0);
        case 5: return visible(mid_right, right_x, 0);
        case 6: return visible(bottom_left, x, bottom_y);
        case 7: return visible(bottom_mid, 0, bottom_y);
        default: return visible(bottom_right, right_x, bottom_y);
        }
    }
    if (mid_left && mid_mid && mid_right)
    {
        const int row = y - (height - mid_mid->height) / 2;
        if (x < mid_left->width)
            return visible(mid_left, x, row);
        if (x >= width - mid_right->width)
            return visible(mid_right, mid_right->width - (width - x), row);
        return visible(mid_mid, 0, row);
    }
    if (top_mid && mid_mid && bottom_mid)
    {
        const int column = x - (width - mid_mid->width) / 2;
        if (y < top_mid->height)
            return visible(top_mid, column, y);
        if (y >= height - bottom_mid->height)
            return visible(bottom_mid, column, bottom_mid->height - (height - y));
        return visible(mid_mid, column, 0);
    }
    if (mid_mid)
        return visible(mid_mid, x - (width - mid_mid->width) / 2, y - (height - mid_mid->height) / 2);
    return false;
}

void IMAGE_BOX::recolour(COLOUR colour)
{
    if (cache != nullptr)
        for (IMAGE* IMAGE_BOX::*slot : SLOTS)
            cache->recolour(this->*slot, colour);
}

void IMAGE_BOX::recolour_channel(COLOUR colour, char channel)
{
    if (cache != nullptr)
        for (IMAGE* IMAGE_BOX::*slot : SLOTS)
            cache->recolour_channel(this->*slot, colour, channel);
}

void IMAGE_BOX::set_trialpha_colours(COLOUR c1, COLOUR c2, COLOUR c3)
{
    if (cache != nullptr)
        for (IMAGE* IMAGE_BOX::*slot : SLOTS)
            cache->set_trialpha_colours(this->*slot, c1, c2, c3);
}

void IMAGE_BOX::replace_colour(COLOUR from, COLOUR to)
{
    if (cache != nullptr)
        for (IMAGE* IMAGE_BOX::*slot : SLOTS)
            cache->replace_colour(this->*slot, from, to);
}

void IMAGE_BOX::make_grey()
{
    if (cache != nullptr)
        for (IMAGE* IMAGE_BOX::*slot : SLOTS)
            cache->make_grey(this->*slot);
}
