// The printf-style formatters of the platform text services. One engine
// serves 8-bit and UTF-16 formats and outputs: literal text is copied
// character by character, each conversion is fetched with va_arg by its
// length modifier and rendered by the C library's snprintf of that single
// conversion in the "C" locale, then widened. So numbers look exactly as
// printf prints them, and an 8-bit %s argument (Latin-1) lands in UTF-16
// output byte for unit.
#include "hxlibs/hxcore/services/strings/posix/text_utilities_posix.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace HXCORE
{
    namespace
    {
        // Output in code units of the target width; counts everything
        // produced, keeps what fits in `capacity` (or everything when
        // growing).
        template <TEXT_UNIT T>
        class SINK
        {
        public:
            SINK(T* buffer, int32_t capacity) : buffer(buffer), capacity(capacity) {}
            // Growing mode: the string belongs to the caller and must outlive the sink. kept stays
            // 0 here, so the length is taken from the string and not from stored().
            explicit SINK(std::basic_string<T>* grow) : grow(grow) {}

            // Takes one code point and writes it as one or two units. Lone surrogates pass through
            // unchanged, which lets the two halves of a pair in a UTF-16 format arrive as separate
            // calls; a value above 0x10FFFF becomes U+FFFD in UTF-16 output.
            void put(char32_t c)
            {
                if constexpr (sizeof(T) == 1)
                    // 8-bit text holds U+0000..U+00FF; anything else is lost
                    // as one blank.
                    store(static_cast<T>(c <= 0xFF ? c : U' '));
                else if (c >= 0x10000 && c <= 0x10FFFF)
                {
                    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and
                    // its lower ten, 0x200, give 0xDE00.
                    store(static_cast<T>(0xD800 + ((c - 0x10000) >> 10)));
                    store(static_cast<T>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                }
                else
                    store(static_cast<T>(c <= 0xFFFF ? c : 0xFFFD));
            }
            void put_bytes(const char* bytes, size_t n)
            {
                // The cast to unsigned char keeps byte 0xE9 as U+00E9. Where char is signed, a
                // direct widening would give 0xFFFFFFE9, which put() replaces with a blank or
                // U+FFFD.
                for (size_t i = 0; i < n; ++i)
                    put(static_cast<unsigned char>(bytes[i]));
            }
            int32_t stored() const { return kept; }

        private:
            void store(T unit)
            {
                // Units past the capacity are dropped without stopping the engine, so kept never
                // passes capacity and buffer[kept] is still free for the terminator.
                if (grow)
                    grow->push_back(unit);
                else if (kept < capacity)
                    buffer[kept++] = unit;
            }

            T* buffer = nullptr;
            int32_t capacity = 0;
            int32_t kept = 0;
            std::basic_string<T>* grow = nullptr;
        };

        // Makes the C library print numbers the "C" way on this thread for
        // as long as it lives.
        class C_LOCALE_SCOPE
        {
        public:
            // uselocale changes the calling thread only and returns the locale it replaces, which
            // the destructor puts back, also when an allocation inside the scope throws.
            explicit C_LOCALE_SCOPE(locale_t c_locale) : previous(uselocale(c_locale)) {}
            ~C_LOCALE_SCOPE() { uselocale(previous); }
            C_LOCALE_SCOPE(const C_LOCALE_SCOPE&) = delete;
            C_LOCALE_SCOPE& operator=(const C_LOCALE_SCOPE&) = delete;

        private:
            locale_t previous;
        };

        // snprintf of one conversion, into a stack buffer when it fits.
        template <class SINK_T, class VALUE>
        void render(SINK_T& sink, const char* spec, VALUE value)
        {
            char small[256];
            // snprintf returns the full length without the terminator, even when the text was cut.
            // So 255 characters fit the 256 bytes, while 256 characters need the second pass.
            const int n = std::snprintf(small, sizeof small, spec, value);
            if (n < 0)
                return;
            if (static_cast<size_t>(n) < sizeof small)
            {
                sink.put_bytes(small, static_cast<size_t>(n));
                return;
            }
            // One byte more than the text for the terminator, which put_bytes then leaves out. The
            // value can be printed a second time because it was passed in, not fetched here from
            // the argument list.
            std::string large(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(large.data(), large.size(), spec, value);
            sink.put_bytes(large.data(), static_cast<size_t>(n));
        }

        enum class LENGTH
        {
            NONE,
            HH,
            H,
            L,
            LL,
            Z,
            J,
            T,
            BIG_L
        };

        struct SPEC
        {
            char flags[8] = {};
            int flag_count = 0;
            bool left = false;
            int width = -1;
            int precision = -1;
            LENGTH length = LENGTH::NONE;
        };

        // "%<flags><width>.<precision><length><conversion>" with the fetched
        // numbers written out, for snprintf.
        std::string spec_text(const SPEC& spec, const char* length_text, char conversion)
        {
            // For example "%-8.3hd" becomes "%-8.3lld", and "%*d" with -5 becomes "%-5lld".
            // Numbers taken through '*' are written as digits, so snprintf needs the value as its
            // only argument.
            std::string text = "%";
            text.append(spec.flags, static_cast<size_t>(spec.flag_count));
            if (spec.left && std::memchr(spec.flags, '-', static_cast<size_t>(spec.flag_count)) == nullptr)
                text += '-';
            if (spec.width >= 0)
                text += std::to_string(spec.width);
            if (spec.precision >= 0)
                text += '.' + std::to_string(spec.precision);
            text += length_text;
            text += conversion;
            return text;
        }

        // A width or precision written in the format, kept below what int
        // holds.
        template <TEXT_UNIT F>
        int add_digit(int value, F digit)
        {
            // The largest value still extended is 99,999,999, giving at most 999,999,999, which
            // fits a 32-bit int. Further digits are ignored: 1234567890 stops at 123456789.
            return value >= 100000000 ? value : value * 10 + static_cast<int>(unit_value(digit) - '0');
        }

        // Pads a text conversion (%c, %s and their wide forms) to its width.
        template <class SINK_T, class EMIT>
        void padded(SINK_T& sink, const SPEC& spec, size_t count, EMIT emit)
        {
            // count is in characters, not output units, so a character stored as a surrogate pair
            // takes one column. Three characters in a width of 5 get two blanks, before or after;
            // the '0' flag has no effect here.
            const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
            const size_t pad = width > count ? width - count : 0;
            if (!spec.left)
                for (size_t i = 0; i < pad; ++i)
                    sink.put(U' ');
            emit();
            if (spec.left)
                for (size_t i = 0; i < pad; ++i)
                    sink.put(U' ');
        }

        template <TEXT_UNIT F, class SINK_T>
        void format_engine(const F* format, va_list arguments, SINK_T& sink)
        {
            // The loop has no step of its own: the code below moves p past what it has read.
            // Arguments are taken in the order width, precision, value, as printf does; a
            // different order would shift the later arguments.
            for (const F* p = format; *p;)
            {
                if (*p != '%')
                {
                    sink.put(unit_value(*p++));
                    continue;
                }
                // start stays on the '%' so that an unfinished or unknown conversion can be copied
                // out as written.
                const F* start = p++;
                SPEC spec;
                for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\''; ++p)
                {
                    if (*p == '-')
                        spec.left = true;
                    // Six different flags exist, so seven places hold them all unless some are
                    // repeated; extra ones are skipped, which keeps the writes inside the array.
                    if (spec.flag_count < 7)
                        spec.flags[spec.flag_count++] = static_cast<char>(*p);
                }
                if (*p == '*')
                {
                    const int width = va_arg(arguments, int);
                    spec.left = spec.left || width < 0;
                    // INT_MIN has no positive width; treat it as no width.
                    spec.width = width == INT_MIN ? -1 : width < 0 ? -width : width;
                    ++p;
                }
                else
                {
                    for (; *p >= '0' && *p <= '9'; ++p)
                        spec.width = add_digit(spec.width < 0 ? 0 : spec.width, *p);
                }
                if (*p == '.')
                {
                    ++p;
                    spec.precision = 0;
                    if (*p == '*')
                    {
                        const int precision = va_arg(arguments, int);
                        // A negative '*' precision counts as none given, so "%.*s" with -1 prints
                        // the whole text.
                        spec.precision = precision < 0 ? -1 : precision;
                        ++p;
                    }
                    else
                        for (; *p >= '0' && *p <= '9'; ++p)
                            spec.precision = add_digit(spec.precision, *p);
                }
                switch (*p)
                {
                case 'h':
                    if (p[1] == 'h')
                        spec.length = LENGTH::HH, p += 2;
                    else
                        spec.length = LENGTH::H, ++p;
                    break;
                case 'l':
                    if (p[1] == 'l')
                        spec.length = LENGTH::LL, p += 2;
                    else
                        spec.length = LENGTH::L, ++p;
                    break;
                case 'q':
                    spec.length = LENGTH::LL, ++p;
                    break;
                case 'z':
                    spec.length = LENGTH::Z, ++p;
                    break;
                case 'j':
                    spec.length = LENGTH::J, ++p;
                    break;
                case 't':
                    spec.length = LENGTH::T, ++p;
                    break;
                case 'L':
                    spec.length = LENGTH::BIG_L, ++p;
                    break;
                default:
                    break;
                }
                // The switch below compares the whole unit. Cut to a char first, U+0164 would have
                // the low byte 0x64 and pass for 'd'.
                const uint32_t conversion = unit_value(*p);
                if (conversion == 0)
                {
                    // A format that ends inside a conversion: print what was
                    // there, as the C library does.
                    for (const F* q = start; q < p; ++q)
                        sink.put(unit_value(*q));
                    // Leaves the loop, since p is on the terminator and must not move past it; the
                    // breaks in the switch below only end one conversion.
                    break;
                }
                ++p;
                const char c = static_cast<char>(conversion);
                switch (conversion)
                {
                case 'd':
                case 'i':
                {
                    // Signed values are widened to long long after the fetch, so one "ll" text
                    // serves all modifiers. "%hd" with 70000 is cut to 4464 by the cast and then
                    // printed through "%lld".
                    const std::string text = spec_text(spec, "ll", c);
                    long long value;
                    switch (spec.length)
                    {
                    case LENGTH::HH:
                        // char and short arguments are promoted to int on the way in, so int is
                        // the type to fetch; the cast brings back the narrow value, 200 becoming
                        // -56 for "%hhd".
                        value = static_cast<signed char>(va_arg(arguments, int));
                        break;
                    case LENGTH::H:
                        value = static_cast<short>(va_arg(arguments, int));
                        break;
                    case LENGTH::L:
                        value = va_arg(arguments, long);
                        break;
                    case LENGTH::LL:
                    case LENGTH::BIG_L:
                        value = va_arg(arguments, long long);
                        break;
                    case LENGTH::Z:
                        value = va_arg(arguments, ptrdiff_t);  // the signed size type
                        break;
                    case LENGTH::J:
                        value = va_arg(arguments, intmax_t);
                        break;
                    case LENGTH::T:
                        value = va_arg(arguments, ptrdiff_t);
                        break;
                    default:
                        value = va_arg(arguments, int);
                        break;
                    }
                    render(sink, text.c_str(), value);
                    break;
                }
                case 'u':
                case 'o':
                case 'x':
                case 'X':
                {
                    // Fetched by type, then widened without sign: "%hhx" with -1 gives ff, because
                    // the cast to unsigned char leaves 255 before the value is widened.
                    const std::string text = spec_text(spec, "ll", c);
                    unsigned long long value;
                    switch (spec.length)
                    {
                    case LENGTH::HH:
                        value = static_cast<unsigned char>(va_arg(arguments, unsigned));
                        break;
                    case LENGTH::H:
                        value = static_cast<unsigned short>(va_arg(arguments, unsigned));
                        break;
                    case LENGTH::L:
                        value = va_arg(arguments, unsigned long);
                        break;
                    case LENGTH::LL:
                    case LENGTH::BIG_L:
                        value = va_arg(arguments, unsigned long long);
                        break;
                    case LENGTH::Z:
                        value = va_arg(arguments, size_t);
                        break;
                    case LENGTH::J:
                        value = va_arg(arguments, uintmax_t);
                        break;
                    case LENGTH::T:
                        value = static_cast<unsigned long long>(va_arg(arguments, ptrdiff_t));
                        break;
                    default:
                        value = va_arg(arguments, unsigned);
                        break;
                    }
                    render(sink, text.c_str(), value);
                    break;
                }
                case 'e':
                case 'E':
                case 'f':
                case 'F':
                case 'g':
                case 'G':
                case 'a':
                case 'A':
                    // A float argument arrives as a double, so only 'L' changes the type fetched;
                    // other modifiers are dropped. The string from spec_text lives until the whole
                    // call ends, so its c_str() stays valid throughout render.
                    if (spec.length == LENGTH::BIG_L)
                        render(sink, spec_text(spec, "L", c).c_str(), va_arg(arguments, long double));
                    else
                        render(sink, spec_text(spec, "", c).c_str(), va_arg(arguments, double));
                    break;
                case 'p':
                    render(sink, spec_text(spec, "", c).c_str(), va_arg(arguments, void*));
                    break;
                case 'c':
                    if (spec.length == LENGTH::L)
                    {
                        const char32_t wide = static_cast<char32_t>(va_arg(arguments, wint_t));
                        padded(sink, spec, 1, [&] { sink.put(wide); });
                    }
                    else
                    {
                        // The cast turns a negative char, such as -23, back into its byte 0xE9. A
                        // zero is put out like any other character and counts in the length, so
                        // the result can be longer than strlen would say.
                        const unsigned char byte = static_cast<unsigned char>(va_arg(arguments, int));
                        padded(sink, spec, 1, [&] { sink.put(byte); });
                    }
                    break;
                case 's':
                    if (spec.length == LENGTH::L)
                    {
                        const wchar_t* text = va_arg(arguments, const wchar_t*);
                        // The replacement is cut by the precision like any text: "%.3ls" with null
                        // gives "(nu". The 8-bit branch prints nothing in that case.
                        if (!text)
                            text = L"(null)";
                        // The precision counts wide characters, and padding uses the same n, so
                        // cutting comes before the width: "%5.2ls" of "abc" gives three blanks and
                        // "ab".
                        size_t n = 0;
                        while (text[n] && (spec.precision < 0 || n < static_cast<size_t>(spec.precision)))
                            ++n;
                        padded(sink, spec, n, [&] {
                            for (size_t i = 0; i < n; ++i)
                                sink.put(static_cast<char32_t>(text[i]));
                        });
                    }
                    else
                    {
                        const char* text = va_arg(arguments, const char*);
                        // As the C library prints a null text, unless the
                        // precision leaves too little room for it.
                        if (!text)
                            text = (spec.precision < 0 || spec.precision >= 6) ? "(null)" : "";
                        // strnlen looks at no more than precision bytes, so with a precision the
                        // text may lack a terminator if it has at least that many bytes.
                        const size_t n = spec.precision < 0 ? std::strlen(text)
                                                            : strnlen(text, static_cast<size_t>(spec.precision));
                        padded(sink, spec, n, [&] { sink.put_bytes(text, n); });
                    }
                    break;
                case '%':
                    sink.put(U'%');
                    break;
                // The pointer is still taken from the list, so that the conversions after %n read
                // their own arguments.
                case 'n':
                    // Writing through a pointer from the argument list is
                    // left out: no caller needs it.
                    (void)va_arg(arguments, void*);
                    break;
                // p is already past the conversion character, so that character is copied too:
                // "%5y" comes out whole. No value is fetched, though a '*' has by then taken its
                // argument.
                default:
                    // Unknown conversion: printed as it stands.
                    for (const F* q = start; q < p; ++q)
                        sink.put(unit_value(*q));
                    break;
                }
            }
        }

        template <TEXT_UNIT T>
        int32_t format_into(locale_t c_locale, T* buffer, int32_t size, const T* format, va_list arguments)
        {
            // Nothing can be written here, not even a terminator. Once past this test the buffer
            // ends up zero-terminated, and empty when format is null.
            if (!buffer || size < 1)
                return 0;
            buffer[0] = 0;
            if (!format)
                return 0;
            // One unit is held back for the terminator; a size of 1 leaves a capacity of 0 and
            // gives an empty text.
            SINK<T> sink(buffer, size - 1);
            {
                C_LOCALE_SCOPE scope(c_locale);
                va_list copy;
                // The engine uses up a copy, since va_arg could otherwise leave the caller's list
                // in an indeterminate state; the caller still has to end its own.
                va_copy(copy, arguments);
                format_engine(format, copy, sink);
                va_end(copy);
            }
            buffer[sink.stored()] = 0;
            // The number of units kept, not the number the full output would need, which is where
            // this differs from snprintf.
            return sink.stored();
        }

        template <TEXT_UNIT T>
        T* format_new(locale_t c_locale, const T* format, va_list arguments, int32_t& length)
        {
            // Set before any return, so a null result goes with a length of -1, while an empty
            // output gives an array holding only the terminator and a length of 0.
            length = -1;
            if (!format)
                return nullptr;
            std::basic_string<T> text;
            SINK<T> sink(&text);
            {
                C_LOCALE_SCOPE scope(c_locale);
                va_list copy;
                va_copy(copy, arguments);
                format_engine(format, copy, sink);
                va_end(copy);
            }
            // Keeps the length, and the count with the terminator, within int32_t.
            if (text.size() > static_cast<size_t>(INT32_MAX - 1))
                return nullptr;
            T* result = new T[text.size() + 1];
            std::memcpy(result, text.data(), text.size() * sizeof(T));
            result[text.size()] = 0;
            length = static_cast<int32_t>(text.size());
            return result;
        }
    }

    int32_t TEXT_UTILITIES_POSIX::format_arguments(char* buffer, int32_t size, const char* format, va_list arguments)
    {
        return format_into(get_c_locale(), buffer, size, format, arguments);
    }

    int32_t TEXT_UTILITIES_POSIX::format_arguments(char16_t* buffer, int32_t size, const char16_t* format,
                                                   va_list arguments)
    {
        return format_into(get_c_locale(), buffer, size, format, arguments);
    }

    char* TEXT_UTILITIES_POSIX::format_arguments_new(const char* format, va_list arguments, int32_t& length)
    {
        return format_new(get_c_locale(), format, arguments, length);
    }

    char16_t* TEXT_UTILITIES_POSIX::format_arguments_new(const char16_t* format, va_list arguments, int32_t& length)
    {
        return format_new(get_c_locale(), format, arguments, length);
    }
}
