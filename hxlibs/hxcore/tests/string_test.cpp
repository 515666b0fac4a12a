// HXCORE::STRING: representation, sharing and copy-on-write, the view,
// and the string operations.
#include "hxlibs/hxcore/generic/strings/string.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using HXCORE::CASE_INSENSITIVE;
using HXCORE::CASE_SENSITIVE;
using HXCORE::COPY_MODE_COPY;
using HXCORE::COPY_MODE_REFERENCE;
using HXCORE::STRING;
using HXCORE::STRING_BUFFER;

namespace
{
    // The string keeps the pointer and copies nothing, so the text passed in must outlive it and
    // its copies. The -1 stands for the whole text up to its zero.
    STRING referenced(const char* text)
    {
        STRING s;
        s.set(text, -1, COPY_MODE_REFERENCE);
        return s;
    }

    // This makes the other representation: the bytes are copied and widened into a buffer of
    // 16-bit units, so the argument may go away afterwards.
    STRING buffered(const char* text)
    {
        STRING s;
        s.set(text, -1, COPY_MODE_COPY);
        return s;
    }

    // The length is passed explicitly, so zero units inside the text are kept; the comparison test
    // with "A\0B" needs that.
    STRING buffered(const std::u16string& text)
    {
        STRING s;
        s.set(text.data(), static_cast<int32_t>(text.size()));
        return s;
    }

    // The units are taken by length, not up to the first zero, so embedded zeros show up in a
    // comparison.
    std::u16string units(const STRING& s)
    {
        const STRING::STRING_PROXY view = s.get_buffer();
        return std::u16string(view.as_c16(), static_cast<size_t>(view.get_length()));
    }

    // Each case of the operation tables runs on both representations: the
    // 8-bit text held by reference and the same characters in a buffer.
    template <class CHECK>
    void in_both_forms(const char* text, CHECK check)
    {
        // Each form gets a fresh string, which lives until check returns. The second argument
        // names the form in failure messages.
        check(referenced(text), "8-bit");
        check(buffered(text), "buffer");
    }

    // Call this only for a string that has a buffer: get_string_buffer is null for referenced text
    // and for the default empty string.
    uint32_t holders(const STRING& s) { return s.get_string_buffer()->get_reference_count(); }
}

TEST(StringRepresentation, ReferencedTextIsSharedWithoutCopying)
{
    // The array is named so that its address can be compared; copying and assigning must both pass
    // on this very pointer.
    static const char literal[] = "literal";
    const STRING a = referenced(literal);
    const STRING b = a;
    STRING c;
    c = b;
    for (const STRING* s : {&a, &b, static_cast<const STRING*>(&c)})
    {
        EXPECT_TRUE(s->is_8bit());
        EXPECT_EQ(s->get_string_buffer(), nullptr);
        EXPECT_EQ(s->get_8bit(), literal) << "the very address of the literal";
    }
    // A string is no bigger than one pointer. It has no field of its own for a length or for the
    // form it is in, so these must come from what it points to.
    EXPECT_EQ(sizeof(STRING), sizeof(void*));
}

TEST(StringRepresentation, SetByModeAndLength)
{
    STRING s;
    // In reference mode the text ends at its own zero, so a length of 2 cannot shorten it. In copy
    // mode below, 2 characters are taken.
    s.set("abc", 2, COPY_MODE_REFERENCE);
    EXPECT_EQ(s.get_length(), 3) << "a reference ignores the length";
    s.set("abc", 2, COPY_MODE_COPY);
    EXPECT_EQ(units(s), u"ab");
    EXPECT_TRUE(s.has_string_buffer());

    // Copying an empty text still makes a buffer, unlike the default string, whose buffer pointer
    // is null.
    s.set("", -1, COPY_MODE_COPY);
    EXPECT_TRUE(s.is_empty());
    EXPECT_TRUE(s.is_16bit());
    EXPECT_FALSE(s.is_8bit());
    EXPECT_NE(s.get_string_buffer(), nullptr) << "an empty buffer, not null";

    // The empty buffer made above is still there after each null, so a null text does not clear
    // the string.
    s.set(static_cast<const char*>(nullptr), -1, COPY_MODE_COPY);
    EXPECT_NE(s.get_string_buffer(), nullptr) << "a null text leaves the string unchanged";
    s.set(static_cast<const char16_t*>(nullptr));
    EXPECT_NE(s.get_string_buffer(), nullptr);

    // Where char is signed this byte is negative. It has to be widened as 0xE9, since extending
    // the sign would give 0xFFE9.
    s.set('\xE9');
    EXPECT_EQ(units(s), u"\u00E9") << "a byte is widened";
}

