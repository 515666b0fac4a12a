// Unicode services: character properties by code point (simple case
// mapping, case folding, the character classes of the core runtime's text
// layer), and the UTF-16 <-> UTF-8 codec used for every Linux file name.
//
// Promises: results never depend on the process locale; the case mappings
// are the one-to-one (simple) Unicode mappings, so they never change the
// length of a text; the codec is lossless for any byte string coming from
// the system (see utf8_to_utf16) and never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host
{
    // Simple (one code point to one code point) mappings; a code point
    // without a mapping, or outside Unicode, maps to itself.
    char32_t unicode_to_lower(char32_t c);
    char32_t unicode_to_upper(char32_t c);
    // Simple default case folding: what case-insensitive comparisons use
    // ('É' and 'é' fold alike).
    char32_t unicode_fold_case(char32_t c);

    enum class UNICODE_CLASS
    {
        UPPER,         // Lu, Lt
        LOWER,         // Ll
        ALPHA,         // L*, M*
        DIGIT,         // Nd
        ALPHANUMERIC,  // L*, M*, N*
        PRINTABLE,     // anything but Cc and Cf
        WHITESPACE     // Zs, TAB, LF..CR, U+0085, U+2028, U+2029
    };
    bool unicode_is(char32_t c, UNICODE_CLASS which);

    // UTF-8 -> UTF-16. Valid UTF-8 decodes as usual. Every byte that is not
    // part of a valid sequence (stray continuation bytes, truncated or
    // overlong sequences, encoded surrogates, values above U+10FFFF) becomes
    // the lone low surrogate U+DC00 + byte (U+DC80..U+DCFF), so a name read
    // from the system converts back to exactly the same bytes. Writes to out
    // when it is not null; returns the number of units either way.
    size_t utf8_to_utf16(std::string_view bytes, char16_t* out);
    std::u16string utf8_to_utf16(std::string_view bytes);

    // UTF-16 -> UTF-8, the inverse: pairs encode as 4 bytes, the escapes
    // U+DC80..U+DCFF turn back into their byte, and any other lone surrogate
    // becomes U+FFFD. Writes to out when it is not null; returns the number
    // of bytes either way.
    size_t utf16_to_utf8(const char16_t* text, size_t length, char* out);
    std::string utf16_to_utf8(std::u16string_view text);

    // UTF-8 -> ISO 8859-1, for text drawn by fonts of that set alone (the
    // launcher's pages show file names): a character up to U+00FF becomes
    // its byte, ASCII unchanged; any other character, a C1 control (U+0080
    // .. U+009F, which no font draws), and each byte that is not part of a
    // valid sequence (as utf8_to_utf16 tells them: a stray continuation
    // byte, a truncated or overlong sequence, an encoded surrogate, a value
    // above U+10FFFF) become one '?' each. Never fails.
    std::string utf8_to_latin1(std::string_view bytes);
}
