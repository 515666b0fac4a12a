// PARAMETER's conversion tables cell by cell: a value stored by one setter
// into each type, read back by every getter.
#include "tarn_libs/modules/code/param.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
    // A parameter of the type with the widest limits its type has, so no
    // cell of the table is a clamp.
    void make(PARAMETER& p, uint32_t type)
    {
        // A text parameter owns its characters, so they are freed before the fields are
        // overwritten; after the reset below, nothing would point to them.
        if (p.type == PARAMETER::TYPE_TEXT)
            delete[] p.value.text;
        p.type = type;
        // Clearing all three fields gives a null text or pointer and a zero number, and that zero
        // lies within every range set below.
        p.value = p.minimum = p.maximum = {};
        switch (type)
        {
        case PARAMETER::TYPE_CHAR:
            // The limits are those of signed char by name, since the signedness of plain char
            // depends on the platform and the table expects the byte 0xF0 to read back as -16.
            p.minimum.c = static_cast<char>(SCHAR_MIN);
            p.maximum.c = SCHAR_MAX;
            break;
        case PARAMETER::TYPE_SHORT:
            p.minimum.s = SHRT_MIN;
            p.maximum.s = SHRT_MAX;
            break;
        case PARAMETER::TYPE_LONG:
            p.minimum.l = INT32_MIN;
            p.maximum.l = INT32_MAX;
            break;
        case PARAMETER::TYPE_FLOAT:
            // The lowest float is -FLT_MAX; FLT_MIN is the smallest positive normal value and
            // would shut out zero and all negatives. The same holds for double below.
            p.minimum.f = -FLT_MAX;
            p.maximum.f = FLT_MAX;
            break;
        case PARAMETER::TYPE_DOUBLE:
            p.minimum.d = -DBL_MAX;
            p.maximum.d = DBL_MAX;
            break;
        // Texts and pointers come here and keep their zeroed limits, because they are not clamped.
        default:
            break;
        }
    }

    // The spelling of "%p" is left to the C library, so expected texts are made with the same
    // format instead of being written out by hand.
    std::string pointer_text(const void* pointer)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%p", pointer);
        return text;
    }
    // The argument is signed, so a negative number is sign-extended to the full pointer width: on
    // a 64-bit platform, address(-16) is 0xFFFFFFFFFFFFFFF0.
    void* address(intptr_t a)
    {
        return reinterpret_cast<void*>(a);
    }
}

