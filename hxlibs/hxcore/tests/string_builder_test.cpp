// HXCORE::STRING_BUILDER: growth, in-place edits, formatting and the
// hand-over of its buffer to a string.
#include "hxlibs/hxcore/generic/strings/string_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using HXCORE::CASE_INSENSITIVE;
using HXCORE::COPY_MODE_COPY;
using HXCORE::COPY_MODE_REFERENCE;
using HXCORE::STRING;
using HXCORE::STRING_BUILDER;

namespace
{
    // The characters are read one by one up to the length, so this helper does not notice a
    // missing terminator. The tests check that separately by reading the text of create_string up
    // to its zero.
    std::u16string text_of(const STRING_BUILDER& builder)
    {
        std::u16string text;
        for (int32_t i = 0; i < builder.get_length(); ++i)
            text += builder.get_char(i);
        return text;
    }

    std::u16string units(const STRING& s)
    {
        // The view is named so that it lives until the units have been copied out of the pointer
        // it gives.
        const STRING::STRING_PROXY view = s.get_buffer();
        return std::u16string(view.as_c16(), static_cast<size_t>(view.get_length()));
    }

    // The text is copied, so the string holds a buffer of 16-bit units. A builder made from it
    // starts with those characters.
    STRING text(const char* t)
    {
        STRING s;
        s.set(t, -1, COPY_MODE_COPY);
        return s;
    }
}

// Growth adds 1024 to the capacity if that is enough, and otherwise takes the needed length plus
// 1024. One character more than 1024 gives 2048, not 1025 + 1024 = 2049. With 1024 + 5000 = 6024
// needed, 2048 is too small, so the capacity becomes 6024 + 1024 = 7048.
TEST(StringBuilder, GrowsInStepsOf1024OrToTheNeedPlus1024)
{
    STRING_BUILDER builder;
    EXPECT_EQ(builder.get_capacity(), 1024);
    EXPECT_EQ(builder.get_length(), 0);
    const std::string block(1024, 'a');
    builder.append(block.c_str());
    EXPECT_EQ(builder.get_capacity(), 1024) << "exactly full";
    builder.append('b');
    EXPECT_EQ(builder.get_capacity(), 2048);

    STRING_BUILDER full;
    full.append(block.c_str());
    full.append(std::string(5000, 'c').c_str());
    EXPECT_EQ(full.get_capacity(), 7048) << "need 6024 plus 1024";
    EXPECT_EQ(full.get_length(), 6024);
    // Index 1023 is the last old character and 1024 the first new one, so the move into the larger
    // buffer lost nothing at the seam.
    EXPECT_EQ(full.get_char(1023), u'a');
    EXPECT_EQ(full.get_char(1024), u'c');

    STRING_BUILDER insert_into;
    insert_into.append(block.c_str());
    insert_into.insert(10, std::string(3000, 'i').c_str());
    EXPECT_EQ(insert_into.get_capacity(), 5048) << "need 4024 plus 1024";
    // The 3000 characters inserted at 10 fill 10 to 3009. Index 9 is the last one left in place
    // and 3010 the first one moved up.
    EXPECT_EQ(insert_into.get_char(9), u'a');
    EXPECT_EQ(insert_into.get_char(10), u'i');
    EXPECT_EQ(insert_into.get_char(3010), u'a');
}

TEST(StringBuilder, CapacityFromAStringAndExplicitCapacity)
{
    const STRING ten = text("0123456789");
    // Without an explicit capacity the builder takes the length plus 1024, here 10 + 1024. An
    // explicit 4 cannot hold the 10 characters and falls back to the same rule, while 50 is taken
    // as it is.
    EXPECT_EQ(STRING_BUILDER(ten).get_capacity(), 1034);
    EXPECT_EQ(STRING_BUILDER(ten, 4).get_capacity(), 1034);
    EXPECT_EQ(STRING_BUILDER(ten, 50).get_capacity(), 50);
    EXPECT_EQ(text_of(STRING_BUILDER(ten, 50)), u"0123456789");
    EXPECT_EQ(STRING_BUILDER(0).get_capacity(), 0) << "no buffer";

    STRING_BUILDER builder(text("abcdef"));
    // A capacity below the length cuts the text. A capacity of 0 is ignored, so the 3 stays.
    builder.set_capacity(3);
    EXPECT_EQ(text_of(builder), u"abc");
    builder.set_capacity(0);
    EXPECT_EQ(builder.get_capacity(), 3);

    // A builder made with capacity 0 has no buffer at all, and the first append has to make one.
    STRING_BUILDER none(0);
    none.append("xy");
    EXPECT_EQ(none.get_capacity(), 2) << "without a buffer: exactly what is needed";
    EXPECT_EQ(text_of(none), u"xy");
}

