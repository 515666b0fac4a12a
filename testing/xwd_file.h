// The screen of a virtual X display as "xwd -root" writes it, read by the
// tests themselves (no image tool needed), and a picture of a part of it
// written as a PNG for a person to look at. Header-only; the PNG writer
// needs zlib.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace xwd_file
{
    // A screen's size and its pixels as 0xRRGGBB, row by row.
    struct SCREEN_SHOT
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        uint32_t at(int x, int y) const
        {
            return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        }
    };

    // Empty with a reason when the file is not a true-colour ZPixmap of 24
    // or 32 bits per pixel, the only kinds Xvfb gives at depth 24.
    inline SCREEN_SHOT read_xwd(const std::string& bytes)
    {
        SCREEN_SHOT shot;
        auto refuse = [&](const char* why) {
            shot.error = why;
            return shot;
        };
        // The header is 25 big-endian 32-bit fields, whatever the machine.
        auto field = [&](size_t index) {
            const size_t i = index * 4;
            return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 24) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 16) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2])) << 8) |
                   static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3]));
        };
        if (bytes.size() < 100)
            return refuse("shorter than its header");
        const uint32_t header_size = field(0), version = field(1), format = field(2), width = field(4),
                       height = field(5), byte_order = field(7), bits = field(11), line = field(12),
                       masks[3] = {field(14), field(15), field(16)}, colours = field(19);
        if (version != 7 || format != 2 || (bits != 24 && bits != 32) || masks[0] == 0 || masks[1] == 0 ||
            masks[2] == 0 || width == 0 || width > 16384 || height == 0 || height > 16384)
            return refuse("not a true-colour ZPixmap");
        const uint64_t data = uint64_t{header_size} + uint64_t{colours} * 12;
        if (line < width * (bits / 8) || data + uint64_t{line} * height > bytes.size())
            return refuse("cut short");
        shot.width = static_cast<int>(width);
        shot.height = static_cast<int>(height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const size_t at = static_cast<size_t>(data + uint64_t{y} * line + uint64_t{x} * (bits / 8));
                uint32_t value = 0;
                for (uint32_t b = 0; b < bits / 8; ++b)
                {
                    const uint32_t byte = static_cast<uint8_t>(bytes[at + b]);
                    value |= byte_order == 1 ? byte << (bits - 8 - 8 * b) : byte << (8 * b);
                }
                uint32_t rgb = 0;
                for (const uint32_t mask : masks)
                {
                    const uint32_t shifted = (value & mask) >> __builtin_ctz(mask);
                    const uint32_t top = mask >> __builtin_ctz(mask);
                    rgb = (rgb << 8) | (shifted * 255 + top / 2) / top;
                }
                shot.pixels.push_back(rgb);
            }
        return shot;
    }

    // The rectangle x, y, w, h of the shot (clipped to it) as an 8-bit RGB
    // PNG; false when nothing of it lies on the screen or the file cannot
    // be written.
    inline bool write_png(const SCREEN_SHOT& shot, int x, int y, int w, int h, const std::string& path)
    {
        const int x1 = std::max(x, 0), y1 = std::max(y, 0);
        const int x2 = std::min(x + w, shot.width), y2 = std::min(y + h, shot.height);
        if (x2 <= x1 || y2 <= y1)
            return false;
        std::string raw;
        for (int row = y1; row < y2; ++row)
        {
            raw.push_back('\0');
            for (int column = x1; column < x2; ++column)
            {
                const uint32_t rgb = shot.at(column, row);
                raw.push_back(static_cast<char>(rgb >> 16));
                raw.push_back(static_cast<char>(rgb >> 8));
                raw.push_back(static_cast<char>(rgb));
            }
        }
        uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
        std::string packed(packed_size, '\0');
        if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                     reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) != Z_OK)
            return false;
        packed.resize(packed_size);
        auto be32 = [](uint32_t v) {
            return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        };
        auto chunk = [&](const char* kind, const std::string& body) {
            const std::string typed = std::string(kind, 4) + body;
            const uint32_t crc =
                static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
            return be32(static_cast<uint32_t>(body.size())) + typed + be32(crc);
        };
        // Width, height, 8 bits, colour type 2 (RGB), deflate, no filter choice, no interlace.
        const std::string header = be32(static_cast<uint32_t>(x2 - x1)) + be32(static_cast<uint32_t>(y2 - y1)) +
                                   std::string{8, 2, 0, 0, 0};
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header) << chunk("IDAT", packed)
            << chunk("IEND", "");
        return static_cast<bool>(out);
    }
}
