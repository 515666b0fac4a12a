// MESSAGE: a growable byte buffer that is itself a byte-ordered data
// device, with a reserved header region at its front that positions skip.
// It also has a stored form, a hexadecimal text form and zlib compression.
#pragma once

#include "tarn_libs/platform/code/data_device.h"

#include <cstdint>

class MESSAGE : public DATA_DEVICE, public DATA_DEVICE_CLIENT
{
public:
    static constexpr int32_t DEFAULT_GRANULARITY = 256;

    // Empty, byte order 1 whatever the host; granularity 256 for 0.
    explicit MESSAGE(int16_t start_offset = 0, int32_t granularity = 0);
    ~MESSAGE() override;
    MESSAGE(const MESSAGE&) = delete;

    // Copies content, counts, byte order and start_offset; granularity
    // stays.
    MESSAGE& operator=(const MESSAGE& other);
    // Same length and bytes (header included).
    bool operator==(const MESSAGE& other) const;

    // Positions count from the end of the header; set_pos clamps to the
    // content and does nothing on an empty message.
    int64_t get_pos() override;
    void set_pos(int64_t pos, uint8_t from_end) override;
    int64_t read_data_block(uint8_t* data, int64_t size) const override;
    // The first write into an empty message reserves a zeroed header and
    // lands behind it, wherever the cursor was.
    int64_t write_data_block(const uint8_t* data, int64_t size) override;

    virtual void clear();
    // Stored form: [u8 order][u32 length | 0x80000000][u32 uncompressed]
    // [content], through the device's own byte order.
    bool get_from_data_device(const DATA_DEVICE& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
    // Text form: '0' + order, "%08X" count | 0x80000000, "%08X" field, then
    // "%02X" per byte.
    virtual bool get_from_string(const char* text, uint8_t replace);
    virtual bool put_to_string(char* out, int32_t out_size, uint8_t whole) const;

    void free_buffer();
    // Capacity of at least n rounded up to the granularity; length stays.
    bool allocate_buffer(int32_t n);
    // Adopts buffer (allocated through MEMORY_LIBC) as the whole content.
    void set_buffer(uint8_t* buffer, int32_t n);
    // Drops n bytes from the end; all of it when there are fewer.
    void shrink_buffer(int32_t n);
    // Keeps only the header.
    void reset_payload();
    // Takes other's content, leaving it empty; start_offset stays.
    void move_from(MESSAGE& other);

    bool compress(char level);
    bool uncompress();

    int32_t get_length() const { return length; }
    int32_t get_start_offset() const { return start_offset; }
    int32_t get_uncompressed_size() const { return uncompressed_size; }
    int32_t get_capacity() const { return capacity; }
    const uint8_t* get_buffer() const { return buffer; }
    uint8_t* get_buffer() { return buffer; }

protected:
    int32_t length = 0;
    int32_t start_offset;
    uint8_t* buffer = nullptr;
    int32_t uncompressed_size = 0;
    mutable int32_t cursor = 0;
    int32_t capacity = 0;
    int32_t granularity;

private:
    int64_t calculate_buffer_allocation_size(int64_t n) const;
    bool grow(int64_t n);
};