TEST(StringRepresentation, TheEmptyStringAndCharacterAccess)
{
    const STRING empty;
    EXPECT_TRUE(empty.is_16bit());
    // has_string_buffer says true although get_string_buffer returns null. It tells the 16-bit
    // form from referenced text and is no licence to use the pointer unchecked.
    EXPECT_TRUE(empty.has_string_buffer());
    EXPECT_EQ(empty.get_string_buffer(), nullptr);
    // Both text pointers can be read even without a buffer, and both lead to a zero.
    EXPECT_STREQ(empty.get_8bit(), "");
    EXPECT_EQ(empty.get_16bit()[0], 0);
    EXPECT_EQ(empty.get_char(0), 0);
    EXPECT_EQ(empty.get_last_char(), 0);
    EXPECT_TRUE(HXCORE::EMPTY_STRING.is_empty());

    in_both_forms("\xE9x", [](const STRING& s, const char* form) {
        EXPECT_EQ(s.get_char(0), 0x00E9) << form << ": the byte's value, not a negative char";
        // Indexes outside the text answer 0 on either side, with the length itself, 2, counted as
        // outside.
        EXPECT_EQ(s.get_char(-1), 0) << form;
        EXPECT_EQ(s.get_char(2), 0) << form;
        EXPECT_EQ(s.get_char(1000), 0) << form << ": far beyond the end";
        EXPECT_EQ(s.get_last_char(), u'x') << form;
    });
}

TEST(StringRepresentation, TextStartingWithByteOneIsCopiedNotReferenced)
{
    // The first byte at a string's pointer tells 8-bit text from a buffer;
    // held by reference, "\x01..." would be read as a buffer.
    STRING s;
    // The literal is split because \x takes every hexadecimal digit that follows it: in "\x01ab"
    // the letters a and b would become part of the number.
    s.set("\x01" "ab", -1, COPY_MODE_REFERENCE);
    EXPECT_TRUE(s.has_string_buffer());
    EXPECT_EQ(units(s), u"\x01" u"ab");
    STRING t;
    // assign_string takes no mode, yet it has to make the same exception for this first byte.
    t.assign_string("\x01z");
    EXPECT_EQ(units(t), u"\x01z");
}

TEST(StringRepresentation, LengthsBeyondTwentyFourBitsAreKept)
{
    // This is 8388613, just over 8388607, the highest value a signed 24-bit field can hold. A
    // length kept in such a field would come back wrong.
    const int32_t n = (1 << 23) + 5;
    std::string text(static_cast<size_t>(n), 'a');
    // A different last character shows that the end of the text is where the length says it is.
    text.back() = 'z';
    const STRING s = buffered(text.c_str());
    EXPECT_EQ(s.get_length(), n);
    EXPECT_EQ(s.get_last_char(), u'z');
    EXPECT_TRUE(s.has_string_buffer()) << "the marker is intact";
}

TEST(StringSharing, CopiesShareOneBufferUntilTheLastHolderDropsIt)
{
    STRING a = buffered("abc");
    STRING b = a;
    STRING c = b;
    EXPECT_EQ(a.get_string_buffer(), c.get_string_buffer());
    EXPECT_EQ(holders(a), 3u);
    const STRING& same = a;
    // The self-assignment must leave the count as it was. From 3 holders the two clears below then
    // lead to 1; a count raised here and not lowered would end at 2.
    a = same;  // self-assignment keeps the text
    EXPECT_EQ(units(a), u"abc");
    a.clear();
    b.clear();
    EXPECT_EQ(holders(c), 1u);
    EXPECT_EQ(units(c), u"abc");
}

// There are three cases: a shared buffer is copied before the write, referenced text is first
// turned into a buffer, and a buffer with one holder is written directly.
TEST(StringSharing, SetCharWritesOnlyThisString)
{
    STRING a = buffered("abc");
    const STRING b = a;
    a.set_char(1, u'X');
    EXPECT_EQ(units(a), u"aXc");
    EXPECT_EQ(units(b), u"abc") << "the other holder keeps its text";

    static const char literal[] = "xyz";
    STRING c = referenced(literal);
    // The literal belongs to the caller, so the string moves to a buffer of its own before
    // changing the character.
    c.set_char(0, 'Q');
    EXPECT_EQ(units(c), u"Qyz");
    EXPECT_STREQ(literal, "xyz") << "referenced text is never written";
    EXPECT_TRUE(c.has_string_buffer());

    STRING sole = buffered("mn");
    // The pointer is kept for comparison only; an equal address afterwards shows that no new
    // buffer was made.
    STRING_BUFFER* before = sole.get_string_buffer();
    sole.set_char(0, 'o');
    EXPECT_EQ(sole.get_string_buffer(), before) << "a sole holder writes in place";
    // Index 5 lies outside the 2 characters. The call neither fails nor makes the string longer.
    sole.set_char(5, 'x');
    EXPECT_EQ(units(sole), u"on") << "outside the string: nothing";
}

