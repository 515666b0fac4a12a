// PARAMETER: conversions by type, clamping to the limits, owned texts.
#include "tarn_libs/modules/code/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
    std::string text_of(const PARAMETER& parameter, const PARAMETER::VALUE_TYPE& field, int32_t size = 64)
    {
        std::string out(static_cast<size_t>(size), '#');
        parameter.get_str(field, out.data(), size);
        return out.c_str();
    }

    void make_long(PARAMETER& parameter, int32_t minimum, int32_t maximum)
    {
        parameter.type = PARAMETER::TYPE_LONG;
        parameter.minimum.l = minimum;
        parameter.maximum.l = maximum;
        parameter.value.l = minimum;
    }
}

TEST(Parameter, SettingAnyFieldClampsTheValue)
{
    PARAMETER p;
    make_long(p, 0, 10);
    p.set(p.value, 15);
    EXPECT_EQ(p.value.l, 10);
    p.set(p.value, -3);
    EXPECT_EQ(p.value.l, 0);
    p.set(p.value, 7);
    EXPECT_EQ(p.value.l, 7);
    // Raising the minimum above the value pulls it up, then the maximum,
    // still 10, pulls it back down: the maximum wins when the limits cross.
    p.set(p.minimum, 12);
    EXPECT_EQ(p.minimum.l, 12);
    EXPECT_EQ(p.value.l, 10);
    // Lowering the maximum pulls the value down at once.
    p.set(p.minimum, 0);
    p.set(p.maximum, 4);
    EXPECT_EQ(p.value.l, 4);
    // Signed comparisons for chars: -5 is below 0.
    PARAMETER c;
    c.type = PARAMETER::TYPE_CHAR;
    c.minimum.c = 0;
    c.maximum.c = 100;
    c.set(c.value, -5);
    EXPECT_EQ(c.value.c, 0);
    c.set(c.value, 200);  // low 8 bits: -56, below the minimum
    EXPECT_EQ(c.value.c, 0);
    // Texts and pointers are never clamped.
    PARAMETER pointer;
    pointer.type = PARAMETER::TYPE_POINTER;
    pointer.set(pointer.value, 99);
    EXPECT_EQ(pointer.value.pointer, reinterpret_cast<void*>(99));
}