TEST(StringBuilder, InsertAndDeleteClamp)
{
    // Positions are clamped rather than refused: an insert at -1 goes to the start and one at 10
    // to the end. delete_chars takes the first and the last index, both included, so (1, 1)
    // removes one character. With the last index before the first, as in (2, 1), nothing is
    // removed. The byte 0xE9 is widened to U+00E9.
    struct CASE
    {
        void (*edit)(STRING_BUILDER&);
        const char16_t* expected;
    } cases[] = {
        {[](STRING_BUILDER& b) { b.insert(-1, "xy"); }, u"xyabc"},
        {[](STRING_BUILDER& b) { b.insert(10, u"xy"); }, u"abcxy"},
        {[](STRING_BUILDER& b) { b.insert(1, '\xE9'); }, u"a\u00E9bc"},
        {[](STRING_BUILDER& b) { b.insert(1, ""); }, u"abc"},
        {[](STRING_BUILDER& b) { b.delete_chars(1, 1); }, u"ac"},
        {[](STRING_BUILDER& b) { b.delete_chars(2, 99); }, u"ab"},
        {[](STRING_BUILDER& b) { b.delete_chars(2, 1); }, u"abc"},
        {[](STRING_BUILDER& b) { b.delete_char(-4); }, u"bc"},
    };
    for (const CASE& c : cases)
    {
        STRING_BUILDER builder(text("abc"));
        c.edit(builder);
        EXPECT_EQ(text_of(builder), c.expected);
        // The units form zero-terminated text after every edit.
        EXPECT_EQ(std::u16string(builder.create_string(COPY_MODE_REFERENCE).get_16bit()), c.expected);
    }
    // With no characters in the builder even index 0 lies outside the text, and the deletion must
    // leave the length at 0.
    STRING_BUILDER empty;
    empty.delete_chars(0, 5);
    EXPECT_EQ(empty.get_length(), 0);
}

TEST(StringBuilder, ReplaceInPlaceAndIntoANewBuffer)
{
    // The capacity column decides the path. Turning three matches in "banana" from 1 into 3
    // characters needs 6 + 3 * 2 = 12, which fits in 1024 but not in 6. Growing in place has to
    // work from the back, or the moved text would overwrite characters not yet read. For "aa" in
    // "aaa" the search goes on behind the match, where a single 'a' is left, so the count is 1.
    struct CASE
    {
        const char* text;
        int32_t capacity;
        const char* find;
        const char* replacement;
        int32_t count;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {"banana", 1024, "a", "xyz", 3, u"bxyznxyznxyz", "growing in place, from the last match back"},
        {"banana", 6, "a", "xyz", 3, u"bxyznxyznxyz", "growing into a new buffer"},
        {"banana", 1024, "an", "", 2, u"ba", "shrinking, from the first match on"},
        {"banana", 1024, "an", "AN", 2, u"bANANa", "equal lengths: written over the matches"},
        {"aaa", 1024, "aa", "b", 1, u"ba", "matches do not overlap"},
        {"abc", 1024, "", "x", 0, u"abc", "an empty find matches nothing"},
        {"abc", 1024, "z", "x", 0, u"abc", "no match"},
    };
    for (const CASE& c : cases)
    {
        STRING_BUILDER builder(text(c.text), c.capacity);
        // The return value is the number of matches replaced, not the new length.
        EXPECT_EQ(builder.replace_string(c.find, c.replacement), c.count) << c.why;
        EXPECT_EQ(text_of(builder), c.expected) << c.why;
        EXPECT_EQ(std::u16string(builder.create_string(COPY_MODE_REFERENCE).get_16bit()), c.expected) << c.why;
    }
    STRING_BUILDER folded(text("aAa"));
    // Case folding applies to the find text alone: 'a' and 'A' both match, and the replacement is
    // written as given.
    EXPECT_EQ(folded.replace_string(u"A", u"\u00E9", CASE_INSENSITIVE), 3);
    EXPECT_EQ(text_of(folded), u"\u00E9\u00E9\u00E9");

    STRING_BUILDER none(0);
    EXPECT_EQ(none.replace_string("a", "b"), 0) << "without a buffer";
}

