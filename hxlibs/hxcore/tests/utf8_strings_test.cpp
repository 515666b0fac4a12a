// STRING to and from UTF-8, the form of Linux names.
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"

#include <gtest/gtest.h>

#include <string>

using HXCORE::STRING;

namespace
{
    // Takes the length from the string instead of looking for a terminator, so the comparison
    // covers every 16-bit unit.
    std::u16string units(const STRING& s) { return std::u16string(s.get_16bit(), static_cast<size_t>(s.get_length())); }
}

TEST(Utf8Strings, RoundTripsText)
{
    // These need two, three and four bytes per character in UTF-8; the four-byte one is a
    // surrogate pair in UTF-16. The last two are plain ASCII.
    const std::u16string texts[] = {u"\u00E9", u"\u4E2D\u6587", u"\U0001F600", u"plain", u"a/b c"};
    for (const std::u16string& text : texts)
    {
        STRING s;
        s.set(text.c_str());
        const STRING back = HXCORE::from_utf8(HXCORE::to_utf8(s));
        EXPECT_EQ(units(back), text);
    }
    EXPECT_EQ(HXCORE::to_utf8(STRING()), "");
    EXPECT_TRUE(HXCORE::from_utf8("").is_empty());
}

TEST(Utf8Strings, EightBitStringsAreLatin1)
{
    STRING e_acute;
    e_acute.set("\xE9", -1, HXCORE::COPY_MODE_REFERENCE);
    EXPECT_EQ(HXCORE::to_utf8(e_acute), "\xC3\xA9");
}

TEST(Utf8Strings, InvalidBytesInANameComeBackUnchanged)
{
    // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the name cuts short.
    // Each such byte becomes 0xDC00 plus its value, so 0xFF turns into 0xDCFF and can be restored.
    const std::string name = "caf\xFF-\xC3";
    const STRING s = HXCORE::from_utf8(name);
    EXPECT_EQ(units(s), u"caf\xDCFF-\xDCC3");
    EXPECT_EQ(HXCORE::to_utf8(s), name);
}