TEST(StringView, NarrowsAndWidensOnDemand)
{
    STRING empty;
    EXPECT_STREQ(empty.get_buffer().as_c8(), "");
    EXPECT_EQ(empty.get_buffer().as_c16()[0], 0);

    const STRING stroke = buffered(u"\u0141\u00E9");
    // U+0141 becomes 0x41, the letter A, so narrowing loses information without any sign of it.
    // U+00E9 fits in a byte and survives.
    EXPECT_STREQ(stroke.get_buffer().as_c8(), "A\xE9") << "narrowing keeps the low byte";

    static const char literal[] = "\xE9t\xE9";
    const STRING eight = referenced(literal);
    // The widened text belongs to the view, so the view has to stay alive while the pointer from
    // as_c16 is in use.
    const STRING::STRING_PROXY view = eight.get_buffer();
    EXPECT_EQ(view.as_c8(), literal) << "8-bit text is not copied";
    // The text is built from the pointer alone here, so this also needs the widened text to end in
    // a zero.
    EXPECT_EQ(std::u16string(view.as_c16()), u"\u00E9t\u00E9");
    EXPECT_EQ(view.get_length(), 3);

    // A copied view makes its own narrowed text; the copy outlives the
    // original and the string.
    const char* copied_text;
    std::string kept;
    {
        STRING temporary = buffered("abc");
        STRING::STRING_PROXY original = temporary.get_buffer();
        const char* first = original.as_c8();
        STRING::STRING_PROXY copy = original;
        copied_text = copy.as_c8();
        // The two addresses must differ. Views sharing one narrowed text would both try to free
        // it, or one would be left with a dead pointer.
        EXPECT_NE(copied_text, first);
        // The string lets go of its text while the views are still in use; the views must hold on
        // to what they need.
        temporary.clear();
        // This view starts with text from another string, which the assignment has to replace:
        // as_c8 must give "abc" and not "zz".
        STRING::STRING_PROXY assigned = referenced("zz").get_buffer();
        assigned = copy;
        // The characters are copied into a std::string, because the pointer is good no longer than
        // the view it came from.
        kept = assigned.as_c8();
    }
    EXPECT_EQ(kept, "abc");
}

// The two directions say not found differently: forward searches return the length, reverse ones
// return -1. A caller that tests a forward search for -1 would take a miss for a hit.
TEST(StringSearch, NotFoundAndClampingRules)
{
    in_both_forms("a.b.c", [](const STRING& s, const char* form) {
        EXPECT_EQ(s.find_char(0, '.'), 1) << form;
        EXPECT_EQ(s.find_char(2, '.'), 3) << form;
        EXPECT_EQ(s.find_char(4, '.'), 5) << form << ": the length";
        // A start of 7 is beyond the 5 characters, and find_char falls back to 0 and finds the dot
        // at 1. find_string below does not do this: with a start not below the length it reports
        // not found.
        EXPECT_EQ(s.find_char(7, '.'), 1) << form << ": out of range searches from 0";
        // For reverse searches -1 means starting at the last character.
        EXPECT_EQ(s.find_char_reverse(-1, '.'), 3) << form;
        // The start itself is looked at, then the search moves left. From 0 there is just the 'a'.
        EXPECT_EQ(s.find_char_reverse(0, '.'), -1) << form;
        // Occurrences are counted from 1, so 2 asks for the second dot.
        EXPECT_EQ(s.find_nth_char(0, u'.', 2), 3) << form;
        EXPECT_EQ(s.get_char_count('.'), 2) << form;
    });
    in_both_forms("abc", [](const STRING& s, const char* form) {
        EXPECT_EQ(s.find_string("b", 5), 3) << form << ": start not below the length";
        // An empty text is never found, so the answer is the length and contains says false,
        // unlike std::string, which finds it at the start.
        EXPECT_EQ(s.find_string(""), 3) << form;
        EXPECT_FALSE(s.contains("")) << form;
        EXPECT_EQ(s.find_string("B", 0, CASE_INSENSITIVE), 1) << form;
        EXPECT_EQ(s.find_string("B", 0, CASE_SENSITIVE), 3) << form;
        EXPECT_EQ(s.find_string(u"c", -4), 2) << form << ": a negative start searches from 0";
        EXPECT_TRUE(s.contains(referenced("bc"))) << form;
        EXPECT_TRUE(s.contains(buffered("BC"), CASE_INSENSITIVE)) << form;
    });
    in_both_forms("  x", [](const STRING& s, const char* form) {
        // skip_chars returns the first index whose character is not in the set; if every character
        // is in the set, as in the next check, that is the length.
        EXPECT_EQ(s.skip_chars(0, " \t"), 2) << form;
    });
    in_both_forms("   ", [](const STRING& s, const char* form) {
        EXPECT_EQ(s.skip_chars(0, u" \t"), 3) << form;
    });
    // Sets held in either form work on text in either form.
    EXPECT_EQ(buffered("a/b").find_chars(0, referenced("/")), 1);
    EXPECT_EQ(referenced("a/b").find_chars(0, buffered("/")), 1);
    // The reverse form starts at the last character and accepts a match there, at index 3.
    EXPECT_EQ(buffered("a/b/").find_chars_reverse(-1, "/"), 3);
    // Skipping backwards over "/" stops at the last character outside the set, the 'a' at 1.
    EXPECT_EQ(referenced("xa/").skip_chars_reverse(-1, buffered("/")), 1);
}