// Formatting with a plain 8-bit or 16-bit format stops at 4095 characters without an error, so
// longer output is lost silently. Passing the format as a STRING avoids the limit.
TEST(StringBuilder, AppendFormatCutsAt4095Characters)
{
    const std::string long_text(5000, 'f');
    STRING_BUILDER builder;
    builder.append_format("%s", long_text.c_str());
    EXPECT_EQ(builder.get_length(), 4095);
    builder.clear();
    builder.append_format(u"%s", long_text.c_str());
    EXPECT_EQ(builder.get_length(), 4095) << "16-bit scratch too";

    builder.clear();
    // This appends "12:", 3 characters, and then one more: %s in a 16-bit format takes 8-bit text
    // and widens it.
    builder.append_format("%d:", 12).append_format(u"%s", "\xE9");
    const STRING format = text("<%s>");
    // The format goes in as a pointer to the STRING. Its output is 5000 characters and the two
    // brackets, 5002.
    builder.append_format(&format, long_text.c_str());
    EXPECT_EQ(builder.get_length(), 3 + 1 + 5002) << "the STRING form has no limit";
    EXPECT_EQ(text_of(builder).substr(0, 5), u"12:\u00E9<");
}

// create_string by reference gives the string the builder's own buffer. Each edit after that has
// to move the builder to a buffer of its own first, or the string handed out would change. The
// last row ends at the old length, "log" to "lo" to "lqo", so comparing lengths would not be
// enough to notice an edit.
TEST(StringBuilder, HandOverByReferenceNeverChangesTheString)
{
    struct CASE
    {
        void (*edit)(STRING_BUILDER&);
        const char* why;
    } cases[] = {
        {[](STRING_BUILDER& b) { b.append('!'); }, "a growing append"},
        {[](STRING_BUILDER& b) { b.delete_chars(0, 0); }, "a deletion in place"},
        {[](STRING_BUILDER& b) { b.replace_string("o", "0"); }, "an equal-length replacement"},
        {[](STRING_BUILDER& b) { b.replace_string("lo", "L"); }, "a shrinking replacement"},
        {[](STRING_BUILDER& b) { b.set_char(0, u'X'); }, "set_char"},
        {[](STRING_BUILDER& b) { b.get_char_reference(1) = u'Y'; }, "a written character reference"},
        {[](STRING_BUILDER& b) { b.insert(0, "") ; b.delete_char(2); b.insert(1, 'q'); }, "edits that end at the same length"},
    };
    for (const CASE& c : cases)
    {
        // The capacity of 8 leaves room for edits in place, so the drop to 3 after the hand-over
        // shows clearly.
        STRING_BUILDER builder(text("log"), 8);
        const STRING handed = builder.create_string(COPY_MODE_REFERENCE);
        EXPECT_EQ(handed.get_length(), 3);
        EXPECT_EQ(builder.get_capacity(), 3) << "capacity becomes the length";
        c.edit(builder);
        EXPECT_EQ(units(handed), u"log") << c.why;
    }

    STRING_BUILDER builder(text("log"));
    const STRING shared = builder.create_string(COPY_MODE_REFERENCE);
    // The builder still shares its buffer with the first string here; copy mode makes a separate
    // one with the same text.
    const STRING copied = builder.create_string(COPY_MODE_COPY);
    EXPECT_NE(copied.get_string_buffer(), shared.get_string_buffer());
    EXPECT_EQ(units(copied), u"log");
    STRING_BUILDER none(0);
    // A builder without a buffer gives the empty string in both modes.
    EXPECT_TRUE(none.create_string(COPY_MODE_REFERENCE).is_empty());
    EXPECT_TRUE(none.create_string(COPY_MODE_COPY).is_empty());
}

