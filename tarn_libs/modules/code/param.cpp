// PARAMETER: conversions between the seven types and the limits.
#include "tarn_libs/modules/code/param.h"

#include "hxlibs/hxmath/generic/scalar.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
    // A new text of exactly the size the formatted number needs: a double
    // such as 1e300 spells out to more than 300 characters.
    char* format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Converts a tagged union between numbers, text and addresses, with type choosing the member
    // that is read or written. Each set overload writes the field it is given and then runs
    // check_limits, which clamps value whichever field was written. Text fields hold buffers from
    // new[], built by format_text or replace_text before the old buffer is freed. Since callers
    // set type themselves, it must match what the fields hold.
    char* format_text(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        // The measuring call uses up args, so the writing call needs its own copy.
        va_list again;
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        // For 3.14159 as "%.2f" the length is 4 and the buffer 5. A negative length, a formatting
        // error, gives an empty text.
        char* text = new char[static_cast<size_t>(std::max(length, 0)) + 1];
        text[0] = '\0';
        if (length > 0)
            std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
        va_end(again);
        return text;
    }

    // "%ld" as the original's 32-bit long read it: out-of-range numbers
    // saturate.
    bool scan_long(const char* text, int32_t& out)
    {
        // Scanned as 64 bits so that there is something to clamp: "3000000000" gives 2147483647.
        // Text after the number is ignored, so "12abc" gives 12. On failure out is untouched,
        // which set relies on.
        long long number = 0;
        if (text == nullptr || std::sscanf(text, "%lld", &number) != 1)
            return false;
        out = static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
        return true;
    }

    bool scan_double(const char* text, double& out)
    {
        return text != nullptr && std::sscanf(text, "%lf", &out) == 1;
    }

    // A plain cast of a double outside the target's range is undefined, hence the checked
    // conversion.
    int32_t truncate(double number)
    {
        return HXMATH::checked_truncate<int32_t>(number);
    }

    intptr_t truncate_address(double number)
    {
        return HXMATH::checked_truncate<intptr_t>(number);
    }

    // Bit 31 becomes the sign, so an address ending in FFFFFFFF reads as -1.
    int32_t address_as_long(const void* pointer)
    {
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer));
    }
}

// value starts out null, so the delete[] in replace_text has nothing to free here.
PARAMETER::PARAMETER(const char* text) : type(TYPE_TEXT)
{
    replace_text(value, text);
}

// The type at this moment decides, so code that sets type to TYPE_TEXT by hand must leave
// value.text null or pointing to memory from new char[].
PARAMETER::~PARAMETER()
{
    if (type == TYPE_TEXT)
        delete[] value.text;
}

void PARAMETER::replace_text(VALUE_TYPE& field, const char* text)
{
    // Copied before the old text goes: text may be the field's own.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // A null or empty text still gets a one-byte buffer, so the field is not null afterwards.
    char* copy = new char[length + 1];
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    delete[] field.text;
    field.text = copy;
}

int32_t PARAMETER::get_long(const VALUE_TYPE& field) const
{
    switch (type)
    {
    case TYPE_CHAR:
        // The cast makes byte 0xFF read as -1 even where plain char is unsigned.
        return static_cast<signed char>(field.c);
    case TYPE_SHORT:
        return field.s;
    case TYPE_LONG:
        return field.l;
    case TYPE_FLOAT:
        return truncate(field.f);
    case TYPE_DOUBLE:
        return truncate(field.d);
    case TYPE_TEXT:
    {
        int32_t number = 0;
        return scan_long(field.text, number) ? number : 0;
    }
    case TYPE_POINTER:
        return address_as_long(field.pointer);
    default:
        return 0;
    }
}

double PARAMETER::get_double(const VALUE_TYPE& field) const
{
    switch (type)
    {
    case TYPE_CHAR:
        return static_cast<signed char>(field.c);
    case TYPE_SHORT:
        return field.s;
    case TYPE_LONG:
        return field.l;
    case TYPE_FLOAT:
        return field.f;
    case TYPE_DOUBLE:
        return field.d;
    case TYPE_TEXT:
    {
        double number = 0;
        return scan_double(field.text, number) ? number : 0;
    }
    case TYPE_POINTER:
        // A double holds 53 significant bits, so a very large address may lose its low ones.
        return static_cast<double>(reinterpret_cast<intptr_t>(field.pointer));
    default:
        return 0;
    }
}

