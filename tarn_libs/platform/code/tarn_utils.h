// Small string and date helpers of the platform library: parsing with
// fallbacks, the Internet date, process-wide ids, 7-bit folding, length-
// prefixed strings and case-insensitive comparison. The helpers that return
// a buffer return a per-thread buffer that the thread's next call overwrites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// fallback when text is null, else strtol/strtoul/strtod in base 10. The
// integer forms keep the 32-bit results of the original (strtol clamps to
// the int32_t range, strtoul to the uint32_t range).
int32_t tarn_strtol(const char* text, int32_t fallback);
uint32_t tarn_strtoul(const char* text, uint32_t fallback);
double tarn_strtod(const char* text, double fallback);

// Bytes from outside fit for a line of text, to be shown in double quotes:
// printable ASCII as it stands, any other byte, '\\' and '"' as \xNN
// ("9\xa0", "9\x00"), so that what ends the quotes is the value's end and
// a byte that shows as nothing, or as a blank, is told apart.
std::string printable_bytes(std::string_view bytes);

// Upper-cases text in place (text must not be null).
void tarn_strupr(char* text);

// "Thu, 01 Jan 1970 00:00:00 GMT" (RFC 1123) for a time in seconds since
// 1970, UTC. Empty when the time cannot be broken down.
char* get_inet_date_string(int64_t time);

// 1, 2, 3 ... for the whole process, from any thread.
int32_t get_unique_id();

// Writes a 7-bit ASCII form of Latin-1 source into target of target_size
// bytes: letters lose their accents, other high bytes become '?'. Stops
// once target holds target_size - 3 characters or more.
void convert_string_to_7bit(const char* source, char* target, int16_t target_size);

// Length-prefixed strings (one length byte, no terminator). A text that is
// too long is cut, and the cut is reported to platform_debug_stream.
unsigned char* C_TO_P_STR(const char* text);
unsigned char* C_TO_P_STR_BUF(const char* text, unsigned char* buffer, int16_t size);
char* P_TO_C_STR(const unsigned char* text);

// Case-insensitive comparison of the tolower forms: -1, 0 or 1. strncmpi
// compares at most n characters but always the first one.
int strcmpi(const char* a, const char* b);
int strncmpi(const char* a, const char* b, int16_t n);