// The STRING forms of replace_string and insert, 8-bit and 16-bit strings
// alike, and a string that shares the builder's own buffer (handed over by
// reference): it is read whole, and keeps its text.
TEST(StringBuilder, StringFormsOfReplaceAndInsertEvenWithTheBuildersOwnText)
{
    struct CASE
    {
        const char* why;
        const char* start;
        int32_t capacity;
        // The function gets the builder and a string that shares its buffer. It returns the number
        // of matches for replace_string and the new length for insert, since insert returns the
        // builder; count is compared with either.
        int32_t (*edit)(STRING_BUILDER&, const STRING& own);
        int32_t count;
        // With its own text "aXa" replacing both letters a, the result is "aXa", "X", "aXa", 7
        // characters. Inserting "abc" into itself at 1 gives "a", "abc", "bc". Both come out right
        // only if the argument is still read from the unchanged text while the builder is being
        // written.
        const char16_t* expected;
    } cases[] = {
        {"buffered find and replacement", "banana", 64,
         [](STRING_BUILDER& b, const STRING&) {
             return b.replace_string(text("an"), STRING(STRING::create_string_buffer(u"\u00E9", 1)));
         },
         2, u"b\u00E9\u00E9a"},
        {"buffered find, folded", "bANana", 64,
         [](STRING_BUILDER& b, const STRING&) {
             return b.replace_string(STRING(STRING::create_string_buffer(u"an", 2)), text("<>"), CASE_INSENSITIVE);
         },
         2, u"b<><>a"},
        {"8-bit find and replacement held by reference", "banana", 64,
         [](STRING_BUILDER& b, const STRING&) {
             STRING find, replacement;
             // Text held by reference stays 8-bit, so this row takes the path for narrow arguments
             // where text() would give a buffer.
             find.set("an", -1, COPY_MODE_REFERENCE);
             replacement.set("\xE9", -1, COPY_MODE_REFERENCE);
             return b.replace_string(find, replacement);
         },
         2, u"b\u00E9\u00E9a"},
        {"the builder's own text as the find", "abcabc", 64,
         [](STRING_BUILDER& b, const STRING& own) { return b.replace_string(own, text("x")); }, 1, u"x"},
        {"its own text as find and replacement", "abc", 64,
         [](STRING_BUILDER& b, const STRING& own) { return b.replace_string(own, own); }, 1, u"abc"},
        {"its own text as a longer replacement", "aXa", 64,
         [](STRING_BUILDER& b, const STRING& own) { return b.replace_string(text("a"), own); }, 2, u"aXaXaXa"},
        {"its own text as an equal replacement", "aXa", 64,
         [](STRING_BUILDER& b, const STRING& own) { return b.replace_string(text("aXa"), own); }, 1, u"aXa"},
        {"no match", "abc", 64,
         [](STRING_BUILDER& b, const STRING&) { return b.replace_string(text("z"), text("y")); }, 0, u"abc"},
        {"insert a buffered string", "abc", 64,
         [](STRING_BUILDER& b, const STRING&) { return b.insert(1, text("xy")).get_length(); }, 5, u"axybc"},
        {"insert an 8-bit string held by reference", "abc", 64,
         [](STRING_BUILDER& b, const STRING&) {
             STRING s;
             s.set("\xE9y", -1, COPY_MODE_REFERENCE);
             return b.insert(3, s).get_length();
         },
         5, u"abc\u00E9y"},
        {"insert a 16-bit string before the start", "abc", 64,
         [](STRING_BUILDER& b, const STRING&) {
             return b.insert(-5, STRING(STRING::create_string_buffer(u"\u4E2D", 1))).get_length();
         },
         4, u"\u4E2Dabc"},
        {"insert an empty string", "abc", 64,
         [](STRING_BUILDER& b, const STRING&) { return b.insert(2, STRING()).get_length(); }, 3, u"abc"},
        {"insert the builder's own text into itself", "abc", 64,
         [](STRING_BUILDER& b, const STRING& own) { return b.insert(1, own).get_length(); }, 6, u"aabcbc"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        STRING_BUILDER builder(text(c.start), c.capacity);
        // This string is held across the edit, so the builder is sharing its buffer at the moment
        // it is changed.
        const STRING own = builder.create_string(COPY_MODE_REFERENCE);
        // Two hand-overs without an edit between them give the same buffer, which proves that own
        // really shares it. Without that the rows about the builder's own text would test nothing.
        ASSERT_EQ(own.get_string_buffer(), builder.create_string(COPY_MODE_REFERENCE).get_string_buffer())
            << "shares the buffer";
        EXPECT_EQ(c.edit(builder, own), c.count);
        EXPECT_EQ(text_of(builder), c.expected);
        // Copy mode checks the terminator through a separate string; the 16-bit text is read up to
        // its zero.
        EXPECT_EQ(std::u16string(builder.create_string(COPY_MODE_COPY).get_16bit()), c.expected)
            << "zero-terminated";
        // The start texts are ASCII, so widening them char by char gives the expected units.
        EXPECT_EQ(units(own), std::u16string(c.start, c.start + std::strlen(c.start))) << "the shared text is kept";
    }
}