void* PARAMETER::get_ptr(const VALUE_TYPE& field) const
{
    switch (type)
    {
    case TYPE_CHAR:
        // Negative numbers are sign-extended: -1 becomes an address with all bits set.
        return reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<signed char>(field.c)));
    case TYPE_SHORT:
        return reinterpret_cast<void*>(static_cast<intptr_t>(field.s));
    case TYPE_LONG:
        return reinterpret_cast<void*>(static_cast<intptr_t>(field.l));
    case TYPE_FLOAT:
        return reinterpret_cast<void*>(truncate_address(field.f));
    case TYPE_DOUBLE:
        return reinterpret_cast<void*>(truncate_address(field.d));
    case TYPE_TEXT:
    {
        void* pointer = nullptr;
        // Text that does not read as an address gives null.
        if (field.text == nullptr || std::sscanf(field.text, "%p", &pointer) != 1)
            return nullptr;
        return pointer;
    }
    case TYPE_POINTER:
        return field.pointer;
    default:
        return nullptr;
    }
}

// snprintf cuts and terminates the result: the long 1234 with a size of 3 gives "12". An unknown
// type leaves out unwritten, without even a terminator.
void PARAMETER::get_str(const VALUE_TYPE& field, char* out, int32_t size) const
{
    if (out == nullptr || size < 1)
        return;
    const size_t room = static_cast<size_t>(size);
    switch (type)
    {
    case TYPE_CHAR:
        // A character of 0 yields an empty string.
        std::snprintf(out, room, "%c", field.c);
        break;
    case TYPE_SHORT:
        std::snprintf(out, room, "%hd", field.s);
        break;
    case TYPE_LONG:
        std::snprintf(out, room, "%" PRId32, field.l);
        break;
    case TYPE_FLOAT:
        std::snprintf(out, room, "%.2f", static_cast<double>(field.f));
        break;
    case TYPE_DOUBLE:
        std::snprintf(out, room, "%.2f", field.d);
        break;
    case TYPE_TEXT:
        std::snprintf(out, room, "%s", field.text != nullptr ? field.text : "");
        break;
    case TYPE_POINTER:
        std::snprintf(out, room, "%p", field.pointer);
        break;
    default:
        break;
    }
}

int32_t PARAMETER::get_str_length() const
{
    if (type != TYPE_TEXT || value.text == nullptr)
        return 0;
    // The terminator is not counted, so get_str needs a size of one more to return the whole text.
    return static_cast<int32_t>(std::min<size_t>(std::strlen(value.text), INT32_MAX));
}

// Writing a limit can move value too: with value 5 and maximum 20, setting minimum to 10 raises
// value to 10.
void PARAMETER::set(VALUE_TYPE& field, int32_t number)
{
    switch (type)
    {
    case TYPE_CHAR:
        field.c = static_cast<char>(number);
        // Narrowed before the limits apply: 300 keeps its low 8 bits and is clamped as 44.
        break;
    case TYPE_SHORT:
        field.s = static_cast<int16_t>(number);
        // Likewise 70000 becomes 4464 before the clamp sees it.
        break;
    case TYPE_LONG:
        field.l = number;
        break;
    case TYPE_FLOAT:
        field.f = static_cast<float>(number);
        break;
    case TYPE_DOUBLE:
        field.d = number;
        break;
    case TYPE_TEXT:
    {
        char* text = format_text("%" PRId32, number);
        delete[] field.text;
        field.text = text;
        break;
    }
    case TYPE_POINTER:
        field.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(number));
        break;
    default:
        break;
    }
    check_limits();
}

void PARAMETER::set(VALUE_TYPE& field, double number)
{
    switch (type)
    {
    case TYPE_CHAR:
        // Truncated to 32 bits first, then cut to the low byte, so 300.7 ends as 44.
        field.c = static_cast<char>(truncate(number));
        break;
    case TYPE_SHORT:
        field.s = static_cast<int16_t>(truncate(number));
        break;
    case TYPE_LONG:
        field.l = truncate(number);
        break;
    case TYPE_FLOAT:
        field.f = static_cast<float>(number);
        break;
    case TYPE_DOUBLE:
        field.d = number;
        break;
    case TYPE_TEXT:
    {
        // Two decimals are all that is kept: 3.14159 is stored as "3.14", and get_double then
        // returns 3.14.
        char* text = format_text("%.2f", number);
        delete[] field.text;
        field.text = text;
        break;
    }
    case TYPE_POINTER:
        field.pointer = reinterpret_cast<void*>(truncate_address(number));
        break;
    default:
        break;
    }
    check_limits();
}