// The STRING forms of find_chars_reverse and skip_chars: the set's own
// characters whatever its width, over text in either form, with the
// searches' not-found answers and clamping of the start.
TEST(StringSearch, SetsHeldInAStringInEitherForm)
{
    // In "a/b\\c" the separators are at 1 and 3. From -1 the reverse search finds 3, and from 2 it
    // finds 1. A start beyond the end means the last character for the reverse search but index 0
    // for skip_chars: from 9 in " \tx " the skip begins at 0 and stops at the x, at 2. An empty
    // set matches nothing, so the search gives -1 and the skip returns its start.
    struct CASE
    {
        const char* why;
        bool reverse;  // find_chars_reverse, else skip_chars
        const char* text;
        int32_t start;
        const char* set;
        int32_t expected;
    } cases[] = {
        {"the last of either character", true, "a/b\\c", -1, "\\/", 3},
        {"at or before the start", true, "a/b\\c", 2, "\\/", 1},
        {"found at the start", true, "/ab", 0, "/", 0},
        {"a start beyond the end searches from the last", true, "a/b\\c", 9, "/", 1},
        {"nothing found", true, "abc", -1, "/", -1},
        {"an empty set finds nothing", true, "abc", -1, "", -1},
        {"a Latin-1 character", true, "\xE9t\xE9", -1, "\xE9", 2},
        {"empty text", true, "", 0, "/", -1},
        {"two spaces, then x", false, "  x", 0, " \t", 2},
        {"three spaces: the length", false, "   ", 0, " \t", 3},
        {"from the start", false, " \tx ", 1, " \t", 2},
        {"a negative start skips from 0", false, " \tx ", -3, " \t", 2},
        {"a start beyond the end skips from 0", false, " \tx ", 9, " \t", 2},
        {"nothing to skip", false, "x ", 0, " ", 0},
        {"an empty set skips nothing", false, "x ", 1, "", 1},
        {"a Latin-1 character", false, "\xE9\xE9" "a", 0, "\xE9", 2},
        {"empty text", false, "", 0, " ", 0},
    };
    for (const CASE& c : cases)
        for (const bool set_buffered : {false, true})
        {
            // Both forms of the set meet both forms of the text, four runs for each row.
            const STRING set = set_buffered ? buffered(c.set) : referenced(c.set);
            in_both_forms(c.text, [&](const STRING& s, const char* form) {
                const int32_t got = c.reverse ? s.find_chars_reverse(c.start, set) : s.skip_chars(c.start, set);
                EXPECT_EQ(got, c.expected) << (c.reverse ? "find_chars_reverse: " : "skip_chars: ") << c.why << ", "
                                           << form << " text, set " << (set_buffered ? "in a buffer" : "8-bit");
            });
        }
}

TEST(StringSearch, CharCountIsNotLimitedToSixteenBits)
{
    // 40000 is more than 32767, so a count kept in a signed 16-bit value would turn into 40000 -
    // 65536 = -25536.
    const std::string text(40000, 'l');
    EXPECT_EQ(buffered(text.c_str()).get_char_count('l'), 40000);
    EXPECT_EQ(referenced("hello").get_char_count('l'), 2);
}

TEST(StringCompare, EqualityAndOrder)
{
    const STRING abc8 = referenced("Abc");
    const STRING abc16 = buffered("Abc");
    // Equality is checked in both directions because the forms differ: once the 8-bit string is
    // the object, once the argument.
    EXPECT_TRUE(abc8.equals(abc16));
    EXPECT_TRUE(abc16.equals(abc8));
    EXPECT_FALSE(abc8.equals("abc"));
    EXPECT_EQ(abc8.compare("abc", CASE_INSENSITIVE), 0);
    EXPECT_EQ(abc16.compare(u"abc", CASE_INSENSITIVE), 0);
    EXPECT_EQ(abc16.compare(referenced("abc"), CASE_INSENSITIVE), 0);
    // 'A' is 0x41 and 'a' is 0x61, so without folding upper case comes first.
    EXPECT_LT(abc16.compare("abc"), 0) << "'A' sorts before 'a'";
    EXPECT_GT(referenced("b").compare(buffered("a")), 0);
    EXPECT_EQ(buffered("x").compare('x'), 0);
    EXPECT_LT(referenced("x").compare(u'y'), 0);
    // Folding reaches beyond ASCII here: U+00C9 and U+00E9 compare as equal.
    EXPECT_EQ(buffered(u"\u00C9COLE").compare(u"\u00E9cole", CASE_INSENSITIVE), 0);

    // The explicit length 3 gets the zero and the B into the string. Even so the comparison sees
    // just the "A", so equal strings may have different lengths.
    const STRING embedded = buffered(std::u16string(u"A\0B", 3));
    EXPECT_TRUE(embedded.equals("A")) << "equality ends at the first zero unit";
}

// Any number other than 0 is true, negative ones included, and so are the words listed, in any
// case. Unknown words and the empty string give false just as "no" does; is_boolean_value is what
// tells these apart.
TEST(StringValues, NumbersBooleansAndHash)
{
    struct CASE
    {
        const char* text;
        bool boolean;
    } cases[] = {{"1", true}, {"-2", true}, {"Yes", true}, {"ON", true}, {"ok", true},
                 {"0", false}, {"no", false}, {"maybe", false}, {"", false}};
    for (const CASE& c : cases)
        in_both_forms(c.text, [&](const STRING& s, const char* form) {
            EXPECT_EQ(s.get_boolean_value(), c.boolean) << form << " '" << c.text << "'";
        });
    in_both_forms("12", [](const STRING& s, const char* form) {
        EXPECT_EQ(s.get_value(), 12) << form;
        EXPECT_EQ(s.get_big_value(), 12) << form;
        EXPECT_EQ(s.get_real_value(), 12.0) << form;
        EXPECT_TRUE(s.is_decimal_value()) << form;
    });
    // The empty string without a buffer and the one with an empty buffer must hash alike, since
    // they hold the same text.
    EXPECT_EQ(STRING().get_hash(), 2166136261u);
    EXPECT_EQ(buffered("").get_hash(), 2166136261u);
    // The two forms of one text compare as equal, so their hashes must agree too. The fixed value
    // below also catches a change that alters both forms in the same way.
    EXPECT_EQ(referenced("abc").get_hash(), buffered("abc").get_hash());
    EXPECT_EQ(referenced("abc").get_hash(), 0x439C2F4Bu);
    EXPECT_EQ(STRING().get_value(), 0);
}

