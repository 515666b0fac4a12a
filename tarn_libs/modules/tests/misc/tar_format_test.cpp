// Tar headers, extended records and entry paths: what passes the checks,
// and what every hostile variant is refused for.
#include "tarn_libs/modules/code/misc/tar_format.h"
#include "testing/tar_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    using tar_builder::ENTRY;

    // The other fields of the entry keep the builder's defaults. The cases below set one of them
    // on the returned entry, such as stated_size, prefix or size_field, before building the
    // header. Without such an override the size follows the data: "12345" is expected to decode to
    // 5.
    ENTRY named(const std::string& name, char type = '0', const std::string& data = "")
    {
        ENTRY entry;
        entry.name = name;
        entry.type = type;
        entry.data = data;
        return entry;
    }

    // Rewrites the checksum after a test changed the block by hand.
    void reseal(std::string& block)
    {
        // The checksum is defined over the block with its own eight bytes read as spaces, so the
        // old value must be blanked before summing. Left in place, its digits would be counted too
        // and the new sum would be wrong.
        std::memset(&block[148], ' ', 8);
        uint32_t sum = 0;
        // Unsigned bytes make this the standard sum, where a byte such as 0xC3 adds 195. Even 512
        // bytes of 0xFF come to 130560, which is 377000 in octal, so six digits are enough.
        for (unsigned char c : block)
            sum += c;
        // Six digits, a NUL and a space fill the eight bytes. The length 2 is needed because a
        // string built from the bare literal would stop at its NUL and come out empty.
        tar_builder::put_field(block, 148, 8, tar_builder::octal(sum, 6) + std::string("\0 ", 2));
    }

    TAR_BLOCK_STATUS decode(const std::string& block, TAR_HEADER& header)
    {
        // Only a pointer is passed on, with no length, so the caller's string must hold a whole
        // 512-byte tar block.
        return tar_decode_header(reinterpret_cast<const uint8_t*>(block.data()), header);
    }
}

