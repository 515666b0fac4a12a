// The wrapped string, its free helpers and the string array.
#include "hxlibs/hxmigration/generic/wrapped_string.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using HXMIGRATION::STRING;
using HXMIGRATION::STRING_ARRAY;

namespace
{
    // The strings are allocated here and then belong to the array, which frees them. Nothing in
    // the tests deletes them.
    void fill(STRING_ARRAY& array, std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            array.push_back(new STRING(text));
    }

    // Copies the pointed-to strings into plain values, so that a whole array can be compared by
    // text and not by address.
    std::vector<std::string> contents(const STRING_ARRAY& array)
    {
        std::vector<std::string> out;
        for (const STRING* s : array)
            out.push_back(*s);
        return out;
    }
}

TEST(WrappedString, HashOfExactlyTheGivenBytes)
{
    struct CASE
    {
        const char* text;
        // The length alone decides how many bytes are read, not a terminator. That is why a null
        // text is allowed with a length of 0 or below, and why "abcdefgh" with length 3 hashes
        // like "abc".
        int32_t length;
        uint32_t hash;
    } cases[] = {
        {"a", 1, 0x61},
        {"abc", 3, 0x1AA23},
        {"abcdefgh", 8, 0x7267D520},  // long enough for the fold-back of bits 26-30
        {"abcdefgh", 3, 0x1AA23},     // a prefix length hashes only the prefix
        {nullptr, 0, 0},              // the text is not read at all
        {nullptr, -1, 0},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(HXMIGRATION::get_hash(c.text, c.length), c.hash) << (c.text ? c.text : "(null)") << " " << c.length;

    // NULs inside are hashed like any byte, and position matters.
    const char with_nul[] = {'a', '\0', 'b'};
    // A hash that stopped at the NUL would see only the "a" here and give 0x61 for both.
    EXPECT_NE(HXMIGRATION::get_hash(with_nul, 3), HXMIGRATION::get_hash("a", 1));
    EXPECT_NE(HXMIGRATION::get_hash("ab", 2), HXMIGRATION::get_hash("ba", 2));
}

TEST(WrappedString, NumbersStartAtTheFirstDigit)
{
    struct CASE
    {
        const char* text;
        // Both getters skip to the first digit and differ in where they stop. The integer ends at
        // the first non-digit, while the real number also takes a fraction and an exponent:
        // "1.5e2" gives 1 and 150. In ".75" the first digit comes after the point, so both read
        // 75; in "0.75" the point follows a digit and counts.
        int32_t value;
        float real;
    } cases[] = {
        {"-12", 12, 12.0f},  // the sign is passed over: never negative
        {"x9y", 9, 9.0f},
        {"7.9", 7, 7.9f},
        {".75", 75, 75.0f},  // the point before the first digit is passed over too
        {"0.75", 0, 0.75f},
        {"-2.5", 2, 2.5f},
        {"1.5e2", 1, 150.0f},
        {"frame 30", 30, 30.0f},
        {"abc", 0, 0.0f},
        {"", 0, 0.0f},
        {"99999999999999999999", INT32_MAX, 1e20f},  // saturates instead of overflowing
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(STRING(c.text).get_value(), c.value) << c.text;
        // Values such as 7.9 have no exact binary form, so the comparison allows a few units in
        // the last place.
        EXPECT_FLOAT_EQ(STRING(c.text).get_real_value(), c.real) << c.text;
    }
    // The text counts up to its first NUL only.
    EXPECT_EQ(STRING(std::string("x\0" "5", 3)).get_value(), 0);
}

TEST(WrappedString, ParseArrayUsesTheFirstBrackets)
{
    struct CASE
    {
        const char* text;
        bool ok;
        const char* name;
        const char* index;
    } cases[] = {
        {"bone[12]", true, "bone", "12"},
        {"bone[]", true, "bone", ""},
        {"[3]", true, "", "3"},
        {"a[1]xyz", true, "a", "1"},
        {"a[b[c]]", true, "a", "b[c"},
        {"a]b[c", false, "old", "old"},
        {"a[b", false, "old", "old"},
        {"abc", false, "old", "old"},
    };
    for (const CASE& c : cases)
    {
        // Both outputs start as "old", so the failing rows also show that a failed parse changes
        // neither of them. "a]b[c" has both brackets but fails, because no closing one follows the
        // opening one. In "a[b[c]]" the index ends at the first closing bracket and keeps the
        // inner "[".
        STRING name("old"), index("old");
        EXPECT_EQ(STRING(c.text).parse_array(name, index), c.ok) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

TEST(WrappedString, ConcatenationCutsTheLeftOperandAtItsNul)
{
    // The left side adds only the "ab" before its NUL, while the right side adds all three of its
    // bytes, NUL included. That makes 2 + 3 = 5 bytes.
    STRING left(std::string("ab\0cd", 5));
    STRING right(std::string("x\0y", 3));
    EXPECT_EQ(left + right, std::string("abx\0y", 5));
}

TEST(WrappedString, CaseConversionIsAsciiOnly)
{
    // The first 14 bytes are 12 of ASCII and then E9 and C9, which are the two cases of one letter
    // in Latin-1 and must both stay as they are. The "z" behind the NUL shows that the conversion
    // covers the full length.
    const std::string mixed = std::string("Walk_Left 2 \xE9\xC9", 14) + std::string(1, '\0') + "z";
    EXPECT_EQ(HXMIGRATION::toupper(mixed), std::string("WALK_LEFT 2 \xE9\xC9", 14) + std::string(1, '\0') + "Z");
    EXPECT_EQ(HXMIGRATION::tolower(mixed), std::string("walk_left 2 \xE9\xC9", 14) + std::string(1, '\0') + "z");
}

TEST(WrappedString, StringIndexIgnoresCaseAndNullEntries)
{
    const char* table[] = {"RUN", nullptr, "Walk", "WALK"};
    // The search has to pass the null entry at index 1 without reading it before it reaches "Walk"
    // at 2.
    EXPECT_EQ(HXMIGRATION::get_string_index(table, 4, STRING("walk")), 2);  // the first of two equal entries
    EXPECT_EQ(HXMIGRATION::get_string_index(table, 4, STRING("run")), 0);
    // Only the first entry, "RUN", is within the count, so the matches at 2 and 3 are not seen.
    EXPECT_EQ(HXMIGRATION::get_string_index(table, 1, STRING("walk")), -1);  // beyond count
    EXPECT_EQ(HXMIGRATION::get_string_index(table, 0, STRING("run")), -1);
    EXPECT_EQ(HXMIGRATION::get_string_index(table, 4, STRING("jump")), -1);
}

TEST(WrappedString, FormattingHasNoLengthLimit)
{
    const std::string name(5000, 'n');
    STRING text = HXMIGRATION::sprintf_to_string("name=\"%s\", depth=%d", name.c_str(), 7);
    EXPECT_EQ(text, "name=\"" + name + "\", depth=7");
    EXPECT_EQ(HXMIGRATION::sprintf_to_string("%.3f", 1.0), "1.000");
    // The result is taken as NUL-terminated text.
    EXPECT_EQ(HXMIGRATION::sprintf_to_string("a%cb", 0), "a");
}

TEST(WrappedString, LoadAddsATrailingNulAndWriteWritesEverything)
{
    const std::string dir = hx_testing::make_temp_dir("strings");

    hx_testing::write_file(dir + "/ten", "0123456789");
    STRING text("old");
    ASSERT_TRUE(text.load((dir + "/ten").c_str()));
    // Ten bytes are read and one NUL is added, which counts in the string's length. A caller that
    // wants the file's own size must allow for that extra byte; an empty file likewise gives a
    // string of length 1.
    EXPECT_EQ(text, std::string("0123456789\0", 11));

    hx_testing::write_file(dir + "/empty", "");
    ASSERT_TRUE(text.load((dir + "/empty").c_str()));
    EXPECT_EQ(text, std::string(1, '\0'));

    text = "kept";
    EXPECT_FALSE(text.load((dir + "/missing").c_str()));
    // A load that fails leaves the earlier text in place and does not clear it.
    EXPECT_EQ(text, "kept");

    const STRING with_nul(std::string("a\0b", 3));
    EXPECT_TRUE(with_nul.write(STRING(dir + "/out")));
    // Writing uses the string's full length: the byte after the NUL is saved, and no terminator is
    // added to the file.
    EXPECT_EQ(hx_testing::read_file(dir + "/out"), std::string("a\0b", 3));
    EXPECT_TRUE(STRING().write(STRING(dir + "/out")));  // truncates
    EXPECT_EQ(hx_testing::read_file(dir + "/out"), "");
    EXPECT_FALSE(with_nul.write(STRING(dir + "/no/such/folder")));
}

TEST(StringArray, FindLimitsOnlyTheStartOfARun)
{
    STRING_ARRAY ab, aab;
    fill(ab, {"a", "b"});
    fill(aab, {"a", "a", "b"});
    STRING_ARRAY single_b, upper_a, empty;
    fill(single_b, {"b"});
    fill(upper_a, {"A"});

    struct CASE
    {
        const STRING_ARRAY* pattern;
        // The end is the first index at which a run may no longer start, and -1 sets no limit. The
        // array is a, a, b, and the run "a", "b" starts at 1. So an end of 1 shuts it out, while
        // an end of 2 finds it, although its "b" sits at index 2.
        int32_t start, end, expected;
        const char* why;
    } cases[] = {
        {&ab, 0, -1, 1, "the run starts after a false start"},
        {&ab, 0, 1, -1, "the only run starts at the limit"},
        {&ab, 0, 2, 1, "the run may reach past the limit"},
        {&ab, 2, -1, -1, "start beyond every run"},
        {&ab, 3, -1, -1, "start at the size"},
        {&ab, -5, -1, 1, "a negative start counts from 0"},
        {&ab, 0, 99, 1, "an end beyond the size is the size"},
        {&single_b, 0, -1, 2, "one element"},
        {&upper_a, 0, -1, -1, "case matters"},
        {&empty, 0, -1, -1, "an empty pattern matches nothing"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aab.find(*c.pattern, c.start, c.end), c.expected) << c.why;

    // A match of the first element too close to the end ends the search.
    STRING_ARRAY xab;
    fill(xab, {"x", "a"});
    // The "a" at index 1 matches the start of the pattern, but no element is left for the "b". The
    // search must give up there and not read past the array.
    EXPECT_EQ(xab.find(ab, 0, -1), -1);
}

TEST(StringArray, FindAndReplaceOwnsItsStrings)
{
    // Run under ASan: dropped elements and the array's own must be freed.
    struct CASE
    {
        std::initializer_list<const char*> array, pattern;
        const char* replacement;
        // The result tells whether at least one run was replaced. An empty pattern matches
        // nothing, as with find, so the array stays as it is and the answer is false.
        bool replaced;
        std::vector<std::string> after;
    } cases[] = {
        {{"a", "b", "a", "b"}, {"a", "b"}, "X", true, {"X", "X"}},
        {{"a", "a", "b"}, {"a", "b"}, "X", true, {"a", "X"}},
        {{"b", "a"}, {"a", "b"}, "X", false, {"b", "a"}},
        {{"a", "x", "a"}, {"a"}, "a", true, {"a", "x", "a"}},  // replaced once each, then ends
        {{"a", "b"}, {}, "X", false, {"a", "b"}},
    };
    for (const CASE& c : cases)
    {
        STRING_ARRAY array, pattern;
        fill(array, c.array);
        fill(pattern, c.pattern);
        // Each run shrinks to one new string: a, b, a, b becomes X, a, b and then X, X. A string
        // just put in must not be searched again, since replacing "a" by "a" would then never end.
        EXPECT_EQ(array.find_and_replace(pattern, STRING(c.replacement)), c.replaced);
        EXPECT_EQ(contents(array), c.after);
    }
}
