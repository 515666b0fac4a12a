// STRING_UTILITIES: static text helpers for what the interface shows:
// numbers with separators or abbreviated, cash and token amounts, ordinals,
// numbers in words, rounded amounts, durations and how long ago, colours,
// sorted item lists, and small operations on characters and substrings.
//
// Texts are 8-bit Latin-1 (the pound sign is the byte 0xA3). Most helpers
// return their result in a buffer of the caller's TEMP_STRINGS: valid until
// that object hands the buffer out again, never freed by the caller. Every
// result is bounded by its buffer: what does not fit is cut, never written
// past. No locks; get_formatted_text keeps one TEMP_STRINGS per thread.
#pragma once

#include "tarn_libs/modules/code/misc/temp_strings.h"
#include "tarn_libs/platform/code/colour.h"

#include <cstddef>
#include <cstdint>

class STRING_UTILITIES
{
public:
    STRING_UTILITIES() = delete;

    // The English words for 0 to 99.
    static const char* const number_text[100];

    // Formatting.

    // Appends the printf-style result to text (a buffer of capacity bytes),
    // cut to what fits and always terminated. Nothing when text or format is
    // null, or when text holds no terminator within capacity.
    static void sprintf_cat(char* text, size_t capacity, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The printf-style result, cut to 4095 characters, in a buffer of this
    // thread's own TEMP_STRINGS.
    static char* get_formatted_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Characters and substrings.

    // The index of the first c at or after start (start clamped to the
    // text); the text's length when there is none.
    static int32_t find_char(const char* text, char c, int32_t start);
    static int32_t get_char_count(const char* text, char c);
    // Characters first to last inclusive, last limited to the text and to
    // 4095 characters in all; empty when first is negative, beyond the text
    // or greater than last.
    static char* get_substring(const char* text, int32_t first, int32_t last, TEMP_STRINGS& temp_strings);
    static void remove_char_occurence(char* text, char c);
    // Replaces every occurrence of find in text (a buffer of capacity
    // bytes), leftmost first. When replace itself contains find, the search
    // goes on after each inserted replace, so the text is never rewritten
    // without end. False when the replaced text would not fit: the text
    // is then left as it was. An empty find changes nothing.
    static bool replace_string(char* text, size_t capacity, const char* find, const char* replace);

    // Numbers.

    // value rounded, halves away from zero, to a step chosen by its size;
    // step receives the step. Results stay within int32_t: where the nearest
    // step lies beyond, the one towards zero is taken.
    static int32_t get_rounded_number(int32_t value, int32_t& step);
    static int32_t get_rounded_cash(int32_t value);
    // format 1 abbreviates with "k" and "M"; any other value writes every
    // digit with thousands separators.
    static char* get_formatted_numeric_text(int32_t value, char format, TEMP_STRINGS& temp_strings);
    // "<:qnd_token#> " and the formatted number: a tag the text box hands to
    // its tag-object hook.
    static char* get_tokens_text(int32_t value, char format, TEMP_STRINGS& temp_strings);
    // The pound sign (0xA3) and the formatted number ("£-5" when negative).
    static char* get_cash_text(int32_t value, char format, TEMP_STRINGS& temp_strings);
    // "1st", "1,002nd", ...; negative values end in "th"; 0 gives "".
    static char* get_order_text(int32_t value, TEMP_STRINGS& temp_strings);
    // English words for 0 to 99,999 when in_words is set (first letter
    // upper-cased with capitalise), else the digits.
    static char* get_number_text(unsigned long long value, TEMP_STRINGS& temp_strings, unsigned char capitalise,
                                 unsigned char in_words);
    static char* get_number_text(long long value, TEMP_STRINGS& temp_strings, unsigned char capitalise,
                                 unsigned char in_words);

    // Times.

    // A rounded duration; unit 4 years, 3 months, 2 weeks, 0 automatic, and
    // receives the unit used (1 days; left alone for hours). Empty for a
    // negative or not-a-number days.
    static char* get_days_as_rounded_text(double days, char& unit, unsigned char number_for_one,
                                          TEMP_STRINGS& temp_strings, unsigned char with_unit,
                                          unsigned char allow_hours);
    // "3 days, one hour and one minute", "50 hours", ...
    static char* get_seconds_time_text(int32_t seconds, TEMP_STRINGS& temp_strings, unsigned char capitalise);
    // "a few moments ago", "nearly 2 hours ago", "never", ...
    static char* get_seconds_ago_text(int32_t seconds, TEMP_STRINGS& temp_strings, unsigned char capitalise);
    // 1 when the two day counts would read alike in rounded form.
    static unsigned char get_times_are_too_similar(int16_t days1, int16_t days2);

    // Others.

    // "Invisible" for alpha 0, else "red,green,blue".
    static char* get_colour_text(const COLOUR& colour, TEMP_STRINGS& temp_strings);
    // The items of a "," or ";" separated list, trimmed, sorted without
    // regard to case, without duplicates, joined by ",". At most 50 items of
    // 255 characters are read (the rest of a longer item, and further items,
    // are dropped) and the result stops before it would reach 256
    // characters. Null gives "".
    static char* get_sorted_item_list(const char* list, TEMP_STRINGS& temp_strings);
    // A keyed scrambler: an exclusive or with the byte sum of key, written
    // as hexadecimal. It is obfuscation, not encryption: anyone can undo it
    // without the key, so it must never hold a secret. Up to 85 characters
    // are encrypted; decrypting gives at most 255. Null text or key gives "".
    static char* get_encrypted_text(const char* text, const char* key, TEMP_STRINGS& temp_strings);
    static char* get_decrypted_text(const char* text, const char* key, TEMP_STRINGS& temp_strings);
};
