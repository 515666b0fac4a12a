// TARN_STRING: sizes, searching and editing, the accent-folding compare,
// numbers, the clipboard and the data-device form.
#include "tarn_libs/platform/code/tarn_string.h"

#include "testing/memory_device.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // Shows a null text as "(null)", so the tests can tell it from an empty string. Building a
    // std::string from a null pointer is not allowed.
    std::string str(const TARN_STRING& s)
    {
        return s.text ? s.text : "(null)";
    }
}

TEST(TarnString, AllocatesAtLeastTheMinimumAndGrowsToFit)
{
    TARN_STRING s;
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.min_size, 50);
    // "abc" needs four bytes with its terminator, and min_size lifts that to 50. The 60 characters
    // below need 61, which is above the minimum and is taken exactly.
    s = "abc";
    EXPECT_EQ(s.capacity, 50);
    s = std::string(60, 'x').c_str();
    EXPECT_EQ(s.capacity, 61);
    s = "short";
    EXPECT_EQ(s.capacity, 61);  // never shrinks
    // Assigning null is the one assignment in this test that gives the block up: text returns to
    // null and capacity to 0.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0);
}

TEST(TarnString, NumbersAndAppending)
{
    TARN_STRING s;
    // With no minimum, the capacity checked below is the one the number assignment asks for
    // itself.
    s.min_size = 0;
    // The longest 32-bit number in decimal: ten digits and a sign, 12 bytes with the terminator.
    s = int32_t{INT32_MIN};
    EXPECT_EQ(str(s), "-2147483648");
    EXPECT_GE(s.capacity, 15);
    s = int16_t{-32768};
    EXPECT_EQ(str(s), "-32768");
    // Numbers are appended as plain text with no separator, so the result reads -32768, 65535, -5
    // and 2147483647 in one row.
    s += uint16_t{65535};
    s += int16_t{-5};
    s += int32_t{2147483647};
    EXPECT_EQ(str(s), "-3276865535-52147483647");

    TARN_STRING t;
    t += static_cast<const char*>(nullptr);
    EXPECT_EQ(t.text, nullptr);
    t += "ab";
    t += t.text;  // its own text, which the growth may move
    t += "";
    EXPECT_EQ(str(t), "abab");
    // Doubling 40 characters to 80 passes the minimum of 50, so the block has to grow while the
    // source still points into it. The append must not read from the old block after it has been
    // released.
    TARN_STRING long_self;
    long_self = std::string(40, 'y').c_str();
    long_self += long_self.text;
    EXPECT_EQ(str(long_self), std::string(80, 'y'));
    // The source lies inside the destination and overlaps it, so the characters have to be moved
    // in a way that allows overlap.
    t = t.text + 1;
    EXPECT_EQ(str(t), "bab");
}

