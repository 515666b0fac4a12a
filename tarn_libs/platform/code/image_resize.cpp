// IMAGE::resize: aspect and limit rules, then nearest-neighbour sampling,
// supersampling (nearest at 4x, then 4x4 averages) or the two-pass bilinear
// filter.
#include "tarn_libs/platform/code/image.h"

#include "tarn_libs/platform/code/two_pass_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The supersampling path's temporary 4w x 4h image stays below 20 MiB.
    constexpr int64_t SUPERSAMPLE_LIMIT = 0x13FFFFF;

    // Nearest-neighbour sampling with 16.16 steps: output row y takes source
    // row (y * ystep) >> 16, so the first row and column always come from
    // the source's first and its last ones are the ones skipped.
    void sample_nearest(const COLOUR* old, int old_width, int old_height, size_t old_stride, IMAGE& image)
    {
        const int w = image.width, h = image.height;
        const int64_t xstep = (static_cast<int64_t>(old_width) << 16) / w;
        const int64_t ystep = (static_cast<int64_t>(old_height) << 16) / h;
        std::vector<int> columns(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            columns[static_cast<size_t>(x)] = static_cast<int>((x * xstep) >> 16);
        for (int y = 0; y < h; ++y)
        {
            const COLOUR* src = old + static_cast<size_t>((y * ystep) >> 16) * old_stride;
            COLOUR* dst = image.row(y);
            for (int x = 0; x < w; ++x)
                dst[x] = src[columns[static_cast<size_t>(x)]];
        }
    }

    // side * numerator / denominator in doubles, truncated, kept within
    // 0..limit (a derived side beyond the 16-bit sizes cannot be made).
    int derive_side(int side, int numerator, int denominator, int limit)
    {
        const double value = static_cast<double>(side) * numerator / denominator;
        if (!(value >= 0))
            return 0;
        return value >= limit ? limit : static_cast<int>(value);
    }
}

void IMAGE::resize(int16_t w_in, int16_t h_in, uint8_t smooth)
{
    if (external_buffer)
        return;

    int w = w_in == -1 ? width : w_in;
    int h = h_in == -1 ? height : h_in;
    enum DERIVED
    {
        DERIVED_NONE,
        DERIVED_WIDTH,
        DERIVED_HEIGHT
    } derived = DERIVED_NONE;
    if (keep_aspect)
    {
        if (w_in == -1)
            derived = DERIVED_WIDTH;
        else if (h_in == -1)
            derived = DERIVED_HEIGHT;
        else
            derived = static_cast<double>(width) / w > static_cast<double>(height) / h ? DERIVED_HEIGHT : DERIVED_WIDTH;
    }
    if (w < 0 || h < 0)
        return;

    if (max_width > 0 && w > max_width)
        w = max_width;
    if (max_height > 0 && h > max_height)
        h = max_height;

    if (derived != DERIVED_NONE)
    {
        if (width < 1 || height < 1)
        {
            // No ratio to keep: an empty image stays empty.
            w = h = 0;
        }
        else if (derived == DERIVED_HEIGHT)
        {
            h = derive_side(w, height, width, MAX_HEIGHT);
            // A derived side over its limit: limit it and derive the other
            // side back from it. That side only shrinks, so both limits hold.
            if (max_height > 0 && h > max_height)
            {
                h = max_height;
                w = derive_side(h, width, height, MAX_WIDTH);
            }
        }
        else
        {
            w = derive_side(h, width, height, MAX_WIDTH);
            if (max_width > 0 && w > max_width)
            {
                w = max_width;
                h = derive_side(w, height, width, MAX_HEIGHT);
            }
        }
    }
    w = std::min(w, static_cast<int>(MAX_WIDTH));
    h = std::min(h, static_cast<int>(MAX_HEIGHT));

    if (w == width && h == height)
    {
        mark_dirty_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        return;
    }

    const int old_width = width, old_height = height;
    const size_t old_stride = static_cast<size_t>(stride);
    COLOUR* old = detach_pixels();
    const int16_t limit_width = max_width, limit_height = max_height;
    auto resized_to = [&](int rw, int rh) {
        reset(static_cast<int16_t>(rw), static_cast<int16_t>(rh));
        max_width = limit_width;
        max_height = limit_height;
        return old != nullptr && pixels != nullptr;
    };

    // 64-bit: 64 * w * h overflows int for large requests. The 4x image must
    // also fit the 16-bit sizes.
    const bool supersampled = smooth && supersample && 64 * static_cast<int64_t>(w) * h <= SUPERSAMPLE_LIMIT &&
                              4 * w <= MAX_WIDTH && 4 * h <= MAX_HEIGHT;
    if (!smooth)
    {
        if (resized_to(w, h))
            sample_nearest(old, old_width, old_height, old_stride, *this);
    }
    else if (supersampled)
    {
        if (resized_to(4 * w, 4 * h))
            sample_nearest(old, old_width, old_height, old_stride, *this);
        scale_down_by_4();
        max_width = limit_width;
        max_height = limit_height;
    }
    else
    {
        if (resized_to(w, h))
        {
            C2PassScale<CBilinearFilter> scaler;
            scaler.Scale(old, static_cast<unsigned long>(old_width), static_cast<unsigned long>(old_height), old_stride,
                         pixels, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                         static_cast<unsigned long>(stride));
        }
    }
    free_pixel_array(old);
}