void PARAMETER::set(VALUE_TYPE& field, void* pointer)
{
    const intptr_t address = reinterpret_cast<intptr_t>(pointer);
    switch (type)
    {
    case TYPE_CHAR:
        // As with the long, the low bits of the address are what remains.
        field.c = static_cast<char>(address);
        break;
    case TYPE_SHORT:
        field.s = static_cast<int16_t>(address);
        break;
    case TYPE_LONG:
        field.l = address_as_long(pointer);
        break;
    case TYPE_FLOAT:
        field.f = static_cast<float>(address);
        break;
    case TYPE_DOUBLE:
        field.d = static_cast<double>(address);
        break;
    case TYPE_TEXT:
    {
        // The same "%p" form that get_ptr scans, so the address can be read back from the text.
        char* text = format_text("%p", pointer);
        delete[] field.text;
        field.text = text;
        break;
    }
    case TYPE_POINTER:
        field.pointer = pointer;
        break;
    default:
        break;
    }
    check_limits();
}

void PARAMETER::set(VALUE_TYPE& field, const char* text)
{
    switch (type)
    {
    case TYPE_CHAR:
        // Takes the first character, not a number: "7up" stores '7', which get_long reads as 55 in
        // ASCII.
        if (text != nullptr && *text != '\0')
            field.c = *text;
        break;
    case TYPE_SHORT:
    {
        short number = 0;
        if (text != nullptr && std::sscanf(text, "%hd", &number) == 1)
            field.s = number;
        break;
    }
    case TYPE_LONG:
        // The result can be ignored, since scan_long writes the field only when it has read a
        // number.
        scan_long(text, field.l);
        break;
    case TYPE_FLOAT:
    {
        float number = 0;
        if (text != nullptr && std::sscanf(text, "%f", &number) == 1)
            field.f = number;
        break;
    }
    case TYPE_DOUBLE:
        scan_double(text, field.d);
        break;
    case TYPE_TEXT:
        // The text may be the field's own buffer, as replace_text copies before it frees.
        replace_text(field, text);
        break;
    case TYPE_POINTER:
        // The text's own address, as the original stored it.
        field.pointer = const_cast<char*>(text);
        break;
    default:
        break;
    }
    // Runs even when the text could not be read, so a value that was outside its limits is still
    // pulled in.
    check_limits();
}

namespace
{
    // Minimum first, then maximum: with the limits crossed the maximum wins.
    template <typename T>
    void clamp_between(T& value, T minimum, T maximum)
    {
        // A NaN fails both comparisons and passes through unchanged.
        if (value < minimum)
            value = minimum;
        if (value > maximum)
            value = maximum;
    }
}

// Needed after a direct change of a limit, which does not clamp by itself. The default limits are
// 0 and 0, so a long set to 7 falls back to 0 until maximum is raised.
void PARAMETER::check_limits()
{
    switch (type)
    {
    case TYPE_CHAR:
    {
        // The character value compares as a signed byte.
        signed char c = static_cast<signed char>(value.c);
        // A byte of 0xFF counts as -1, so a minimum of 0 turns it into 0.
        clamp_between(c, static_cast<signed char>(minimum.c), static_cast<signed char>(maximum.c));
        value.c = static_cast<decltype(value.c)>(c);
        break;
    }
    case TYPE_SHORT:
        clamp_between(value.s, minimum.s, maximum.s);
        break;
    case TYPE_LONG:
        clamp_between(value.l, minimum.l, maximum.l);
        break;
    case TYPE_FLOAT:
        clamp_between(value.f, minimum.f, maximum.f);
        break;
    case TYPE_DOUBLE:
        clamp_between(value.d, minimum.d, maximum.d);
        break;
    default:
        break;  // texts and pointers are never clamped
    }
}
