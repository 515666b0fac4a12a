// Decoding and checking tar headers, extended records and entry paths.
#include "tarn_libs/modules/code/misc/tar_format.h"

#include <cstring>
#include <string_view>

namespace
{
    // Up to the first NUL, at most length bytes.
    size_t field_length(const uint8_t* field, size_t length)
    {
        // A name that fills its field, as add_file writes one of exactly 100 bytes, has no NUL at
        // all, so the search stops at the field's width.
        const void* nul = std::memchr(field, 0, length);
        return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : length;
    }

    // The name decides only for plain-file types, so it must be the joined one: type '0' with
    // "docs/" gives FOLDER, and with "docs" gives FILE.
    TAR_ENTRY_KIND kind_of(char type, const char* name)
    {
        switch (type)
        {
        case '\0':
        case '0':
        case '7':
        {
            // Old writers mark folders by the name alone.
            const size_t length = std::strlen(name);
            return length > 0 && name[length - 1] == '/' ? TAR_ENTRY_KIND::FOLDER : TAR_ENTRY_KIND::FILE;
        }
        case '5':
            return TAR_ENTRY_KIND::FOLDER;
        case '1':
        case '2':
            return TAR_ENTRY_KIND::LINK;
        case '3':
        case '4':
        case '6':
            return TAR_ENTRY_KIND::NODE;
        case 'L':
            return TAR_ENTRY_KIND::LONG_NAME;
        case 'x':
            return TAR_ENTRY_KIND::PAX;
        case 'g':
        case 'K':
        case 'V':
            return TAR_ENTRY_KIND::METADATA;
        default:
            return TAR_ENTRY_KIND::UNSUPPORTED;
        }
    }

    // Extended records, long names, metadata and unknown types count as having data, so their size
    // survives and a reader can find the header behind them.
    bool has_data(TAR_ENTRY_KIND kind)
    {
        return kind != TAR_ENTRY_KIND::FOLDER && kind != TAR_ENTRY_KIND::LINK && kind != TAR_ENTRY_KIND::NODE;
    }
}

bool tar_parse_octal(const uint8_t* field, size_t length, uint64_t& value)
{
    value = 0;
    size_t i = 0;
    if (length > 0 && (field[0] & 0x80))
        return false;  // base-256: only for sizes no archive of ours may have
    while (i < length && field[i] == ' ')
        ++i;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i)
    {
        // Tested before multiplying: a value of 2^61 or more times 8 would wrap around 64 bits.
        if (value >> 61)
            return false;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    }
    // A blank or empty field passes as 0. In "000644 " the digits stop at the space with value 420
    // (0644); what follows the terminator is not looked at.
    return i == length || field[i] == 0 || field[i] == ' ';
}

uint32_t tar_header_checksum(const uint8_t* block)
{
    uint32_t sum = 0;
    // The checksum field counts as eight spaces (256 in all) whatever it holds, so add_file can
    // sum the block before storing the result in it.
    for (size_t i = 0; i < static_cast<size_t>(TAR_BLOCK_SIZE); ++i)
        sum += (i >= TAR_CHECKSUM_OFFSET && i < TAR_CHECKSUM_OFFSET + TAR_CHECKSUM_LENGTH) ? ' ' : block[i];
    return sum;
}

TAR_BLOCK_STATUS tar_decode_header(const uint8_t* block, TAR_HEADER& header)
{
    header = TAR_HEADER{};
    bool zero = true;
    int32_t signed_sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(TAR_BLOCK_SIZE); ++i)
    {
        zero = zero && block[i] == 0;
        const bool in_checksum = i >= TAR_CHECKSUM_OFFSET && i < TAR_CHECKSUM_OFFSET + TAR_CHECKSUM_LENGTH;
        // Bytes from 0x80 up make the two sums differ: 0xE9 adds 233 to the unsigned sum but takes
        // 23 from this one.
        signed_sum += in_checksum ? ' ' : static_cast<int8_t>(block[i]);
    }
    // Must come before the checksum test: a zero block stores 0 but sums to 256, so the archive's
    // end would be reported as BAD.
    if (zero)
        return TAR_BLOCK_STATUS::ZERO_BLOCK;

    uint64_t stored = 0, mode = 0;
    if (!tar_parse_octal(block + TAR_CHECKSUM_OFFSET, TAR_CHECKSUM_LENGTH, stored) ||
        (stored != tar_header_checksum(block) && static_cast<int64_t>(stored) != signed_sum))
        return TAR_BLOCK_STATUS::BAD;
    if (!tar_parse_octal(block + TAR_SIZE_OFFSET, TAR_SIZE_LENGTH, header.size) ||
        !tar_parse_octal(block + TAR_MODE_OFFSET, TAR_MODE_LENGTH, mode))
        return TAR_BLOCK_STATUS::BAD;
    // Keeps the permission and set-id bits and drops file type bits: 0100644 becomes 0644.
    header.mode = static_cast<uint32_t>(mode & 07777);

    size_t used = 0;
    // The comparison includes the NUL, so the GNU magic, with a space in its sixth byte, does not
    // match.
    if (std::memcmp(block + TAR_MAGIC_OFFSET, "ustar\0", 6) == 0)
    {
        const size_t prefix = field_length(block + TAR_PREFIX_OFFSET, TAR_PREFIX_LENGTH);
        if (prefix > 0)
        {
            std::memcpy(header.name, block + TAR_PREFIX_OFFSET, prefix);
            header.name[prefix] = '/';
            used = prefix + 1;
        }
    }
    const size_t name = field_length(block + TAR_NAME_OFFSET, TAR_NAME_LENGTH);
    std::memcpy(header.name + used, block + TAR_NAME_OFFSET, name);
    // At the longest, 155 + 1 + 100 bytes come before this terminator, which then takes the last
    // of the 257 in header.name.
    header.name[used + name] = '\0';

    header.type = static_cast<char>(block[TAR_TYPE_OFFSET]);
    header.kind = kind_of(header.type, header.name);
    // plan_header checks this size against the room left and TAR_STREAM counts it into needed_end,
    // so a folder's leftover size could make a whole archive look cut short.
    if (!has_data(header.kind))
        header.size = 0;
    return TAR_BLOCK_STATUS::HEADER;
}

