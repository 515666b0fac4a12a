// Test-side tar and gzip writer: builds archive bytes header by header,
// with the checksum computed, so that a test can make any good or hostile
// archive in a few lines. Test code only.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tar_builder
{
    struct ENTRY
    {
        std::string name;
        std::string data;
        char type = '0';
        uint32_t mode = 0644;
        std::string prefix;       // written only with the POSIX magic
        bool posix_magic = true;  // "ustar\0" "00"; else the old GNU "ustar  \0"
        // Hostile headers: a raw size field (12 bytes, no terminator added)
        // and a checksum off by one.
        std::optional<std::string> size_field;
        std::optional<std::string> mode_field;
        bool bad_checksum = false;
        // The size the header states when it must differ from data.size().
        std::optional<uint64_t> stated_size;
    };

    inline void put_field(std::string& block, size_t offset, size_t length, const std::string& value)
    {
        std::memcpy(&block[offset], value.data(), value.size() < length ? value.size() : length);
    }

    inline std::string octal(uint64_t value, int digits)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(value));
        return text;
    }

    inline std::string header(const ENTRY& entry)
    {
        std::string block(512, '\0');
        put_field(block, 0, 100, entry.name);
        put_field(block, 100, 8, entry.mode_field ? *entry.mode_field : octal(entry.mode, 7));
        put_field(block, 108, 8, octal(1000, 7));
        put_field(block, 116, 8, octal(1000, 7));
        put_field(block, 124, 12, entry.size_field ? *entry.size_field
                                                   : octal(entry.stated_size ? *entry.stated_size : entry.data.size(), 11));
        put_field(block, 136, 12, octal(1700000000, 11));
        block[156] = entry.type;
        if (entry.posix_magic)
        {
            put_field(block, 257, 6, std::string("ustar\0", 6));
            put_field(block, 263, 2, "00");
            put_field(block, 345, 155, entry.prefix);
        }
        else
            put_field(block, 257, 8, std::string("ustar  \0", 8));
        std::memset(&block[148], ' ', 8);
        uint32_t sum = 0;
        for (unsigned char c : block)
            sum += c;
        if (entry.bad_checksum)
            sum += 1;
        put_field(block, 148, 8, octal(sum, 6) + std::string("\0 ", 2));
        return block;
    }

    inline std::string padded(const std::string& data)
    {
        return data + std::string((512 - data.size() % 512) % 512, '\0');
    }

    // The header and the data, padded to whole blocks.
    inline std::string entry(const ENTRY& spec)
    {
        return header(spec) + padded(spec.data);
    }

    inline std::string file(const std::string& name, const std::string& data, uint32_t mode = 0644)
    {
        ENTRY spec;
        spec.name = name;
        spec.data = data;
        spec.mode = mode;
        return entry(spec);
    }

    inline std::string folder(const std::string& name)
    {
        ENTRY spec;
        spec.name = name;
        spec.type = '5';
        spec.mode = 0755;
        return entry(spec);
    }

    // A GNU long-name record ('L') for the entry that follows.
    inline std::string long_name(const std::string& name)
    {
        ENTRY spec;
        spec.name = "././@LongLink";
        spec.type = 'L';
        spec.data = name + std::string(1, '\0');
        return entry(spec);
    }

    // One pax record, its length counting itself.
    inline std::string pax_record(const std::string& key, const std::string& value)
    {
        const std::string body = " " + key + "=" + value + "\n";
        size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length)
            ++length;
        return std::to_string(length) + body;
    }

    inline std::string pax(const std::string& records)
    {
        ENTRY spec;
        spec.name = "PaxHeaders/entry";
        spec.type = 'x';
        spec.data = records;
        return entry(spec);
    }

    inline std::string end()
    {
        return std::string(1024, '\0');
    }

    // Bytes in the gzip format, as one member.
    inline std::string gzip(const std::string& bytes, int level = 6)
    {
        z_stream stream{};
        deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }
}
