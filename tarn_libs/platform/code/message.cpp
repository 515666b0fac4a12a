// The message buffer: growth in steps of the granularity, the reserved
// header, and the stored, text and compressed forms.
#include "tarn_libs/platform/code/message.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "hxlibs/hxcore/generic/strings/text_utilities_base.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <zlib.h>

using HXCORE::MEMORY_LIBC;

namespace
{
    // A length fits in 31 bits, so bit 31 is free to say that an uncompressed-size field follows
    // the count. The readers also take a count without it.
    constexpr uint32_t STORED_SIZE_FLAG = 0x80000000u;

    // A hexadecimal digit; any other character counts as 10.
    uint32_t digit(char c)
    {
        const int value = HXCORE::TEXT_UTILITIES_BASE::hex_digit_value(static_cast<unsigned char>(c));
        return value < 0 ? 10u : static_cast<uint32_t>(value);
    }

    uint32_t hex_word(const char* text)
    {
        uint32_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 4) | digit(text[i]);
        return value;
    }
}

MESSAGE::MESSAGE(int16_t start_offset, int32_t granularity)
    : start_offset(start_offset < 0 ? 0 : start_offset),
      granularity(granularity > 0 ? granularity : DEFAULT_GRANULARITY)
{
    byte_order = BYTEORDER_BIG;
}

MESSAGE::~MESSAGE()
{
    free_buffer();
}

int64_t MESSAGE::calculate_buffer_allocation_size(int64_t n) const
{
    // Rounds up in 64 bits, so the sum cannot wrap near INT32_MAX. With granularity 256, 300 gives
    // 555 / 256 * 256 = 512, and 0 stays 0.
    return (n + granularity - 1) / granularity * granularity;
}

bool MESSAGE::grow(int64_t n)
{
    const int64_t wanted = calculate_buffer_allocation_size(n);
    if (wanted <= capacity)
        return true;
    // The limit applies to the rounded size, since capacity is an int32_t. Nothing has changed
    // yet, so a refusal leaves the message as it was.
    if (wanted > INT32_MAX)
        return false;
    buffer = static_cast<uint8_t*>(MEMORY_LIBC::reallocate(buffer, static_cast<size_t>(wanted)));
    capacity = static_cast<int32_t>(wanted);
    return true;
}

MESSAGE& MESSAGE::operator=(const MESSAGE& other)
{
    if (this == &other)
        return *this;
    byte_order = other.byte_order;
    start_offset = other.start_offset;
    if (other.length == 0 || !other.buffer)
    {
        free_buffer();
        return *this;
    }
    if (!grow(other.length))
    {
        free_buffer();
        return *this;
    }
    std::memcpy(buffer, other.buffer, static_cast<size_t>(other.length));
    length = other.length;
    uncompressed_size = other.uncompressed_size;
    cursor = other.cursor;
    return *this;
}

bool MESSAGE::operator==(const MESSAGE& other) const
{
    if (length != other.length)
        return false;
    if (length == 0)
        return true;
    return buffer && other.buffer && std::memcmp(buffer, other.buffer, static_cast<size_t>(length)) == 0;
}

int64_t MESSAGE::get_pos()
{
    return length == 0 ? 0 : cursor - start_offset;
}

void MESSAGE::set_pos(int64_t pos, uint8_t from_end)
{
    if (length == 0)
        return;
    // cursor is an absolute index into buffer. With start_offset 17 and length 40, set_pos(5, 1)
    // gives 35, while set_pos(30, 0) gives 47 and is cut to 40. The upper clamp comes last, so a
    // content shorter than the header still bounds cursor.
    int64_t wanted = from_end ? int64_t(length) - pos : int64_t(start_offset) + pos;
    wanted = std::max<int64_t>(wanted, start_offset);
    wanted = std::min<int64_t>(wanted, length);
    cursor = static_cast<int32_t>(wanted);
}

int64_t MESSAGE::read_data_block(uint8_t* data, int64_t size) const
{
    if (!buffer || size <= 0 || cursor >= length)
        return 0;
    // A read across the end is cut short and returns the smaller count; cursor is mutable so that
    // a const message can still be read through.
    const int64_t count = std::min<int64_t>(size, length - cursor);
    std::memcpy(data, buffer + cursor, static_cast<size_t>(count));
    cursor += static_cast<int32_t>(count);
    return count;
}