// The value tests answer on the string's own text in either form; a
// boolean value is an integer or one of the seven words, in any case.
TEST(StringValues, DecimalHexadecimalRealAndBooleanTests)
{
    struct CASE
    {
        const char* text;
        // The four answers are independent. "12" is decimal, real and boolean at once, while
        // "0x1F" is hexadecimal and nothing else. The prefix alone, "0x", is no value, and "3." is
        // real without digits behind the point. An exponent, as in "1e3", and a leading space are
        // refused by all four tests.
        bool decimal, hexadecimal, real, boolean;
    } cases[] = {
        {"12", true, false, true, true},
        {"-7", true, false, true, true},
        {"0x1F", false, true, false, false},
        {"0xff", false, true, false, false},
        {"0x", false, false, false, false},
        {"-0.25", false, false, true, false},
        {"3.", false, false, true, false},
        {"1e3", false, false, false, false},
        {"yes", false, false, false, true},
        {"TRUE", false, false, false, true},
        {"Ok", false, false, false, true},
        {"on", false, false, false, true},
        {"No", false, false, false, true},
        {"false", false, false, false, true},
        {"OFF", false, false, false, true},
        {"maybe", false, false, false, false},
        {" 1", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const CASE& c : cases)
        in_both_forms(c.text, [&](const STRING& s, const char* form) {
            EXPECT_EQ(s.is_decimal_value(), c.decimal) << form << " '" << c.text << "'";
            EXPECT_EQ(s.is_hexadecimal_value(), c.hexadecimal) << form << " '" << c.text << "'";
            EXPECT_EQ(s.is_real_value(), c.real) << form << " '" << c.text << "'";
            EXPECT_EQ(s.is_boolean_value(), c.boolean) << form << " '" << c.text << "'";
        });
    // Digits beyond ASCII are no digits, and the empty string holds no value.
    for (const STRING& s : {buffered(u"\u0661"), buffered(u"1\uFF10"), STRING()})
    {
        // U+0661 and U+FF10 are digits in Unicode, but not these tests' digits. The second string
        // begins with an ASCII 1, so one foreign digit is enough to make the whole text no value.
        EXPECT_FALSE(s.is_decimal_value());
        EXPECT_FALSE(s.is_hexadecimal_value());
        EXPECT_FALSE(s.is_real_value());
        EXPECT_FALSE(s.is_boolean_value());
    }
}

TEST(StringDerive, DeleteSubstringAndInsert)
{
    struct CASE
    {
        // A plain function pointer is enough here because the lambdas capture nothing. Each takes
        // the source as const and returns a new string.
        STRING (*derive)(const STRING&);
        const char* text;
        // delete_chars takes the first and last index, both included: (1, 2) turns "abcd" into
        // "ad", and -5 is clamped to 0, so (-5, 1) leaves "cd". A reversed range such as (3, 1)
        // gives the empty string, whereas the builder's delete_chars(2, 1) leaves its text alone.
        // get_substring does not clamp a negative start: (-1, 2) is empty. insert clamps at both
        // ends.
        const char16_t* expected;
    } cases[] = {
        {[](const STRING& s) { return s.delete_chars(1, 2); }, "abcd", u"ad"},
        {[](const STRING& s) { return s.delete_chars(-5, 1); }, "abcd", u"cd"},
        {[](const STRING& s) { return s.delete_chars(3, 1); }, "abcd", u""},
        {[](const STRING& s) { return s.delete_chars(2, 99); }, "abcd", u"ab"},
        {[](const STRING& s) { return s.delete_last_char(); }, "", u""},
        {[](const STRING& s) { return s.delete_first_char(); }, "abcd", u"bcd"},
        {[](const STRING& s) { return s.get_substring(1, 99); }, "abcd", u"bcd"},
        {[](const STRING& s) { return s.get_left(2); }, "abcd", u"ab"},
        {[](const STRING& s) { return s.get_right(2); }, "abcd", u"cd"},
        {[](const STRING& s) { return s.get_left(0); }, "abcd", u""},
        {[](const STRING& s) { return s.get_substring(4, 4); }, "abcd", u""},
        {[](const STRING& s) { return s.get_substring(-1, 2); }, "abcd", u""},
        {[](const STRING& s) { return s.insert(-3, "x"); }, "ab", u"xab"},
        {[](const STRING& s) { return s.insert(9, u"x"); }, "ab", u"abx"},
        {[](const STRING& s) { return s.insert(1, ""); }, "ab", u"ab"},
        {[](const STRING& s) { return s.insert(1, buffered("\xE9\xE9")); }, "ab", u"a\u00E9\u00E9b"},
        {[](const STRING& s) { return s.add('c').add(u"\u4E2D"); }, "ab", u"abc\u4E2D"},
        {[](const STRING& s) { return s.replace_chars('b', 'x'); }, "abab", u"axax"},
        {[](const STRING& s) { return s.to_upper(); }, "\xE9t\xE9", u"\u00C9T\u00C9"},
        {[](const STRING& s) { return s.to_lower(); }, "\xC9" "cole 1 AB", u"\u00E9cole 1 ab"},
        {[](const STRING& s) { return s.to_lower(); }, "", u""},
    };
    for (const CASE& c : cases)
        in_both_forms(c.text, [&](const STRING& s, const char* form) {
            // The units are copied before the operation, so a change made to a shared buffer would
            // show up in the second comparison.
            const std::u16string before = units(s);
            EXPECT_EQ(units(c.derive(s)), c.expected) << form << " '" << c.text << "'";
            EXPECT_EQ(units(s), before) << form << ": the string itself is unchanged";
        });
}

// to_lower maps 16-bit text beyond Latin-1 too, on a copy.
TEST(StringDerive, ToLowerOfSixteenBitText)
{
    // The mix covers ASCII, Latin-1 and Greek: x stays, U+00C9 becomes U+00E9, and U+0391 becomes
    // U+03B1.
    const STRING greek = buffered(u"x\u00C9\u0391\u0392");
    EXPECT_EQ(units(greek.to_lower()), u"x\u00E9\u03B1\u03B2");
    // The operation works on a copy, so the upper-case letters must still be in the source.
    EXPECT_EQ(units(greek), u"x\u00C9\u0391\u0392");
}

// Matches do not overlap: "aa" in "aaa" matches at 0, and the single 'a' behind it is kept, giving
// "ba". An empty find matches nowhere. With folding all three letters of "aAa" are replaced,
// without it just the middle one.
TEST(StringDerive, ReplaceString)
{
    struct CASE
    {
        const char* text;
        const char* find;
        const char* replacement;
        HXCORE::CASE_MODE mode;
        const char16_t* expected;
    } cases[] = {
        {"aaa", "aa", "b", CASE_SENSITIVE, u"ba"},
        {"aaa", "", "b", CASE_SENSITIVE, u"aaa"},
        {"aAa", "A", "xy", CASE_INSENSITIVE, u"xyxyxy"},
        {"aAa", "A", "xy", CASE_SENSITIVE, u"axya"},
        {"banana", "an", "", CASE_SENSITIVE, u"ba"},
        {"x", "y", "z", CASE_SENSITIVE, u"x"},
        {"", "y", "z", CASE_SENSITIVE, u""},
    };
    for (const CASE& c : cases)
        in_both_forms(c.text, [&](const STRING& s, const char* form) {
            EXPECT_EQ(units(s.replace_string(c.find, c.replacement, c.mode)), c.expected) << form << " " << c.text;
            // The find text is in a buffer and the replacement is referenced, so one call mixes
            // both forms.
            EXPECT_EQ(units(s.replace_string(buffered(c.find), referenced(c.replacement), c.mode)), c.expected)
                << form << " " << c.text << " (string arguments)";
        });
    // The replacement does not fit in a byte, so the result has to be made of 16-bit units.
    EXPECT_EQ(units(buffered("a-b").replace_string(u"-", u"\u2014")), u"a\u2014b");
}

TEST(StringDerive, Whitespace)
{
    // Three blanks lead and two trail, the space and the newline. The space between x and y is
    // inside the text and stays.
    in_both_forms(" \t x y \n", [](const STRING& s, const char* form) {
        EXPECT_EQ(units(s.delete_whitespace()), u"x y") << form;
        EXPECT_EQ(units(s.delete_leading_whitespace()), u"x y \n") << form;
        EXPECT_EQ(units(s.delete_trailing_whitespace()), u" \t x y") << form;
        EXPECT_EQ(s.leading_whitespace_count(), 3) << form;
    });
    in_both_forms("   ", [](const STRING& s, const char* form) {
        // With nothing but blanks both ends meet. The count from the back is 3, the whole length,
        // and must not run past the start.
        EXPECT_TRUE(s.delete_whitespace().is_empty()) << form;
        EXPECT_TRUE(s.delete_trailing_whitespace().is_empty()) << form;
        EXPECT_EQ(s.trailing_whitespace_count(), 3) << form;
    });
    // U+00A0 is white space for strings in either form (8-bit is Latin-1).
    EXPECT_EQ(units(buffered(u"\u00A0z\u3000").delete_whitespace()), u"z");
    // The byte 0xA0 has to be read as U+00A0; as a negative char it would not be recognised as
    // white space.
    EXPECT_EQ(units(referenced("\xA0z").delete_whitespace()), u"z");

    static const char literal[] = "ab";
    // The temporary string is gone after this statement, but the static literal is not, so
    // comparing the address is valid.
    const STRING untouched = referenced(literal).delete_trailing_whitespace();
    EXPECT_EQ(untouched.get_8bit(), literal) << "nothing to delete: a copy sharing the same text";
    const STRING held = buffered("cd");
    // The same holds for a buffer: when there is nothing to trim the result is another holder of
    // the same buffer. Code that writes to a result directly would change the source too.
    EXPECT_EQ(held.delete_whitespace().get_string_buffer(), held.get_string_buffer());
}

TEST(StringAppend, BuildsANewBufferAndLeavesSharersAlone)
{
    STRING a = buffered("ab");
    const STRING shared = a;
    // The buffer has two holders here, so the longer text must go into a new one.
    a.append("cd");
    EXPECT_EQ(units(a), u"abcd");
    EXPECT_EQ(units(shared), u"ab");

    STRING self = referenced("ab");
    // The argument is the string being changed, so its text must be read before the old contents
    // are let go. The first append starts from referenced text and the second from the buffer that
    // the first one made, which covers both forms.
    self.append(self);
    EXPECT_EQ(units(self), u"abab") << "appending a string to itself";
    self.append(self);
    EXPECT_EQ(units(self), u"abababab");

    STRING b = referenced("x");
    // Empty arguments add nothing, whether an empty literal or a string without a buffer. append
    // returns the string itself, so the calls can be chained.
    b.append("").append(STRING()).append(u'\u4E2D').append('\xE9');
    EXPECT_EQ(units(b), u"x\u4E2D\u00E9");
}

TEST(StringFormat, FormatsIntoANewBuffer)
{
    const STRING s = STRING::format("%d-%s", 7, "x");
    EXPECT_EQ(units(s), u"7-x");
    EXPECT_TRUE(s.has_string_buffer());
    // Empty output gives the string without a buffer, not the empty buffer that set makes from "".
    EXPECT_EQ(STRING::format("%s", "").get_string_buffer(), nullptr) << "empty output: the empty string";
    // %s takes 8-bit text in a 16-bit format as well, and its bytes are widened.
    EXPECT_EQ(units(STRING::format(u"%s|%d", "\xE9", -1)), u"\u00E9|-1");

    const STRING eight = referenced("<%d>");
    const STRING sixteen = buffered("[%d]");
    // A format held in a STRING is passed by its address, and either form works. An empty format
    // gives an empty result and leaves the argument unused.
    EXPECT_EQ(units(STRING::format(&eight, 5)), u"<5>");
    EXPECT_EQ(units(STRING::format(&sixteen, 6)), u"[6]");
    const STRING empty;
    EXPECT_TRUE(STRING::format(&empty, 1).is_empty());

    const std::string long_text(10000, 'q');
    // This is 10000 characters and the exclamation mark. The builder's append_format with a plain
    // format would stop at 4095.
    EXPECT_EQ(STRING::format("%s!", long_text.c_str()).get_length(), 10001) << "no length limit";
    EXPECT_EQ(units(STRING::format("%f", 1.5)), u"1.500000");
}

// A length up to INT32_MAX - 1 comes back unchanged. INT32_MAX + 5 is 2147483652, which as a
// 32-bit value would be -2147483644, so the process ends instead of going on with a wrong size.
// That is why the second call runs in a child.
TEST(StringRepresentation, ALengthBeyondThirtyTwoBitsEndsLikeAFailedAllocation)
{
    // Two halves of a huge text must not wrap round to a small buffer.
    EXPECT_EQ(STRING_BUFFER::checked_length(int64_t{INT32_MAX} - 1), INT32_MAX - 1);
    const hx_testing::CHILD_RESULT child =
        hx_testing::run_in_child([] { STRING_BUFFER::checked_length(int64_t{INT32_MAX} + 5); });
    EXPECT_EQ(child.status, 109) << "'omem'";
    EXPECT_EQ(child.output, "a memory allocation has failed");
}

namespace
{
    // The three overloads turn numbers, truth values and strings into std::string, so one table
    // column can hold the expected answer of every operation.
    std::string shown(int32_t n) { return std::to_string(n); }
    std::string shown(bool b) { return b ? "true" : "false"; }
    std::string shown(const STRING& s)
    {
        std::string out;
        // Units from 0x80 up are written as a decimal number in angle brackets, so U+00E9 appears
        // as <233> and the output stays ASCII.
        for (char16_t u : units(s))
            out += u < 0x80 ? std::string(1, static_cast<char>(u)) : "<" + std::to_string(unsigned(u)) + ">";
        // The quotes make an empty result visible and keep a string apart from a number with the
        // same digits.
        return "'" + out + "'";
    }
}

// Each operation that takes 16-bit text or a 16-bit character answers as
// its 8-bit sibling does with the same characters, on either form of the
// string.
TEST(StringOperations, SixteenBitArgumentsAnswerAsTheirEightBitSiblings)
{
    struct CASE
    {
        const char* operation;
        const char* text;
        // The flag picks the 16-bit or the 8-bit overload for the same characters. One expected
        // text serves both, so the overloads cannot drift apart unnoticed.
        std::string (*run)(const STRING& s, bool wide);
        // In "abcABC" the exact search for "BC" passes over "bc" at 1 and finds 4; the folded one
        // starts at 2, behind that match, and finds 4 too. Dots at 1, 3 and 5 make 3 the second
        // from the end. For set, "'xy'" shows that leaving out the mode means copying, since a
        // reference would ignore the length 2. The append rows work on a copy because the source
        // is const.
        const char* expected;
    } cases[] = {
        {"find_char", "a.b.c", [](const STRING& s, bool w) { return shown(w ? s.find_char(2, u'.') : s.find_char(2, '.')); }, "3"},
        {"find_char_reverse", "a.b.c", [](const STRING& s, bool w) { return shown(w ? s.find_char_reverse(-1, u'.') : s.find_char_reverse(-1, '.')); }, "3"},
        {"find_chars", "a/b\\c", [](const STRING& s, bool w) { return shown(w ? s.find_chars(2, u"\\/") : s.find_chars(2, "\\/")); }, "3"},
        {"find_chars_reverse", "a/b\\c", [](const STRING& s, bool w) { return shown(w ? s.find_chars_reverse(2, u"\\/") : s.find_chars_reverse(2, "\\/")); }, "1"},
        {"skip_chars", " \tx ", [](const STRING& s, bool w) { return shown(w ? s.skip_chars(0, u" \t") : s.skip_chars(0, " \t")); }, "2"},
        {"skip_chars_reverse", "x \t", [](const STRING& s, bool w) { return shown(w ? s.skip_chars_reverse(-1, u" \t") : s.skip_chars_reverse(-1, " \t")); }, "0"},
        {"find_nth_char", "a.b.c.d", [](const STRING& s, bool w) { return shown(w ? s.find_nth_char(0, u'.', 3) : s.find_nth_char(0, '.', 3)); }, "5"},
        {"find_nth_char_reverse", "a.b.c.d", [](const STRING& s, bool w) { return shown(w ? s.find_nth_char_reverse(-1, u'.', 2) : s.find_nth_char_reverse(-1, '.', 2)); }, "3"},
        {"find_string", "abcABC", [](const STRING& s, bool w) { return shown(w ? s.find_string(u"BC", 0) : s.find_string("BC", 0)); }, "4"},
        {"find_string folded", "abcABC", [](const STRING& s, bool w) { return shown(w ? s.find_string(u"BC", 2, CASE_INSENSITIVE) : s.find_string("BC", 2, CASE_INSENSITIVE)); }, "4"},
        {"contains", "abc", [](const STRING& s, bool w) { return shown(w ? s.contains(u"BC", CASE_INSENSITIVE) : s.contains("BC", CASE_INSENSITIVE)); }, "true"},
        {"contains nothing", "abc", [](const STRING& s, bool w) { return shown(w ? s.contains(u"") : s.contains("")); }, "false"},
        {"get_char_count", "hello", [](const STRING& s, bool w) { return shown(w ? s.get_char_count(u'l') : s.get_char_count('l')); }, "2"},
        {"equals", "Abc", [](const STRING& s, bool w) { return shown(w ? s.equals(u"Abc") : s.equals("Abc")); }, "true"},
        {"equals, case", "Abc", [](const STRING& s, bool w) { return shown(w ? s.equals(u"abc") : s.equals("abc")); }, "false"},
        {"compare folded", "Abc", [](const STRING& s, bool w) { return shown(w ? s.compare(u"aBC", CASE_INSENSITIVE) : s.compare("aBC", CASE_INSENSITIVE)); }, "0"},
        {"compare order", "b", [](const STRING& s, bool w) { return shown((w ? s.compare(u"a") : s.compare("a")) > 0); }, "true"},
        {"compare a character", "x", [](const STRING& s, bool w) { return shown(w ? s.compare(u'x') : s.compare('x')); }, "0"},
        {"add", "ab", [](const STRING& s, bool w) { return shown(w ? s.add(u"cd") : s.add("cd")); }, "'abcd'"},
        {"add a character", "ab", [](const STRING& s, bool w) { return shown(w ? s.add(u'\u00E9') : s.add('\xE9')); }, "'ab<233>'"},
        {"insert", "ab", [](const STRING& s, bool w) { return shown(w ? s.insert(1, u"xy") : s.insert(1, "xy")); }, "'axyb'"},
        {"insert a character", "ab", [](const STRING& s, bool w) { return shown(w ? s.insert(9, u'z') : s.insert(9, 'z')); }, "'abz'"},
        {"replace_string", "banana", [](const STRING& s, bool w) { return shown(w ? s.replace_string(u"an", u"AN") : s.replace_string("an", "AN")); }, "'bANANa'"},
        {"replace_string folded", "bAnana", [](const STRING& s, bool w) { return shown(w ? s.replace_string(u"AN", u"", CASE_INSENSITIVE) : s.replace_string("AN", "", CASE_INSENSITIVE)); }, "'ba'"},
        {"replace_chars", "abab", [](const STRING& s, bool w) { return shown(w ? s.replace_chars(u'b', u'x') : s.replace_chars('b', 'x')); }, "'axax'"},
        {"append", "ab", [](const STRING& s, bool w) { STRING t = s; return shown(w ? t.append(u"cd") : t.append("cd")); }, "'abcd'"},
        {"append a character", "ab", [](const STRING& s, bool w) { STRING t = s; return shown(w ? t.append(u'!') : t.append('!')); }, "'ab!'"},
        {"set", "ab", [](const STRING&, bool w) { STRING t; return shown(w ? t.set(u"xyz", 2) : t.set("xyz", 2)); }, "'xy'"},
    };
    for (const CASE& c : cases)
        in_both_forms(c.text, [&](const STRING& s, const char* form) {
            // Each row runs four times, with narrow and wide arguments on both forms of the
            // string. The message names the operation, the width and the form.
            EXPECT_EQ(c.run(s, false), c.expected) << c.operation << ", 8-bit arguments, " << form;
            EXPECT_EQ(c.run(s, true), c.expected) << c.operation << ", 16-bit arguments, " << form;
        });
}
