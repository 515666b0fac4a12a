// Texts on a data device, and the bounded reading of lengths from outside.
#include "tarn_libs/platform/code/data_device.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
    // Read in steps of this size once a length is larger, so memory follows
    // the bytes that arrive rather than the length that was claimed.
    constexpr int64_t READ_STEP = 64 * 1024;
}

// Fills bytes in growing steps: each step is at least 64 KiB and otherwise as large as what has
// already arrived, so the size at most doubles per read. For a length of 200000 the reads are
// 65536, 65536 and 68928 bytes. A length of 0 succeeds without touching the device.
bool DATA_DEVICE::read_bounded(int64_t length, std::string& bytes) const
{
    bytes.clear();
    if (length < 0 || length > MAX_DATA_LENGTH)
    {
        error = 1;
        return false;
    }
    while (static_cast<int64_t>(bytes.size()) < length)
    {
        const int64_t have = static_cast<int64_t>(bytes.size());
        const int64_t step = std::min(length - have, std::max(READ_STEP, have));
        bytes.resize(static_cast<size_t>(have + step));
        const int64_t got = read_data_block(reinterpret_cast<uint8_t*>(bytes.data() + have), step);
        if (got != step)
        {
            // A failed block read may return a negative count, so it is clamped to 0 before the
            // unread tail is trimmed; bytes then holds just what arrived.
            bytes.resize(static_cast<size_t>(have + std::max<int64_t>(got, 0)));
            error = 1;
            return false;
        }
    }
    error = 0;
    return true;
}

void DATA_DEVICE::call_read_hooks(char* text) const
{
    // Each hook gets a fresh copy of the text as the previous hook left it.
    auto copy_of = [](const char* from) {
        const size_t size = std::strlen(from) + 1;
        std::unique_ptr<char[]> copy(new char[size]);
        std::memcpy(copy.get(), from, size);
        return copy;
    };
    // The callback runs before the translator, which sees its changes. Neither is told how much
    // room text has, and an array from the allocating read fits its text exactly, so a hook must
    // not lengthen it.
    if (text_read_callback)
        text_read_callback(text, copy_of(text).get());
    if (text_translator)
        text_translator->translate(text, copy_of(text).get());
}

bool DATA_DEVICE::read_dynamic_text(char*& text, uint8_t raw) const
{
    // Cleared first, so that text is null after every failure as well as for an empty text, and
    // delete[] on it is harmless either way.
    text = nullptr;
    int32_t length = 0;
    if (!(*this >> length))
        return false;
    if (length <= 0)
        return true;
    std::string bytes;
    if (!read_bounded(length, bytes))
        return false;
    text = new char[bytes.size() + 1];
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    if (!raw)
        call_read_hooks(text);
    return true;
}

bool DATA_DEVICE::read_dynamic_text(char* buffer, int64_t size, uint8_t raw) const
{
    if (!buffer || size < 1)
    {
        error = 1;
        return false;
    }
    buffer[0] = '\0';
    int32_t length = 0;
    if (!(*this >> length))
        return false;
    if (length <= 0)
        return true;
    if (length > MAX_DATA_LENGTH)
    {
        error = 1;
        return false;
    }
    // With size 16 and a length of 20, 15 bytes are kept and 5 go to scrap below.
    const int64_t kept = std::min<int64_t>(length, size - 1);
    const int64_t got = read_data_block(reinterpret_cast<uint8_t*>(buffer), kept);
    // Terminated before the count is checked, so buffer is a valid C string even after a short
    // read.
    buffer[std::max<int64_t>(got, 0)] = '\0';
    if (got != kept)
    {
        error = 1;
        return false;
    }
    // The rest of the text is consumed and dropped.
    uint8_t scrap[4096];
    // Without this the next read from the device would start in the middle of this text.
    for (int64_t left = length - kept; left > 0;)
    {
        const int64_t step = std::min<int64_t>(left, sizeof scrap);
        if (read_data_block(scrap, step) != step)
        {
            error = 1;
            return false;
        }
        left -= step;
    }
    error = 0;
    if (!raw)
        call_read_hooks(buffer);
    return true;
}

bool DATA_DEVICE::write_dynamic_text(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(INT32_MAX))
    {
        error = 1;
        return false;
    }
    if (!(*this << static_cast<int32_t>(length)))
        return false;
    if (length)
    {
        const int64_t wrote = write_data_block(reinterpret_cast<const uint8_t*>(text), static_cast<int64_t>(length));
        error = wrote != static_cast<int64_t>(length);
        if (error)
            return false;
    }
    // Reached for an empty text too, and passed null when text is null.
    if (text_written_callback)
        text_written_callback(text);
    return true;
}

bool DATA_DEVICE::operator<<(const HXCORE::STRING& string)
{
    const int32_t count = string.get_length();
    if (!(*this << count))
        return false;
    // One block, byte for byte what unit-by-unit writes would give.
    std::u16string units(static_cast<size_t>(count), u'\0');
    for (int32_t i = 0; i < count; ++i)
        units[static_cast<size_t>(i)] = needs_swap() ? swapped(string.get_char(i)) : string.get_char(i);
    // An empty string is its count alone: nothing more is written, and 0 matches the expected 0
    // below.
    const int64_t wrote = count ? write_data_block(reinterpret_cast<const uint8_t*>(units.data()), int64_t{count} * 2) : 0;
    error = wrote != int64_t{count} * 2;
    return !error;
}

bool DATA_DEVICE::operator>>(HXCORE::STRING& string) const
{
    int32_t count = 0;
    if (!(*this >> count))
        return false;
    if (count <= 0)
    {
        string.clear();
        return true;
    }
    std::string bytes;
    // The count is widened before doubling, which could overflow 32 bits. The cap applies to
    // bytes, so at most 33554432 units are accepted.
    if (!read_bounded(int64_t{count} * 2, bytes))
        return false;
    std::u16string units(static_cast<size_t>(count), u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    if (needs_swap())
        for (char16_t& unit : units)
            unit = swapped(unit);
    // The string is replaced only here, once all units have arrived and been swapped, which keeps
    // its old value through a failed read.
    string.set(units.data(), count);
    return true;
}