int64_t MESSAGE::write_data_block(const uint8_t* data, int64_t size)
{
    if (size <= 0)
        return 0;
    const bool empty = length == 0;
    // With start_offset 17, a first write of 4 bytes ends at 21 and fills 17 to 20. Later writes
    // overwrite from cursor and lengthen the content only past its end. data must not point into
    // this buffer, which grow may move before the copy.
    int64_t end = (empty ? int64_t(start_offset) : int64_t(cursor)) + size;
    if (empty || end > length)
    {
        if (end > INT32_MAX || !grow(end))
            return 0;
        length = static_cast<int32_t>(end);
        // Content that got longer no longer matches a recorded uncompressed size; an overwrite
        // inside the length keeps it.
        uncompressed_size = 0;
        if (empty)
        {
            cursor = start_offset;
            std::memset(buffer, 0, static_cast<size_t>(start_offset));
        }
    }
    std::memcpy(buffer + cursor, data, static_cast<size_t>(size));
    cursor += static_cast<int32_t>(size);
    return size;
}

void MESSAGE::clear()
{
    free_buffer();
}

void MESSAGE::free_buffer()
{
    // The release needs the old capacity, so the counts are cleared after it. byte_order,
    // start_offset and granularity survive.
    MEMORY_LIBC::free(buffer, static_cast<size_t>(capacity));
    buffer = nullptr;
    length = 0;
    uncompressed_size = 0;
    cursor = 0;
    capacity = 0;
}

bool MESSAGE::allocate_buffer(int32_t n)
{
    return grow(n);
}

void MESSAGE::set_buffer(uint8_t* adopted, int32_t n)
{
    free_buffer();
    // The old buffer is gone by now, so adopted must not be the current one. Capacity becomes
    // exactly n, not rounded, and uncompressed_size is 0, so a caller that adopts compressed data
    // sets it afterwards.
    buffer = adopted;
    length = capacity = n < 0 ? 0 : n;
}

void MESSAGE::shrink_buffer(int32_t n)
{
    if (n <= 0)
        return;
    if (length < n)
    {
        free_buffer();
        return;
    }
    length -= n;
    cursor = std::min(cursor, length);
}

void MESSAGE::reset_payload()
{
    if (!buffer)
        return;
    // An adopted buffer can be shorter than the header, so it may have to grow first. As length
    // stays above 0 here, the next write does not zero the header again.
    if (start_offset == 0 || !grow(start_offset))
    {
        free_buffer();
        return;
    }
    length = start_offset;
    cursor = start_offset;
    uncompressed_size = 0;
}

void MESSAGE::move_from(MESSAGE& other)
{
    if (this == &other)
        return;
    free_buffer();
    buffer = other.buffer;
    byte_order = other.byte_order;
    length = other.length;
    uncompressed_size = other.uncompressed_size;
    cursor = other.cursor;
    capacity = other.capacity;
    granularity = other.granularity;
    // Ownership has passed, so other lets go of the pointer before free_buffer, which would
    // otherwise release memory this message now holds.
    other.buffer = nullptr;
    other.free_buffer();
}

bool MESSAGE::put_to_data_device(DATA_DEVICE& device) const
{
    if (!(device << static_cast<uint8_t>(byte_order)) ||
        !(device << (static_cast<uint32_t>(length) | STORED_SIZE_FLAG)) ||
        !(device << static_cast<uint32_t>(uncompressed_size)))
        return false;
    if (length > 0 && device.write_data_block(buffer, length) != length)
    {
        device.error = 1;
        return false;
    }
    return true;
}

bool MESSAGE::get_from_data_device(const DATA_DEVICE& device)
{
    free_buffer();
    uint8_t order = 0;
    uint32_t stored_length = 0;
    uint32_t stored_uncompressed = 0;
    if (!(device >> order) || !(device >> stored_length))
        return false;
    byte_order = static_cast<BYTEORDER_TYPE>(order);
    if (stored_length & STORED_SIZE_FLAG)
    {
        stored_length &= ~STORED_SIZE_FLAG;
        if (!(device >> stored_uncompressed))
            return false;
    }
    if (stored_length == 0)
        return true;
    // The length is outside input: memory follows the bytes that arrive.
    std::string content;
    if (!device.read_bounded(stored_length, content) || !grow(stored_length))
        return false;
    std::memcpy(buffer, content.data(), content.size());
    length = static_cast<int32_t>(stored_length);
    uncompressed_size = static_cast<int32_t>(stored_uncompressed);
    cursor = 0;
    return true;
}

