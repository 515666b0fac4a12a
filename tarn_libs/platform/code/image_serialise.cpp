// The serialised form of IMAGE, as the image cache keeps it in "skin.bin"
// and add-on records carry logos on the wire.
#include "tarn_libs/platform/code/image.h"

#include <string>
#include <vector>

namespace
{
    void put_u32(uint8_t* out, uint32_t value, bool little)
    {
        for (int i = 0; i < 4; ++i)
            out[little ? i : 3 - i] = static_cast<uint8_t>(value >> (8 * i));
    }

    uint32_t get_u32(const uint8_t* in, bool little)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(in[little ? i : 3 - i]) << (8 * i);
        return value;
    }
}

bool IMAGE::put_to_data_device(DATA_DEVICE& device) const
{
    const int w = pixels != nullptr ? width : 0, h = pixels != nullptr ? height : 0;
    if (!(device << static_cast<uint8_t>(1)) || !(device << static_cast<uint16_t>(w)) ||
        !(device << static_cast<uint16_t>(h)))
        return false;
    // One block per row: the bytes are those of a u32 per pixel.
    const bool little = device.byte_order == BYTEORDER_LITTLE;
    std::vector<uint8_t> line(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y)
    {
        const COLOUR* p = row(y);
        for (int x = 0; x < w; ++x)
            put_u32(line.data() + 4 * x, p[x].argb, little);
        const int64_t size = static_cast<int64_t>(line.size());
        device.error = device.write_data_block(line.data(), size) != size;
        if (device.error)
            return false;
    }
    return true;
}

bool IMAGE::get_from_data_device(const DATA_DEVICE& device)
{
    uint8_t version;
    uint16_t w, h;
    if (!(device >> version) || !(device >> w) || !(device >> h))
        return false;
    if (w == 0 || h == 0)
    {
        reset(0, 0);
        return true;
    }
    // The sizes come from files and the network: beyond what an image can
    // hold they mean a corrupt record. The pixels are read before the image
    // is sized, so a claimed size costs memory only as the bytes arrive
    // (up to the device's cap), never a huge allocation up front.
    if (w > MAX_WIDTH || h > MAX_HEIGHT)
    {
        device.error = 1;
        return false;
    }
    std::string bytes;
    if (!device.read_bounded(static_cast<int64_t>(w) * h * 4, bytes))
        return false;
    reset(static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (pixels == nullptr || width != w || height != h)
        return false;
    const bool little = device.byte_order == BYTEORDER_LITTLE;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int y = 0; y < h; ++y)
    {
        COLOUR* p = row(y);
        for (int x = 0; x < w; ++x, in += 4)
            p[x] = COLOUR(get_u32(in, little));
    }
    return true;
}
