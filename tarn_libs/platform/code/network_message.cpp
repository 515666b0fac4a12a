// The network message's header, trailer and body encryption.
#include "tarn_libs/platform/code/network_message.h"

#include "host/entropy.h"
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/xxtea.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

using HXCORE::MEMORY_LIBC;

namespace
{
    constexpr int32_t SAMPLE_COUNT = 10;
    constexpr int32_t SAMPLE_STEP = 5;
    constexpr int32_t BLOCK = 64;  // an encrypted body is a multiple of this before doubling

    // Cipher words are little-endian whatever the host.
    uint32_t load_le(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    void store_le(uint8_t* bytes, uint32_t word)
    {
        bytes[0] = static_cast<uint8_t>(word);
        bytes[1] = static_cast<uint8_t>(word >> 8);
        bytes[2] = static_cast<uint8_t>(word >> 16);
        bytes[3] = static_cast<uint8_t>(word >> 24);
    }

    // Drawing filler again until the cipher text is safe ends after one
    // draw almost always (8 ids in 65536 are unsafe); the bound only keeps
    // a broken generator from looping.
    constexpr int FILLER_DRAWS = 64;

    // Filler carries nothing, so any generator serves: xorshift64*, one per
    // thread, seeded from the kernel once.
    uint8_t filler_byte()
    {
        thread_local uint64_t state = [] {
            uint64_t seed = 0;
            if (!host::fill_random_bytes(&seed, sizeof seed))
                seed = reinterpret_cast<uintptr_t>(&seed) ^ 0x9E3779B97F4A7C15ULL;
            return seed | 1;
        }();
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint8_t>((state * 0x2545F4914F6CDD1DULL) >> 56);
    }

    // Ping, pong and the two handshake messages, which a receiver may
    // recognise on the raw body before it decrypts anything. Checked in both
    // byte orders, so no reading of the header's order byte matters.
    bool starts_like_system_message(const uint8_t* body)
    {
        for (const uint16_t id : {uint16_t(body[0] << 8 | body[1]), uint16_t(body[1] << 8 | body[0])})
            if (id == 30000 || id == 30010 || id == 30100 || id == 30110)
                return true;
        return false;
    }

    // Runs XXTEA over the first n words of bytes, in place.
    bool run_cipher(uint8_t* bytes, int32_t n, const int32_t key[4], bool encode)
    {
        if (n < 2)
            return false;
        uint32_t cipher_key[4];
        for (int i = 0; i < 4; ++i)
            cipher_key[i] = static_cast<uint32_t>(key[i]);
        uint32_t* words = static_cast<uint32_t*>(MEMORY_LIBC::allocate(size_t(n) * 4));
        for (int32_t i = 0; i < n; ++i)
            words[i] = load_le(bytes + 4 * i);
        const int32_t done =
            encode ? XXTEA::xxtea_encode(words, n, cipher_key) : XXTEA::xxtea_decode(words, n, cipher_key);
        for (int32_t i = 0; i < n; ++i)
            store_le(bytes + 4 * i, words[i]);
        MEMORY_LIBC::free(words, size_t(n) * 4);
        return done == 1;
    }
}

NETWORK_MESSAGE::NETWORK_MESSAGE() : MESSAGE(HEADER_SIZE) {}

NETWORK_MESSAGE& NETWORK_MESSAGE::operator=(const NETWORK_MESSAGE& other)
{
    MESSAGE::operator=(other);
    time_stamp_1 = other.time_stamp_1;
    time_stamp_2 = other.time_stamp_2;
    time_stamp_3 = other.time_stamp_3;
    return *this;
}

void NETWORK_MESSAGE::move_from(NETWORK_MESSAGE& other)
{
    MESSAGE::move_from(other);
    time_stamp_1 = other.time_stamp_1;
    time_stamp_2 = other.time_stamp_2;
    time_stamp_3 = other.time_stamp_3;
}

void NETWORK_MESSAGE::pack_header(uint32_t reply_callback, uint32_t reply_user, uint32_t echoed_callback,
                                  uint32_t echoed_user)
{
    // Room for the header without changing the length: the first write of
    // a body into an empty message clears it again.
    if (!allocate_buffer(HEADER_SIZE))
        return;
    buffer[0] = static_cast<uint8_t>(byte_order);
    std::memcpy(buffer + 1, &reply_callback, 4);
    std::memcpy(buffer + 5, &reply_user, 4);
    if (echoed_callback != 0)
        std::memcpy(buffer + 9, &echoed_callback, 4);
    if (echoed_user != 0)
        std::memcpy(buffer + 13, &echoed_user, 4);
}

void NETWORK_MESSAGE::unpack_header(uint32_t& reply_callback, uint32_t& reply_user, uint32_t& echoed_callback,
                                    uint32_t& echoed_user)
{
    if (!buffer || length < HEADER_SIZE)
        return;
    byte_order = static_cast<BYTEORDER_TYPE>(buffer[0]);
    std::memcpy(&reply_callback, buffer + 1, 4);
    std::memcpy(&reply_user, buffer + 5, 4);
    std::memcpy(&echoed_callback, buffer + 9, 4);
    std::memcpy(&echoed_user, buffer + 13, 4);
}

int32_t NETWORK_MESSAGE::get_crc(int32_t n) const
{
    if (n > length)
        n = length;  // never sample past the content
    if (n < HEADER_SIZE + 1 || !buffer)
        return 0;
    uint8_t sample[SAMPLE_COUNT];
    for (int32_t k = 0; k < SAMPLE_COUNT; ++k)
    {
        const int32_t offset = HEADER_SIZE + SAMPLE_STEP * k;
        sample[k] = offset < n ? buffer[offset] : 0;
    }
    return static_cast<int32_t>(crc32(0, sample, SAMPLE_COUNT));
}

void NETWORK_MESSAGE::append_trailer(int32_t peer_version)
{
    const uint32_t crc = static_cast<uint32_t>(get_crc(length));
    set_pos(0, 1);
    if (peer_version >= 1)
    {
        if (!(*this << encrypted) || !(*this << uint8_t(2)))
            return;
    }
    else if (!(*this << uint8_t(1)))
        return;
    *this << crc;
}

int32_t NETWORK_MESSAGE::remove_trailer()
{
    if (length < HEADER_SIZE + 5)
        return TRAILER_TOO_SHORT;
    set_pos(5, 1);
    uint8_t version = 0;
    if (!(*this >> version) || version == 0)
    {
        shrink_buffer(5);
        set_pos(0, 0);
        return TRAILER_BAD_VERSION;
    }
    uint32_t stored = 0;
    if (!(*this >> stored))
    {
        shrink_buffer(5);
        set_pos(0, 0);
        return TRAILER_BAD_CRC;
    }
    if (version > 1)
    {
        if (static_cast<uint32_t>(get_crc(length - 6)) != stored)
        {
            shrink_buffer(6);
            set_pos(0, 0);
            return TRAILER_BAD_CRC;
        }
        const uint8_t flag = buffer[length - 6];
        if (flag > 1)
        {
            cursor = length - 5;  // behind the flag; the trailer stays
            return TRAILER_BAD_FLAG;
        }
        encrypted = flag;
        shrink_buffer(6);
        set_pos(0, 0);
        return TRAILER_OK;
    }
    const bool matches = static_cast<uint32_t>(get_crc(length - 5)) == stored;
    shrink_buffer(5);
    set_pos(0, 0);
    return matches ? TRAILER_OK : TRAILER_BAD_CRC;
}

bool NETWORK_MESSAGE::trailer_marks_encrypted() const
{
    // The version byte sits 5 bytes before the end; from 2 up the trailer
    // is 6 bytes long and its first byte is the flag.
    return buffer && length >= HEADER_SIZE + 6 && buffer[length - 5] >= 2 && buffer[length - 6] == 1;
}

const char* NETWORK_MESSAGE::validation_warning(int32_t result)
{
    switch (result)
    {
    case TRAILER_OK: return nullptr;
    case TRAILER_TOO_SHORT: return "WARNING: Message failed validation INVALID LENGTH \n";
    case TRAILER_BAD_VERSION: return "WARNING: Message failed validation INVALID VERSION \n";
    default: return "WARNING: Message failed validation INVALID CHECKSUM \n";
    }
}

bool NETWORK_MESSAGE::encrypt_message(const int32_t key[4])
{
    const int64_t body = int64_t(length) - HEADER_SIZE;
    if (!encrypted || body < 1)
        return false;
    int64_t filler = body % BLOCK ? BLOCK - body % BLOCK : 0;
    for (int draw = 0; draw < FILLER_DRAWS; ++draw)
    {
        const int64_t c = body + filler;
        const int64_t total = HEADER_SIZE + 2 * c + 6;
        if (total > INT32_MAX)
            return false;

        // Header, then body + random filler (c bytes), the filler count,
        // and zero filler up to 2c + 6.
        auto* content = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size_t(total), MEMORY_LIBC::FLAG_CLEAR));
        std::memcpy(content, buffer, size_t(HEADER_SIZE + body));
        for (int64_t i = 0; i < filler; ++i)
            content[HEADER_SIZE + body + i] = filler_byte();
        content[HEADER_SIZE + c] = static_cast<uint8_t>(filler);
        if (!run_cipher(content + HEADER_SIZE, static_cast<int32_t>(c / 4), key, true))
        {
            MEMORY_LIBC::free(content, size_t(total));
            return false;
        }
        if (!starts_like_system_message(content + HEADER_SIZE))
        {
            set_buffer(content, static_cast<int32_t>(total));
            return true;
        }
        MEMORY_LIBC::free(content, size_t(total));
        // A body that fills its blocks exactly has no filler to draw again:
        // it takes a whole block of filler, which the count tells the
        // receiver to cut off.
        if (filler == 0)
            filler = BLOCK;
    }
    return false;
}

