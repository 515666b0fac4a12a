// Small helpers for the image tests: build an image from rows of ARGB values
// and read its pixels back as a flat list.
#pragma once

#include "tarn_libs/platform/code/image.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const COLOUR& colour, std::ostream* out)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", colour.argb);
    *out << text;
}

// An image of the given size whose pixels are values, row by row.
inline std::unique_ptr<IMAGE> make_image(int width, int height, const std::vector<uint32_t>& values)
{
    auto image = std::make_unique<IMAGE>(static_cast<int16_t>(width), static_cast<int16_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->row(y)[x] = COLOUR(values[static_cast<size_t>(y * width + x)]);
    return image;
}

// An image filled with one colour.
inline std::unique_ptr<IMAGE> make_filled(int width, int height, uint32_t value)
{
    return make_image(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), value));
}

// An opaque image whose every pixel is different: pixel i (row by row) is
// 0xFF000000 + i + 1.
inline std::unique_ptr<IMAGE> numbered(int width, int height)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < width * height; ++i)
        values.push_back(0xFF000000u | static_cast<uint32_t>(i + 1));
    return make_image(width, height, values);
}

// The pixels of the image's width x height, row by row (padding excluded).
inline std::vector<uint32_t> pixels_of(const IMAGE& image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            out.push_back(image.row(y)[x].argb);
    return out;
}

inline uint32_t pixel(const IMAGE& image, int x, int y)
{
    return image.row(y)[x].argb;
}

struct RECT
{
    int x1, x2, y1, y2;
    bool operator==(const RECT&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.x1 << ".." << r.x2 << ", " << r.y1 << ".." << r.y2 << ")";
}

inline RECT active_of(const IMAGE& image)
{
    return {image.active_x1, image.active_x2, image.active_y1, image.active_y2};
}

inline RECT dirty_of(const IMAGE& image)
{
    return {image.dirty_x1, image.dirty_x2, image.dirty_y1, image.dirty_y2};
}