TEST(TarFormat, HeadersDecodeToNameSizeModeAndKind)
{
    struct CASE
    {
        const char* why;
        // The block is built only when the loop calls this, inside the case's trace. The case with
        // the 100-byte name captures that string by reference, so the string has to outlive the
        // table.
        std::function<std::string()> block;
        TAR_BLOCK_STATUS status;
        std::string name;
        // The size expected after decoding, which may differ from the header's field: the folder
        // states 1024 and the hard link 512, yet both must give 0. Otherwise a reader would skip
        // data blocks that are not there.
        uint64_t size;
        TAR_ENTRY_KIND kind;
    };
    const std::string hundred(100, 'n');
    // Size fields are octal: "144" is 64 + 32 + 4 = 100, and a 1 followed by eleven zeros is 8^11
    // = 2^33. For rows that expect BAD or ZERO_BLOCK, the name, size and kind only fill the
    // columns and are not compared.
    const CASE cases[] = {
        {"a plain file", [] { return tar_builder::header(named("dir/a.txt", '0', "12345")); },
         TAR_BLOCK_STATUS::HEADER, "dir/a.txt", 5, TAR_ENTRY_KIND::FILE},
        {"old writers: NUL type", [] { return tar_builder::header(named("a", '\0', "x")); },
         TAR_BLOCK_STATUS::HEADER, "a", 1, TAR_ENTRY_KIND::FILE},
        {"contiguous file is a file", [] { return tar_builder::header(named("a", '7', "xy")); },
         TAR_BLOCK_STATUS::HEADER, "a", 2, TAR_ENTRY_KIND::FILE},
        {"a name of 100 bytes has no terminator", [&] { return tar_builder::header(named(hundred)); },
         TAR_BLOCK_STATUS::HEADER, hundred, 0, TAR_ENTRY_KIND::FILE},
        {"old-style folder: a file name ending with '/'", [] { return tar_builder::header(named("skins/", '\0')); },
         TAR_BLOCK_STATUS::HEADER, "skins/", 0, TAR_ENTRY_KIND::FOLDER},
        {"a folder's size field carries no data",
         [] { ENTRY e = named("d", '5'); e.stated_size = 1024; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::HEADER, "d", 0, TAR_ENTRY_KIND::FOLDER},
        {"symbolic link", [] { return tar_builder::header(named("l", '2')); },
         TAR_BLOCK_STATUS::HEADER, "l", 0, TAR_ENTRY_KIND::LINK},
        {"hard link with a size", [] { ENTRY e = named("l", '1'); e.stated_size = 512; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::HEADER, "l", 0, TAR_ENTRY_KIND::LINK},
        {"device", [] { return tar_builder::header(named("dev", '3')); },
         TAR_BLOCK_STATUS::HEADER, "dev", 0, TAR_ENTRY_KIND::NODE},
        {"GNU long name keeps its size", [] { return tar_builder::header(named("././@LongLink", 'L', "long")); },
         TAR_BLOCK_STATUS::HEADER, "././@LongLink", 4, TAR_ENTRY_KIND::LONG_NAME},
        {"pax record", [] { return tar_builder::header(named("h", 'x', "abc")); },
         TAR_BLOCK_STATUS::HEADER, "h", 3, TAR_ENTRY_KIND::PAX},
        {"global pax record", [] { return tar_builder::header(named("g", 'g', "abc")); },
         TAR_BLOCK_STATUS::HEADER, "g", 3, TAR_ENTRY_KIND::METADATA},
        {"sparse files are not unpacked", [] { return tar_builder::header(named("s", 'S', "abc")); },
         TAR_BLOCK_STATUS::HEADER, "s", 3, TAR_ENTRY_KIND::UNSUPPORTED},
        {"POSIX prefix joins the name",
         [] { ENTRY e = named("name.txt"); e.prefix = "deep/folder"; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::HEADER, "deep/folder/name.txt", 0, TAR_ENTRY_KIND::FILE},
        {"old GNU headers keep times where the prefix would be",
         [] { ENTRY e = named("name.txt"); e.posix_magic = false; std::string b = tar_builder::header(e);
              // In a POSIX header the prefix starts at offset 345, so these digits would be joined
              // to the name if the decoder ignored the magic. The block is resealed because the
              // edit comes after the checksum was written; without that it would be refused before
              // the name mattered.
              tar_builder::put_field(b, 345, 12, "14567012345"); reseal(b); return b; },
         TAR_BLOCK_STATUS::HEADER, "name.txt", 0, TAR_ENTRY_KIND::FILE},
        {"leading spaces in a size", [] { ENTRY e = named("a"); e.size_field = "        144 "; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::HEADER, "a", 100, TAR_ENTRY_KIND::FILE},
        {"12 octal digits: a size beyond 32 bits",
         [] { ENTRY e = named("a"); e.size_field = "100000000000"; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::HEADER, "a", uint64_t{1} << 33, TAR_ENTRY_KIND::FILE},
        {"end of the archive", [] { return std::string(512, '\0'); },
         TAR_BLOCK_STATUS::ZERO_BLOCK, "", 0, TAR_ENTRY_KIND::FILE},
        {"checksum off by one", [] { ENTRY e = named("a", '0', "x"); e.bad_checksum = true; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
        {"garbage block", [] { return std::string(512, 'A'); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
        {"a digit that is not octal", [] { ENTRY e = named("a"); e.size_field = "00000000009 "; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
        {"a letter inside the size", [] { ENTRY e = named("a"); e.size_field = "0000001x000 "; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
        {"base-256 size", [] { ENTRY e = named("a"); e.size_field = std::string("\x80\0\0\0\0\0\0\0\0\0\x10\0", 12);
                               // The length 12 keeps the NUL bytes in the field. The high bit of
                               // the first byte marks a base-256 number, here 0x1000 or 4096, and
                               // the test requires a refusal rather than some other size.
                               return tar_builder::header(e); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
        {"a mode that is not octal", [] { ENTRY e = named("a"); e.mode_field = "0007z5 "; return tar_builder::header(e); },
         TAR_BLOCK_STATUS::BAD, "", 0, TAR_ENTRY_KIND::FILE},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        TAR_HEADER header;
        ASSERT_EQ(decode(c.block(), header), c.status);
        // A zero block or a bad one promises nothing about the header's fields, so only the status
        // counts.
        if (c.status != TAR_BLOCK_STATUS::HEADER)
            continue;
        EXPECT_EQ(header.name, c.name);
        EXPECT_EQ(header.size, c.size);
        EXPECT_EQ(header.kind, c.kind);
    }
}

TEST(TarFormat, ModeAndSignedChecksums)
{
    ENTRY e = named("tool");
    // The leading 4 is the set-user-ID bit. Decoding must hand back all four octal digits;
    // dropping that bit is not the decoder's part here.
    e.mode = 04755;
    TAR_HEADER header;
    ASSERT_EQ(decode(tar_builder::header(e), header), TAR_BLOCK_STATUS::HEADER);
    EXPECT_EQ(header.mode, 04755u);

    // Some writers sum the header as signed bytes: a name with bytes above
    // 0x7F then gives another checksum, which is accepted too.
    std::string block = tar_builder::header(named("caf\xc3\xa9"));
    // The same steps as in reseal, but with a signed sum, so that helper cannot be used here.
    std::memset(&block[148], ' ', 8);
    int32_t sum = 0;
    // The cast is explicit because plain char is unsigned on some platforms. The two bytes 0xC3
    // and 0xA9 add -61 and -87 here instead of 195 and 169, so this sum is 512 below the unsigned
    // one and cannot match it by chance.
    for (char c : block)
        sum += static_cast<signed char>(c);
    tar_builder::put_field(block, 148, 8, tar_builder::octal(static_cast<uint32_t>(sum), 6) + std::string("\0 ", 2));
    EXPECT_EQ(decode(block, header), TAR_BLOCK_STATUS::HEADER);
    EXPECT_STREQ(header.name, "caf\xc3\xa9");
}

TEST(TarFormat, PaxRecords)
{
    using tar_builder::pax_record;
    struct CASE
    {
        const char* why;
        std::string data;
        bool ok;
        const char* path;  // null: no path
        int64_t size;      // -1: no size
    };
    // One byte over the limit, so the record itself is well formed and the path's length is the
    // reason to refuse it.
    const std::string long_path(TAR_MAX_PATH + 1, 'p');
    // A record's length counts its own digits, the space and the newline. "16 path=a/b/c.tx" with
    // its newline is 17 bytes, so the stated 16 ends on the "x". A length of 0 matters because a
    // parser that steps by it would stay at the same record.
    const CASE cases[] = {
        {"path and size", pax_record("path", "a/b/c.txt") + pax_record("size", "1234"), true, "a/b/c.txt", 1234},
        {"other keys are passed over", pax_record("mtime", "1700000000.5") + pax_record("path", "x"), true, "x", -1},
        {"NUL padding after the records", pax_record("path", "x") + std::string(20, '\0'), true, "x", -1},
        {"a value may hold '=' and spaces", pax_record("path", "a b=c"), true, "a b=c", -1},
        {"nothing", "", true, nullptr, -1},
        {"length one short", "16 path=a/b/c.tx\n", false, nullptr, -1},
        {"length beyond the data", "99 path=a\n", false, nullptr, -1},
        {"no newline at the record's end", "11 path=abc ", false, nullptr, -1},
        {"no '='", "9 pathab\n", false, nullptr, -1},
        {"no length", " path=a\n", false, nullptr, -1},
        {"a record of length 0", "00 path=deep/er/name.txt\n", false, nullptr, -1},
        {"a record of length 0 after a good one", pax_record("path", "x") + "0 size=3\n", false, nullptr, -1},
        {"a record no longer than its length field and the space", "2 \n", false, nullptr, -1},
        {"size not decimal", pax_record("size", "12a"), false, nullptr, -1},
        {"size empty", pax_record("size", ""), false, nullptr, -1},
        {"size beyond 64 bits", pax_record("size", "99999999999999999999"), false, nullptr, -1},
        {"path holding NUL", pax_record("path", std::string("a\0b", 3)), false, nullptr, -1},
        {"path too long for an entry", pax_record("path", long_path), false, nullptr, -1},
        {"sparse file records", pax_record("GNU.sparse.major", "1") + pax_record("path", "x"), false, nullptr, -1},
        {"garbage after NUL padding", pax_record("path", "x") + std::string("\0\0junk", 6), false, nullptr, -1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::string path;
        uint64_t size = 0;
        // Both start as true so that the parser has to clear them: the empty input must come back
        // with neither a path nor a size.
        bool has_path = true, has_size = true;
        // A heap block of exactly the record bytes, so that a read outside
        // them stops the sanitizer build.
        const std::vector<char> bytes(c.data.begin(), c.data.end());
        ASSERT_EQ(tar_parse_pax(bytes.data(), bytes.size(), path, has_path, size, has_size), c.ok);
        // After a refusal the outputs are not looked at, so callers should not rely on them
        // either.
        if (!c.ok)
            continue;
        EXPECT_EQ(has_path, c.path != nullptr);
        if (c.path)
        {
            EXPECT_EQ(path, c.path);
        }
        EXPECT_EQ(has_size, c.size >= 0);
        if (c.size >= 0)
        {
            // The cast is reached only for sizes of 0 or more; the -1 marker would turn into a
            // huge unsigned number.
            EXPECT_EQ(size, static_cast<uint64_t>(c.size));
        }
    }
}

TEST(TarFormat, EntryPathsStayInsideTheTarget)
{
    struct CASE
    {
        std::string name;
        bool ok;
        std::string path;
        bool separator;
    };
    // Exactly the longest component allowed. The table accepts it as it is and refuses it with one
    // more "c".
    const std::string component(TAR_MAX_COMPONENT, 'c');
    std::string deep, too_deep;
    // Each "d/" is one level, so deep sits exactly at the depth limit and its final slash adds no
    // level. The extra "d" in too_deep is the first level beyond it.
    for (size_t i = 0; i < TAR_MAX_DEPTH; ++i)
        deep += "d/";
    too_deep = deep + "d";
    std::string long_path;
    // The loop stops once the limit is reached and the "x" goes past it, while each component
    // stays within its own limit.
    while (long_path.size() < TAR_MAX_PATH)
        long_path += component + "/";
    long_path += "x";
    // A ".." is kept in the result but may not climb above the start. "a/b/../../c" goes through
    // depths 1, 2, 1, 0, 1 and passes; "a/../../b" goes 1, 0, -1 and is refused. A "." is dropped,
    // a backslash counts as a slash, and a trailing slash is cut off and reported through
    // separator.
    const CASE cases[] = {
        {"a/b.txt", true, "a/b.txt", false},
        {"./a/./b", true, "a/b", false},
        {"skins/", true, "skins", true},
        {"data\\config.cfg", true, "data/config.cfg", false},
        {"x/../z/y.txt", true, "x/../z/y.txt", false},  // x is made on the way
        {"a/b/../../c", true, "a/b/../../c", false},
        {".", true, "", false},
        {"./", true, "", true},
        {component + "/f", true, component + "/f", false},
        {deep, true, deep.substr(0, deep.size() - 1), true},
        {"", false, "", false},
        {"/etc/passwd", false, "", false},
        {"\\etc\\passwd", false, "", false},
        {"..", false, "", false},
        {"../a", false, "", false},
        {"a/../../b", false, "", false},
        {"a\\..\\..\\b", false, "", false},
        {"./../a", false, "", false},
        {"a//b", false, "", false},
        {component + "c/f", false, "", false},
        {too_deep, false, "", false},
        {long_path, false, "", false},
    };
    for (const CASE& c : cases)
    {
        // Some names are built up to the path limits, so the trace shows only their start.
        SCOPED_TRACE(c.name.substr(0, 80));
        // The old content must be replaced, not added to: "." is accepted with an empty path,
        // which would otherwise still read "stale".
        std::string path = "stale";
        bool separator = false;
        ASSERT_EQ(tar_check_entry_path(c.name.c_str(), path, separator), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(separator, c.separator);
    }
}
