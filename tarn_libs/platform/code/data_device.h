// DATA_DEVICE: the binary byte stream under data files and network
// messages. It moves blocks, integers in a chosen byte order, texts and
// core strings, and records in `error` whether the last operation failed.
// DATA_DEVICE_CLIENT: a record that serialises itself to a device.
//
// Byte order: bytes depend only on byte_order (0 little-endian, anything
// else big-endian on this little-endian host), never on the host. A new
// device writes PROGRAM_BYTE_ORDER, the order the original launcher wrote,
// so files and messages match it byte for byte.
//
// Lengths and counts read from a device are outside input: they are capped
// at MAX_DATA_LENGTH and memory grows only with the bytes that actually
// arrive. A short read or write is a failure.
#pragma once

#include "hxlibs/hxcore/generic/strings/string.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

enum BYTEORDER_TYPE : int32_t
{
    BYTEORDER_LITTLE = 0,
    BYTEORDER_BIG = 1,
    // Only as an argument of DISK_MANAGER::open_data_file: the file carries
    // a one-byte byte-order header.
    BYTEORDER_FROM_FILE = -1
};

constexpr BYTEORDER_TYPE PROGRAM_BYTE_ORDER = BYTEORDER_BIG;
constexpr BYTEORDER_TYPE HOST_BYTE_ORDER = std::endian::native == std::endian::little ? BYTEORDER_LITTLE : BYTEORDER_BIG;

// Called with a text just read; translate may change it in place. copy is
// a scratch copy of the text, freed after the call.
class TEXT_TRANSLATOR
{
public:
    virtual void translate(char* text, char* copy) = 0;

protected:
    ~TEXT_TRANSLATOR() = default;
};

class DATA_DEVICE
{
public:
    using TEXT_READ_CALLBACK = void (*)(char* text, char* copy);
    using TEXT_WRITTEN_CALLBACK = void (*)(const char* text);

    // The largest text or string a device reads: no record of this system
    // comes near it, and a corrupt or hostile length must not reserve gigabytes.
    static constexpr int32_t MAX_DATA_LENGTH = 64 << 20;

    DATA_DEVICE() = default;
    virtual ~DATA_DEVICE() = default;

    virtual int64_t get_pos() = 0;
    virtual void set_pos(int64_t pos, uint8_t from_end) = 0;
    // A text into a new array (the caller frees it with delete[]); length 0
    // gives null. Hooks are called unless raw. raw has no default in either
    // form: with one, (pointer, 1) could pick either overload.
    virtual bool read_dynamic_text(char*& text, uint8_t raw) const;
    // A text into buffer of size bytes, cut to size - 1 characters; the rest
    // of the text is consumed.
    virtual bool read_dynamic_text(char* buffer, int64_t size, uint8_t raw) const;
    // Bytes moved; fewer than asked at the end of the data.
    virtual int64_t read_data_block(uint8_t* data, int64_t size) const = 0;
    virtual int64_t write_data_block(const uint8_t* data, int64_t size) = 0;

    // A 32-bit length (0 for null) and the bytes, no terminator.
    bool write_dynamic_text(const char* text);

    // A core string: a 32-bit count of UTF-16 units, then each unit as a
    // 16-bit value. A count of 0 or less reads as the empty string; a failed
    // read leaves the string unchanged.
    bool operator<<(const HXCORE::STRING& string);
    bool operator>>(HXCORE::STRING& string) const;

    // Reads length bytes into bytes, which grows with what arrives. False,
    // error set, for a length above MAX_DATA_LENGTH or a short read.
    bool read_bounded(int64_t length, std::string& bytes) const;