TEST(Parameter, ConversionsOutOfEachType)
{
    struct CASE
    {
        const char* why;
        PARAMETER::TYPE type;
        double stored;  // through set(double) on a parameter with wide limits
        int32_t as_long;
        double as_double;
        const char* as_text;
    };
    const CASE cases[] = {
        {"double to two decimals", PARAMETER::TYPE_DOUBLE, 2.5, 2, 2.5, "2.50"},
        {"truncated toward zero", PARAMETER::TYPE_DOUBLE, -2.5, -2, -2.5, "-2.50"},
        {"float widened", PARAMETER::TYPE_FLOAT, 0.25, 0, 0.25, "0.25"},
        {"short", PARAMETER::TYPE_SHORT, 300.9, 300, 300, "300"},
        {"long", PARAMETER::TYPE_LONG, -70000.2, -70000, -70000, "-70000"},
        {"text of a double", PARAMETER::TYPE_TEXT, 3.14159, 3, 3.14, "3.14"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        PARAMETER p;
        p.type = c.type;
        if (c.type == PARAMETER::TYPE_DOUBLE)
        {
            p.minimum.d = -1e9;
            p.maximum.d = 1e9;
        }
        else if (c.type == PARAMETER::TYPE_FLOAT)
        {
            p.minimum.f = -1e9f;
            p.maximum.f = 1e9f;
        }
        else if (c.type == PARAMETER::TYPE_SHORT)
        {
            p.minimum.s = INT16_MIN;
            p.maximum.s = INT16_MAX;
        }
        else if (c.type == PARAMETER::TYPE_LONG)
        {
            p.minimum.l = INT32_MIN;
            p.maximum.l = INT32_MAX;
        }
        p.set(p.value, c.stored);
        EXPECT_EQ(p.get_long(p.value), c.as_long);
        EXPECT_DOUBLE_EQ(p.get_double(p.value), c.as_double);
        EXPECT_EQ(text_of(p, p.value), c.as_text);
    }
}

TEST(Parameter, TextsParseOrGiveZero)
{
    PARAMETER number("42");
    EXPECT_EQ(number.get_long(number.value), 42);
    EXPECT_DOUBLE_EQ(number.get_double(number.value), 42.0);
    EXPECT_EQ(number.get_str_length(), 2);

    PARAMETER letters("abc");
    EXPECT_EQ(letters.get_long(letters.value), 0);
    EXPECT_EQ(letters.get_double(letters.value), 0.0);

    PARAMETER none(nullptr);
    ASSERT_NE(none.value.text, nullptr) << "null gives an empty text of the parameter's own";
    EXPECT_STREQ(none.value.text, "");
    EXPECT_EQ(none.get_long(none.value), 0);

    // Beyond the 32-bit long: saturates as the original's "%ld" did.
    PARAMETER huge("99999999999");
    EXPECT_EQ(huge.get_long(huge.value), INT32_MAX);

    // The text is the parameter's own copy.
    char source[] = "hello";
    PARAMETER owned(source);
    source[0] = 'j';
    EXPECT_STREQ(owned.value.text, "hello");
    // A text set from itself survives the old text being freed.
    owned.set(owned.value, static_cast<const char*>(owned.value.text));
    EXPECT_STREQ(owned.value.text, "hello");
}

TEST(Parameter, TextsIntoNumbersAndPointers)
{
    PARAMETER s;
    s.type = PARAMETER::TYPE_SHORT;
    s.minimum.s = -100;
    s.maximum.s = 100;
    s.set(s.value, "7");
    EXPECT_EQ(s.value.s, 7);
    s.set(s.value, "seven");
    EXPECT_EQ(s.value.s, 7) << "an unreadable text keeps the old value";
    s.set(s.value, "500");
    EXPECT_EQ(s.value.s, 100) << "then clamped";

    PARAMETER c;
    c.type = PARAMETER::TYPE_CHAR;
    c.minimum.c = 0;
    c.maximum.c = 127;
    c.set(c.value, "Qx");
    EXPECT_EQ(c.value.c, 'Q');
    EXPECT_EQ(text_of(c, c.value), "Q");

    // A pointer parameter stores the address of the text itself.
    PARAMETER pointer;
    pointer.type = PARAMETER::TYPE_POINTER;
    char text[] = "7";
    pointer.set(pointer.value, text);
    EXPECT_EQ(pointer.value.pointer, static_cast<void*>(text));
    EXPECT_EQ(pointer.get_ptr(pointer.value), static_cast<void*>(text));

    // A text made from a pointer spells the address, which reads back.
    PARAMETER spelled("");
    spelled.set(spelled.value, static_cast<void*>(text));
    EXPECT_EQ(spelled.get_ptr(spelled.value), static_cast<void*>(text));
}

TEST(Parameter, TextsAreCutToTheCallersBuffer)
{
    PARAMETER p("abcdef");
    EXPECT_EQ(text_of(p, p.value, 4), "abc");
    EXPECT_EQ(text_of(p, p.value, 1), "");
    std::string untouched = "##";
    p.get_str(p.value, untouched.data(), 0);
    EXPECT_EQ(untouched, "##") << "no room, nothing written";

    PARAMETER d;
    d.type = PARAMETER::TYPE_DOUBLE;
    d.minimum.d = -1e308;
    d.maximum.d = 1e308;
    d.set(d.value, 123.456);
    EXPECT_EQ(text_of(d, d.value, 4), "123");

    PARAMETER unknown;
    unknown.type = 99;
    std::string out = "keep";
    unknown.get_str(unknown.value, out.data(), 5);
    EXPECT_EQ(out, "keep") << "an unknown type writes nothing";
}

TEST(Parameter, HugeNumbersMakeWholeTexts)
{
    // 1e300 spells out to more than 300 characters.
    PARAMETER p("");
    p.set(p.value, 1e300);
    ASSERT_NE(p.value.text, nullptr);
    EXPECT_EQ(std::strlen(p.value.text), 301u + 3u);
    EXPECT_EQ(std::string(p.value.text).substr(0, 4), "1000");
    EXPECT_EQ(std::string(p.value.text).substr(std::strlen(p.value.text) - 3), ".00");

    p.set(p.value, -2147483647 - 1);
    EXPECT_STREQ(p.value.text, "-2147483648");

    // Outside floats saturate instead of trapping.
    PARAMETER l;
    make_long(l, INT32_MIN, INT32_MAX);
    l.set(l.value, 1e300);
    EXPECT_EQ(l.value.l, INT32_MAX);
    l.set(l.value, -1e300);
    EXPECT_EQ(l.value.l, INT32_MIN);
    l.set(l.value, std::nan(""));
    EXPECT_EQ(l.value.l, 0);
    PARAMETER d;
    d.type = PARAMETER::TYPE_DOUBLE;
    d.value.d = 1e300;
    EXPECT_EQ(d.get_long(d.value), INT32_MAX);
}
