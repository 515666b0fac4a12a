// A data device over a byte string, for tests: it can stop taking bytes
// after a limit (a full disk or a closed peer) and records the largest
// block asked for, which bounds what a reader allocated.
#pragma once

#include "tarn_libs/platform/code/data_device.h"

#include <algorithm>
#include <cstring>
#include <string>

class MEMORY_DEVICE : public DATA_DEVICE
{
public:
    explicit MEMORY_DEVICE(std::string initial = {}, BYTEORDER_TYPE order = PROGRAM_BYTE_ORDER)
        : bytes(std::move(initial))
    {
        byte_order = order;
    }

    int64_t get_pos() override { return pos; }
    void set_pos(int64_t to, uint8_t from_end) override
    {
        pos = from_end ? static_cast<int64_t>(bytes.size()) - to : to;
    }

    int64_t read_data_block(uint8_t* data, int64_t size) const override
    {
        largest_request = std::max(largest_request, size);
        const int64_t got = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - pos, 0, size);
        if (got > 0)
            std::memcpy(data, bytes.data() + pos, static_cast<size_t>(got));
        pos += got;
        return got;
    }

    int64_t write_data_block(const uint8_t* data, int64_t size) override
    {
        const int64_t took = std::clamp<int64_t>(write_limit - static_cast<int64_t>(bytes.size()), 0, size);
        bytes.replace(static_cast<size_t>(pos), static_cast<size_t>(took), reinterpret_cast<const char*>(data),
                      static_cast<size_t>(took));
        pos += took;
        return took;
    }

    std::string bytes;
    mutable int64_t pos = 0;
    int64_t write_limit = INT64_MAX;
    mutable int64_t largest_request = 0;
};