    bool operator<<(char value) { return put(value); }
    bool operator<<(signed char value) { return put(value); }
    bool operator<<(unsigned char value) { return put(value); }
    bool operator<<(int16_t value) { return put(value); }
    bool operator<<(uint16_t value) { return put(value); }
    bool operator<<(int32_t value) { return put(value); }
    bool operator<<(uint32_t value) { return put(value); }
    bool operator>>(char& value) const { return get(value); }
    bool operator>>(signed char& value) const { return get(value); }
    bool operator>>(unsigned char& value) const { return get(value); }
    bool operator>>(int16_t& value) const { return get(value); }
    bool operator>>(uint16_t& value) const { return get(value); }
    bool operator>>(int32_t& value) const { return get(value); }
    bool operator>>(uint32_t& value) const { return get(value); }

    // Every stored value is 8, 16 or 32 bits: a 64-bit long would write
    // eight bytes where the formats have four.
    bool operator<<(long) = delete;
    bool operator<<(unsigned long) = delete;
    bool operator<<(long long) = delete;
    bool operator<<(unsigned long long) = delete;
    bool operator>>(long&) const = delete;
    bool operator>>(unsigned long&) const = delete;
    bool operator>>(long long&) const = delete;
    bool operator>>(unsigned long long&) const = delete;

    bool needs_swap() const { return byte_order != HOST_BYTE_ORDER; }

    BYTEORDER_TYPE byte_order = PROGRAM_BYTE_ORDER;
    mutable uint8_t error = 0;
    TEXT_READ_CALLBACK text_read_callback = nullptr;
    TEXT_WRITTEN_CALLBACK text_written_callback = nullptr;
    TEXT_TRANSLATOR* text_translator = nullptr;

protected:
    DATA_DEVICE(const DATA_DEVICE&) = default;
    DATA_DEVICE& operator=(const DATA_DEVICE&) = default;

    // A device that reads ahead into a buffer of its own may show it here:
    // [read_next, read_end) are the next bytes of the stream, and the
    // integer reads take them without a call to read_data_block, which a
    // value-by-value reader otherwise pays for every few bytes. Only a device
    // in a reading state sets them, and it takes read_next back as its
    // position before anything else reads or moves it. A device that sets
    // them cannot be copied: they point into its own buffer.
    mutable const uint8_t* read_next = nullptr;
    mutable const uint8_t* read_end = nullptr;

private:
    template <class T>
    static T swapped(T value)
    {
        using UNSIGNED = std::make_unsigned_t<T>;
        UNSIGNED bits = static_cast<UNSIGNED>(value);
        // The one instruction for the sizes stored; the byte loop, which the
        // compiler does not see through, for anything else.
        if constexpr (sizeof(T) == 2)
            return static_cast<T>(__builtin_bswap16(bits));
        else if constexpr (sizeof(T) == 4)
            return static_cast<T>(__builtin_bswap32(bits));
        UNSIGNED result = 0;
        for (size_t i = 0; i < sizeof(T); ++i, bits = static_cast<UNSIGNED>(bits >> 8))
            result = static_cast<UNSIGNED>((result << 8) | (bits & 0xFF));
        return static_cast<T>(result);
    }

    template <class T>
    bool put(T value)
    {
        if constexpr (sizeof(T) > 1)
            if (needs_swap())
                value = swapped(value);
        error = write_data_block(reinterpret_cast<const uint8_t*>(&value), sizeof value) != sizeof value;
        return !error;
    }

    template <class T>
    bool get(T& value) const
    {
        T read{};
        if (read_end - read_next >= static_cast<std::ptrdiff_t>(sizeof read))
        {
            std::memcpy(&read, read_next, sizeof read);
            read_next += sizeof read;
            error = 0;
        }
        else
        {
            error = read_data_block(reinterpret_cast<uint8_t*>(&read), sizeof read) != sizeof read;
            if (error)
                return false;
        }
        if constexpr (sizeof(T) > 1)
            if (needs_swap())
                read = swapped(read);
        value = read;
        return true;
    }

    void call_read_hooks(char* text) const;
};

class DATA_DEVICE_CLIENT
{
public:
    virtual bool get_from_data_device(DATA_DEVICE const& device) = 0;
    virtual bool put_to_data_device(DATA_DEVICE& device) const = 0;

protected:
    ~DATA_DEVICE_CLIENT() = default;
};