bool tar_parse_pax(const char* data, size_t length, std::string& path, bool& has_path, uint64_t& size, bool& has_size)
{
    has_path = false;
    has_size = false;
    size_t at = 0;
    while (at < length)
    {
        // Writers pad the last block with NULs after the records.
        if (data[at] == '\0')
        {
            for (; at < length; ++at)
                if (data[at] != '\0')
                    return false;
            return true;
        }
        // In "12 path=a/b\n" the record is 12 bytes: two digits, a space, "path=", "a/b" and the
        // newline. The key starts at offset 3 and the value ends before offset 11.
        size_t record = 0, i = at;
        for (; i < length && data[i] >= '0' && data[i] <= '9'; ++i)
        {
            record = record * 10 + static_cast<size_t>(data[i] - '0');
            // Stopping as soon as the number passes the buffer's length also keeps a long run of
            // digits from overflowing it.
            if (record > length)
                return false;
        }
        // A record counts its own length field and the space behind it; a
        // shorter one (0 among them) would put its end before its start.
        if (i == at || i >= length || data[i] != ' ' || record <= i - at || record > length - at ||
            data[at + record - 1] != '\n')
            return false;
        const char* key = data + i + 1;
        const char* end = data + at + record - 1;  // the '\n'
        if (key > end)
            return false;
        // The first '=' splits the record, so a value may hold more of them.
        const char* equals = static_cast<const char*>(std::memchr(key, '=', static_cast<size_t>(end - key)));
        if (!equals)
            return false;
        const std::string_view name(key, static_cast<size_t>(equals - key));
        const std::string_view value(equals + 1, static_cast<size_t>(end - equals - 1));
        // Sparse files keep a map of their holes in the data: unpacked as
        // they stand they would get the wrong bytes.
        if (name.substr(0, 11) == "GNU.sparse.")
            return false;
        if (name == "path")
        {
            // A NUL inside the path would cut the name short once it is handled as a C string.
            if (value.size() > TAR_MAX_PATH || value.find('\0') != std::string_view::npos)
                return false;
            // A repeated key overwrites the earlier value, so the last record wins.
            path.assign(value);
            has_path = true;
        }
        else if (name == "size")
        {
            uint64_t number = 0;
            if (value.empty())
                return false;
            for (char c : value)
            {
                // The limit leaves room for any next digit, 9 included, before number is
                // multiplied by 10.
                if (c < '0' || c > '9' || number > (UINT64_MAX - 9) / 10)
                    return false;
                number = number * 10 + static_cast<uint64_t>(c - '0');
            }
            size = number;
            has_size = true;
        }
        at += record;
    }
    return true;
}

bool tar_check_entry_path(const char* name, std::string& path, bool& ends_with_separator)
{
    // On a false return path may hold the parts accepted so far; it is complete only on true.
    path.clear();
    ends_with_separator = false;
    const size_t length = std::strlen(name);
    if (length == 0 || name[0] == '/' || name[0] == '\\')
        return false;
    size_t depth = 0, start = 0;
    while (start < length)
    {
        size_t end = start;
        while (end < length && name[end] != '/' && name[end] != '\\')
            ++end;
        const std::string_view part(name + start, end - start);
        // For "a/b/" (length 4) the part "b" ends at 3 and is last, while in "a//" the first part
        // is not, so the empty one behind it is refused.
        const bool last = end >= length - 1;  // nothing, or only the separator, follows
        if (part.empty() || part.size() > TAR_MAX_COMPONENT)
            return false;
        if (part == "..")
        {
            // Checked at each step, not on the total: "a/../../b" fails at its second "..".
            // TAR_EXTRACTOR::enter relies on this when it drops a level for each "..".
            if (depth == 0)
                return false;
            --depth;
        }
        else if (part != ".")
        {
            if (++depth > TAR_MAX_DEPTH)
                return false;
        }
        // "a/../b" is written out unchanged, not shortened to "b", so the extractor still makes
        // folder "a" on its way.
        if (part != ".")
        {
            if (!path.empty())
                path += '/';
            path.append(part);
        }
        if (last)
        {
            ends_with_separator = end < length;
            break;
        }
        start = end + 1;
    }
    // "." and "./" give an empty path and true; open_entry accepts that for a folder and refuses
    // it for a file.
    return path.size() <= TAR_MAX_PATH;
}