TEST(Parameter, EveryTypeThroughEverySetterAndGetter)
{
    using P = PARAMETER;
    // If the digits were parsed, the pointer would become 12 and the cell would fail.
    char own_text[] = "12";  // a pointer parameter keeps this very address
    // Selects the overload of set and, with it, which one of pointer, text and number in a cell is
    // used; the other two are ignored.
    enum SETTER
    {
        SET_POINTER,
        SET_TEXT,
        SET_LONG,
        SET_DOUBLE
    };
    // One row of the table: a type, one input, and what each of the four getters must return for
    // the stored value.
    struct CELL
    {
        const char* why;
        uint32_t type;
        SETTER setter;
        void* pointer;
        const char* text;
        // A double holds every 32-bit integer exactly, so one field can serve both setters without
        // loss.
        double number;  // for SET_LONG (whole) and SET_DOUBLE
        // For a text this is a decimal reading that stops at the first character that does not
        // fit: "0x1234" gives 0 and "3.5e2 apples" gives 3.
        int32_t as_long;
        // For a text this is a floating-point reading, which also knows exponents and hex: "3.5e2
        // apples" gives 350 and "0x1234" gives 4660.
        double as_double;
        // Numbers become the address of the same value, but a text is read as hex: "-17" gives
        // -0x17, which is -23, although as_long is -17.
        void* as_pointer;
        std::string as_text;
    };
    // Narrow types keep the low bits and read them as signed: 0x51234 into a short leaves 0x1234,
    // or 4660, and 0x18000 leaves 0x8000, or -32768. A double stored as text is rounded first, so
    // 2.126 becomes "2.13" and reads back as 2.13.
    const CELL cells[] = {
        // set(void*): the address's low bits, the address, or its text.
        {"pointer into char: low 8 bits", P::TYPE_CHAR, SET_POINTER, address(0x1241), nullptr, 0, 0x41, 65.0,
         address(0x41), "A"},
        {"pointer into char: the low byte is signed", P::TYPE_CHAR, SET_POINTER, address(0x12F0), nullptr, 0, -16,
         -16.0, address(-16), "\xF0"},
        {"pointer into short: low 16 bits", P::TYPE_SHORT, SET_POINTER, address(0x51234), nullptr, 0, 0x1234, 4660.0,
         address(0x1234), "4660"},
        {"pointer into long", P::TYPE_LONG, SET_POINTER, address(0x1234), nullptr, 0, 4660, 4660.0, address(0x1234),
         "4660"},
        {"pointer into float", P::TYPE_FLOAT, SET_POINTER, address(0x1234), nullptr, 0, 4660, 4660.0,
         address(0x1234), "4660.00"},
        {"pointer into double", P::TYPE_DOUBLE, SET_POINTER, address(0x1234), nullptr, 0, 4660, 4660.0,
         address(0x1234), "4660.00"},
        {"pointer into text: \"%p\", read back with \"%p\"", P::TYPE_TEXT, SET_POINTER, address(0x1234), nullptr, 0,
         0, 4660.0, address(0x1234), pointer_text(address(0x1234))},
        {"pointer into pointer", P::TYPE_POINTER, SET_POINTER, address(0x1234), nullptr, 0, 4660, 4660.0,
         address(0x1234), pointer_text(address(0x1234))},
        // set(char*): read with the type's own conversion.
        {"text into char: its first character", P::TYPE_CHAR, SET_TEXT, nullptr, "7x", 0, '7', 55.0, address('7'),
         "7"},
        {"text into short", P::TYPE_SHORT, SET_TEXT, nullptr, "-300", 0, -300, -300.0, address(-300), "-300"},
        {"text into long: leading digits", P::TYPE_LONG, SET_TEXT, nullptr, " -42abc", 0, -42, -42.0, address(-42),
         "-42"},
        {"text into float", P::TYPE_FLOAT, SET_TEXT, nullptr, "2.75", 0, 2, 2.75, address(2), "2.75"},
        {"text into double: truncated toward zero", P::TYPE_DOUBLE, SET_TEXT, nullptr, "-2.5", 0, -2, -2.5,
         address(-2), "-2.50"},
        {"text into text: a copy, \"%p\" reads hex digits", P::TYPE_TEXT, SET_TEXT, nullptr, "3.5e2 apples", 0, 3,
         350.0, address(3),
         "3.5e2 apples"},
        {"text into pointer: the text's own address", P::TYPE_POINTER, SET_TEXT, nullptr, own_text, 0,
         static_cast<int32_t>(reinterpret_cast<intptr_t>(own_text)),
         static_cast<double>(reinterpret_cast<intptr_t>(own_text)), own_text, pointer_text(own_text)},
        // An unreadable text leaves the field as the table's start left it
        // (9).
        {"unreadable text into short", P::TYPE_SHORT, SET_TEXT, nullptr, "seven", 0, 9, 9.0, address(9), "9"},
        {"unreadable text into long", P::TYPE_LONG, SET_TEXT, nullptr, "x1", 0, 9, 9.0, address(9), "9"},
        {"unreadable text into float", P::TYPE_FLOAT, SET_TEXT, nullptr, "", 0, 9, 9.0, address(9), "9.00"},
        {"unreadable text into double", P::TYPE_DOUBLE, SET_TEXT, nullptr, "-", 0, 9, 9.0, address(9), "9.00"},
        {"null text into long", P::TYPE_LONG, SET_TEXT, nullptr, nullptr, 0, 9, 9.0, address(9), "9"},
        {"null text into text: empty", P::TYPE_TEXT, SET_TEXT, nullptr, nullptr, 0, 0, 0.0, nullptr, ""},
        // Numbers into the types, for the getters' other cells.
        {"long into char: low 8 bits", P::TYPE_CHAR, SET_LONG, nullptr, nullptr, 0x142, 0x42, 66.0, address(0x42),
         "B"},
        {"long into short: low 16 bits", P::TYPE_SHORT, SET_LONG, nullptr, nullptr, 0x18000, -32768, -32768.0,
         address(-32768), "-32768"},
        {"long into text: \"%ld\"", P::TYPE_TEXT, SET_LONG, nullptr, nullptr, -17, -17, -17.0, address(-0x17), "-17"},
        {"long into pointer", P::TYPE_POINTER, SET_LONG, nullptr, nullptr, -8, -8, -8.0, address(-8),
         pointer_text(address(-8))},
        {"double into char: truncated", P::TYPE_CHAR, SET_DOUBLE, nullptr, nullptr, 66.9, 66, 66.0, address(66), "B"},
        {"double into short: truncated", P::TYPE_SHORT, SET_DOUBLE, nullptr, nullptr, -7.9, -7, -7.0, address(-7),
         "-7"},
        {"double into float: rounded to float", P::TYPE_FLOAT, SET_DOUBLE, nullptr, nullptr, -1.25, -1, -1.25,
         address(-1), "-1.25"},
        {"double into text: two decimals", P::TYPE_TEXT, SET_DOUBLE, nullptr, nullptr, 2.126, 2, 2.13, address(2),
         "2.13"},
        {"double into pointer: truncated", P::TYPE_POINTER, SET_DOUBLE, nullptr, nullptr, 4096.7, 4096, 4096.0,
         address(4096), pointer_text(address(4096))},
    };
    for (const CELL& c : cells)
    {
        SCOPED_TRACE(c.why);
        PARAMETER p;
        make(p, c.type);
        // Seeding with 9 tells a setter that left the field alone from one that stored 0 for
        // unreadable input. Pointers are not seeded and start as null.
        if (c.type == P::TYPE_TEXT)
            p.set(p.value, "9");
        else if (c.type != P::TYPE_POINTER)
            p.set(p.value, static_cast<int32_t>(9));
        // The static type of each argument picks the overload, so the cell's fields are passed as
        // they are declared.
        switch (c.setter)
        {
        case SET_POINTER:
            p.set(p.value, c.pointer);
            break;
        case SET_TEXT:
            p.set(p.value, c.text);
            break;
        case SET_LONG:
            // Without the cast the double overload would be called and the SET_LONG rows would
            // test the wrong setter.
            p.set(p.value, static_cast<int32_t>(c.number));
            break;
        case SET_DOUBLE:
            p.set(p.value, c.number);
            break;
        }
        EXPECT_EQ(p.get_long(p.value), c.as_long);
        EXPECT_DOUBLE_EQ(p.get_double(p.value), c.as_double);
        EXPECT_EQ(p.get_ptr(p.value), c.as_pointer);
        char out[64];
        p.get_str(p.value, out, sizeof out);
        EXPECT_EQ(std::string(out), c.as_text);
        // The length is reported for texts alone. A short holding -300 prints four characters
        // through get_str, yet its length is 0.
        EXPECT_EQ(p.get_str_length(), c.type == P::TYPE_TEXT ? static_cast<int32_t>(c.as_text.size()) : 0);
    }
}