bool MESSAGE::put_to_string(char* out, int32_t out_size, uint8_t whole) const
{
    const int32_t from = whole ? 0 : cursor;
    const int32_t count = length - from;
    // The order digit, two eight-digit fields and the terminator make 18 characters, plus two per
    // byte: 3 bytes need 24.
    if (!out || int64_t(out_size) < int64_t(count) * 2 + 18)
        return false;
    // A partial text carries the size relative to cursor, and get_from_string adds its own cursor
    // back when it extends a message. For size 0 and cursor 20 the field is 0xFFFFFFEC, and adding
    // 20 wraps to 0 again.
    const uint32_t field = static_cast<uint32_t>(whole ? uncompressed_size : uncompressed_size - cursor);
    std::snprintf(out, static_cast<size_t>(out_size), "%c%08" PRIX32 "%08" PRIX32,
                  static_cast<char>('0' + byte_order), static_cast<uint32_t>(count) | STORED_SIZE_FLAG, field);
    char* at = out + 17;
    static const char hex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < count; ++i)
    {
        *at++ = hex[buffer[from + i] >> 4];
        *at++ = hex[buffer[from + i] & 0xF];
    }
    *at = 0;
    return true;
}

bool MESSAGE::get_from_string(const char* text, uint8_t replace)
{
    if (!text)
        return false;
    const size_t text_length = std::strlen(text);
    if (text_length < 17)
        return false;
    if (replace)
    {
        free_buffer();
        byte_order = static_cast<BYTEORDER_TYPE>(text[0] - '0');
    }
    uint32_t count = hex_word(text + 1);
    uint32_t field = 0;
    size_t data_start = 9;
    if (count & STORED_SIZE_FLAG)
    {
        count &= ~STORED_SIZE_FLAG;
        field = hex_word(text + 9);
        data_start = 17;
    }
    // Only whole pairs of digits count, and text after the promised bytes is ignored. Checked
    // before any growth, so a count larger than the text can fill allocates nothing.
    if ((text_length - data_start) / 2 < count)
        return false;
    if (count == 0)
        return true;

    if (replace)
    {
        if (!grow(count))
        {
            length = uncompressed_size = 0;
            return false;
        }
        length = static_cast<int32_t>(count);
        cursor = 0;
        uncompressed_size = static_cast<int32_t>(field);
    }
    else if (int64_t(cursor) + count > length)
    {
        // Without replace the bytes are laid over the content from cursor; the message is extended
        // only when they run past its end, and a failure here leaves it unchanged.
        const int64_t end = int64_t(cursor) + count;
        if (end > INT32_MAX || !grow(end))
            return false;
        length = static_cast<int32_t>(end);
        uncompressed_size = static_cast<int32_t>(static_cast<uint32_t>(cursor) + field);
    }
    // cursor stays at the first byte written. The pair "4F" gives 79; a bad digit counts as 10, so
    // "G1" gives 161.
    const char* at = text + data_start;
    for (uint32_t i = 0; i < count; ++i, at += 2)
        buffer[cursor + static_cast<int32_t>(i)] = static_cast<uint8_t>((digit(at[0]) << 4) | digit(at[1]));
    return true;
}

bool MESSAGE::compress(char level)
{
    if (length == 0)
        return true;
    // A recorded size marks content that is already compressed, so a second pass is refused.
    if (uncompressed_size != 0)
        return false;
    // compressBound, not length * 1001 / 1000 + 12 in 32 bits, which
    // overflowed above about 2 MB.
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* target = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size));
    if (compress2(target, &size, buffer, static_cast<uLong>(length), level) != Z_OK || size > INT32_MAX)
    {
        MEMORY_LIBC::free(target);
        return false;
    }
    target = static_cast<uint8_t*>(MEMORY_LIBC::reallocate(target, size));
    // set_buffer clears uncompressed_size and replaces length, so the original length is saved
    // before it and recorded after it. The old buffer is released only there, so a failed
    // compression leaves the message intact.
    const int32_t original = length;
    set_buffer(target, static_cast<int32_t>(size));
    uncompressed_size = original;
    return true;
}

bool MESSAGE::uncompress()
{
    if (length == 0)
        return true;
    // A size of 0 means the content is not compressed. The check below lets 100 stored bytes claim
    // at most 103264.
    if (uncompressed_size <= 0)
        return false;
    // The stored size may come from outside: deflate expands at most about
    // 1032 to 1, and no message is larger than a data device reads.
    if (uncompressed_size > MAX_DATA_LENGTH || int64_t(uncompressed_size) > int64_t(length) * 1032 + 64)
        return false;
    uLongf size = static_cast<uLongf>(uncompressed_size);
    auto* target = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size));
    // Fewer bytes than recorded would leave the length beyond the buffer.
    if (::uncompress(target, &size, buffer, static_cast<uLong>(length)) != Z_OK ||
        size != static_cast<uLongf>(uncompressed_size))
    {
        MEMORY_LIBC::free(target);
        return false;
    }
    // This also sets uncompressed_size to 0, which marks the content as plain and lets compress
    // run again.
    set_buffer(target, static_cast<int32_t>(size));
    return true;
}