bool NETWORK_MESSAGE::decrypt_message(const int32_t key[4])
{
    const int32_t body = length - HEADER_SIZE;
    if (!encrypted || body <= 0)
        return false;
    // The sender doubled the body: the cipher text is its first half.
    const int32_t words = body / 8;
    auto* scratch = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size_t(body)));
    std::memcpy(scratch, buffer + HEADER_SIZE, size_t(body));
    if (!run_cipher(scratch, words, key, false))
    {
        MEMORY_LIBC::free(scratch, size_t(body));
        return false;
    }
    const int32_t filler_at = 4 * words;
    const int32_t filler = scratch[filler_at];
    const int32_t plain = HEADER_SIZE + filler_at - filler;
    if (plain < HEADER_SIZE + 1)
    {
        char line[96];
        write_to_console("ENCRYPTION WARNING: Invalid buffer size.\n");
        std::snprintf(line, sizeof line, "ENCRYPTION WARNING: new_buffer_sz = %d\n", plain);
        write_to_console(line);
        std::snprintf(line, sizeof line, "ENCRYPTION WARNING: buffer_padding_pos = %d\n", filler_at);
        write_to_console(line);
        std::snprintf(line, sizeof line, "ENCRYPTION WARNING: buffer_padding = %d\n", filler);
        write_to_console(line);
        MEMORY_LIBC::free(scratch, size_t(body));
        set_pos(0, 0);
        return false;
    }
    auto* content = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size_t(plain)));
    std::memcpy(content, buffer, HEADER_SIZE);
    std::memcpy(content + HEADER_SIZE, scratch, size_t(plain - HEADER_SIZE));
    MEMORY_LIBC::free(scratch, size_t(body));
    set_buffer(content, plain);
    return true;
}