TEST(TarnString, Find)
{
    // The start and the result both count from the beginning of the text: "b" in "abcb" from 2 is
    // found at 3. An empty needle, a null on either side, a negative start and a start at the
    // length all give -1.
    struct CASE
    {
        const char* text;
        const char* needle;
        int32_t start;
        uint8_t case_sensitive;
        int32_t position;
    } cases[] = {
        {"abcb", "b", 2, 1, 3}, {"abcb", "b", 2, 0, 3},   {"abcb", "B", 0, 0, 1},  {"abcb", "B", 0, 1, -1},
        {"abcb", "", 0, 1, -1}, {"abcb", "b", -1, 1, -1}, {"abcb", "b", 4, 1, -1}, {"aXbx", "X", 2, 0, 3},
        {"abcb", "cb", 0, 1, 2}, {nullptr, "a", 0, 1, -1}, {"abc", nullptr, 0, 1, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(TARN_STRING(c.text).find(TARN_STRING(c.needle), c.start, c.case_sensitive), c.position)
            << (c.text ? c.text : "null") << " " << (c.needle ? c.needle : "null") << " from " << c.start;
}

TEST(TarnString, ReplaceOnlyTheFirstAndRepeatUntilDone)
{
    TARN_STRING s("axbxc");
    // Replacing with an empty TARN_STRING removes the match. Only the first x goes, so "axbxc"
    // becomes "abxc" and the second is left for the next call.
    EXPECT_TRUE(s.replace("x", TARN_STRING(), 0));
    EXPECT_EQ(str(s), "abxc");
    EXPECT_TRUE(s.replace("x", "--", 0));
    EXPECT_EQ(str(s), "ab--c");
    EXPECT_GE(s.capacity, 50);

    TARN_STRING path("a/b/c/d");
    int replaced = 0;
    // The loop ends because the replacement does not contain the text searched for. Replacing "/"
    // by something with a "/" in it would match again each time.
    while (path.replace("/", "\\", 0))
        ++replaced;
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(str(path), "a\\b\\c\\d");

    TARN_STRING from_start("xax");
    // The search begins at 1, so the x at 0 is passed over and the one at 2 is replaced. The same
    // call then fails, as the remaining x lies before the start.
    EXPECT_TRUE(from_start.replace("x", "y", 1));
    EXPECT_EQ(str(from_start), "xay");
    EXPECT_FALSE(from_start.replace("x", "y", 1));
    EXPECT_FALSE(from_start.replace("", "y", 0));
    EXPECT_FALSE(from_start.replace("x", "y", 3));
    TARN_STRING empty;
    EXPECT_FALSE(empty.replace("x", "y", 0));
}

TEST(TarnString, SubstringsRemovalAndInsertion)
{
    const TARN_STRING hello("hello");
    // Both ends are inclusive and a last of -1 means up to the end, so 2..2 is one character. A
    // range that is reversed, starts below 0 or reaches past the last index 4 gives a null string
    // instead of a shortened one.
    struct RANGE
    {
        int32_t first, last;
        const char* got;
    } gets[] = {{1, -1, "ello"}, {2, 2, "l"}, {3, 1, "(null)"}, {-1, 2, "(null)"}, {0, 5, "(null)"}, {5, -1, "(null)"}, {0, 4, "hello"}};
    for (const RANGE& r : gets)
        EXPECT_EQ(str(hello.get(r.first, r.last)), r.got) << r.first << ".." << r.last;

    // The ends are inclusive here too. A bad range changes nothing: 1..3 goes one past the end of
    // "abc" and is refused as a whole.
    struct REMOVAL
    {
        int32_t first, last;
        bool done;
        const char* left;
    } removals[] = {{0, 0, true, "bc"}, {1, 3, false, "abc"}, {2, 1, false, "abc"}, {-1, 0, false, "abc"}, {1, 2, true, "a"}};
    for (const REMOVAL& r : removals)
    {
        TARN_STRING s("abc");
        EXPECT_EQ(s.remove(r.first, r.last), r.done) << r.first << ".." << r.last;
        EXPECT_EQ(str(s), r.left);
    }

    // Positions from 0 to the length are valid, and the length itself appends. Other positions
    // leave the text alone, except that a null or empty string takes the new text whatever the
    // position, as with 7.
    struct INSERTION
    {
        const char* into;
        const char* other;
        int32_t position;
        const char* result;
    } insertions[] = {{"abc", "XY", 0, "XYabc"}, {"abc", "XY", 1, "aXYbc"}, {"abc", "XY", 3, "abcXY"},
                      {"abc", "XY", 4, "abc"},   {"abc", "XY", -1, "abc"}, {"abc", "", 1, "abc"},
                      {nullptr, "XY", 7, "XY"},  {"", "XY", 7, "XY"}};
    for (const INSERTION& i : insertions)
    {
        TARN_STRING s(i.into);
        s.insert(i.other, i.position);
        EXPECT_EQ(str(s), i.result) << (i.into ? i.into : "null") << " + " << i.other << " at " << i.position;
    }
}

TEST(TarnString, TrimsOnlyAsciiWhiteSpace)
{
    // The byte A0 is a no-break space in Latin-1 and must stay. Blanks inside the text stay too,
    // and a text of blanks alone becomes empty.
    struct CASE
    {
        const char* text;
        const char* start_trimmed;
        const char* end_trimmed;
    } cases[] = {
        {" \t\r\n\v\fa b \n", "a b \n", " \t\r\n\v\fa b"},
        {"   ", "", ""},
        {"\xA0 x \xA0", "\xA0 x \xA0", "\xA0 x \xA0"},
        {"x", "x", "x"},
    };
    for (const CASE& c : cases)
    {
        TARN_STRING s(c.text);
        s.trim_start_whitespace();
        EXPECT_EQ(str(s), c.start_trimmed);
        // A second copy of the text, so that each trim is seen on its own.
        TARN_STRING e(c.text);
        e.trim_end_whitespace();
        EXPECT_EQ(str(e), c.end_trimmed);
    }
    // Trimming a null string must neither crash nor allocate an empty text.
    TARN_STRING none;
    none.trim_start_whitespace();
    none.trim_end_whitespace();
    EXPECT_EQ(none.text, nullptr);
}

TEST(TarnString, AccentFoldingComparison)
{
    // Accented Latin-1 letters are compared as their plain letters, and case counts only when
    // asked. C9 folds to E, which equals e without case but comes before it with case. Null equals
    // null and sorts before any text.
    struct CASE
    {
        const char* a;
        const char* b;
        uint8_t case_sensitive;
        int sign;
    } cases[] = {
        {"\xC9" "cole", "ecole", 0, 0},  {"\xC9" "cole", "ecole", 1, -1},  // E sorts before e
        {"\xE9" "cole", "ecole", 1, 0},  {"na\xEF" "ve", "NAIVE", 0, 0},  {"\xFE", "p", 1, 0},
        {"abc", "abd", 0, -1},           {"abd", "ABC", 0, 1},            {"abc", "ab", 0, 1},
        {"ab", "abc", 1, -1},            {nullptr, nullptr, 0, 0},        {nullptr, "a", 0, -1},
        {"a", nullptr, 0, 1},            {"\xD7", "x", 0, 1},  // not a letter: stays itself
    };
    for (const CASE& c : cases)
    {
        const int got = TARN_STRING(c.a).compare_7bit(TARN_STRING(c.b), c.case_sensitive);
        // Reduces the result to -1, 0 or 1, because only its sign is being checked and not its
        // size.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(TarnString, ClipboardTransfer)
{
    // The text between the two \x01 bytes is an escaped wide character. It comes back as a single
    // question mark, while the byte E9 returns unchanged.
    TARN_STRING source("caf\xE9 \x01,20AC\x01");
    source.copy_into_clipboard();
    TARN_STRING copy("old");
    EXPECT_TRUE(copy.copy_from_clipboard());
    EXPECT_EQ(str(copy), "caf\xE9 ?");

    // At most 1023 characters come back.
    TARN_STRING long_text(std::string(2000, 'z').c_str());
    long_text.copy_into_clipboard();
    EXPECT_TRUE(copy.copy_from_clipboard());
    EXPECT_EQ(copy.get_length(), 1023);

    TARN_STRING(static_cast<const char*>(nullptr)).copy_into_clipboard();
    EXPECT_EQ(copy.get_length(), 1023);
}

TEST(TarnString, DataDeviceRoundTrip)
{
    // In big-endian order the length 5 is written as 00000005 in front of the text, with no
    // terminator after it. A null string is written as a length of 0 alone.
    MEMORY_DEVICE device({}, BYTEORDER_BIG);
    EXPECT_TRUE(TARN_STRING("hello").put_to_data_device(device));
    EXPECT_TRUE(TARN_STRING().put_to_data_device(device));
    EXPECT_EQ(device.bytes, hex_bytes("00000005 68656c6c6f 00000000"));

    // Goes back to the start, so that the bytes just written are read again.
    device.set_pos(0, 0);
    TARN_STRING read("previous");
    EXPECT_TRUE(read.get_from_data_device(device));
    EXPECT_EQ(str(read), "hello");
    // The null string was stored as length 0 and therefore returns as an empty text. The device
    // keeps no difference between the two.
    EXPECT_TRUE(read.get_from_data_device(device));
    EXPECT_EQ(str(read), "");
    EXPECT_EQ(device.error, 0);
}

TEST(TarnString, BadDeviceInputFailsAndLeavesTheStringEmpty)
{
    struct CASE
    {
        const char* why;
        const char* hex;
        // Decides what remains after a failed read: with a minimum of 50 an empty block is kept,
        // and with 0 the text is null.
        int32_t min_size;
        bool text_kept;  // the emptied block stays allocated
    } cases[] = {
        {"text cut short", "00000005 6865", 50, true},
        {"text cut short, no minimum", "00000005 6865", 0, false},
        {"length cut short", "0000", 50, true},
        {"negative length", "ffffffff 61", 50, true},
        {"length above the cap", "7fffffff 61", 0, false},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device(hex_bytes(c.hex), BYTEORDER_BIG);
        TARN_STRING s;
        s.min_size = c.min_size;
        // Gives the string a content first, so that the checks show that a failed read clears it.
        s = "previous";
        EXPECT_FALSE(s.get_from_data_device(device)) << c.why;
        EXPECT_EQ(device.error, 1) << c.why;
        EXPECT_EQ(s.text != nullptr, c.text_kept) << c.why;
        EXPECT_EQ(s.get_length(), 0) << c.why;
        // The length comes from the input and must not be believed unseen: 7fffffff has to be
        // refused without asking the device for some 2 GB.
        EXPECT_LE(device.largest_request, 64 * 1024) << c.why;
    }

    MEMORY_DEVICE full;
    // "hello" takes four bytes of length and five of text, nine in all. A limit of six lets the
    // length through and breaks off in the text, which must be reported as a failure.
    full.write_limit = 6;
    EXPECT_FALSE(TARN_STRING("hello").put_to_data_device(full));
    EXPECT_EQ(full.error, 1);
}
