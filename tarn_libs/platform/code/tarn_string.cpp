// TARN_STRING over malloc/realloc, so a failed allocation is seen and
// handled as the operation says rather than ending the process.
#include "tarn_libs/platform/code/tarn_string.h"

#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// Keeps each string in one malloc block, with a null text for a string that has no block yet or
// was cleared. Assignment and appending grow that block through reallocate_string, while replace
// and insert build a second block and swap it in through take, so their arguments may be the
// string itself. Numbers are formatted into a local buffer and then go through the text operators.
// Lengths are measured with strlen when needed; capacity is the size of the block, so text and
// capacity have to change together.
int32_t TARN_STRING::default_min_str_sz = 50;

namespace
{
    int32_t length_of(const char* text)
    {
        return text ? static_cast<int32_t>(std::strlen(text)) : 0;
    }

    // A fixed list, so the result does not depend on the locale. The terminator is not in it,
    // which is what ends the loop in trim_start_whitespace.
    bool is_blank(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Latin-1 letters to their base letters, for compare_7bit.
    char fold_latin1(char c)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0xC0)
            return c;
        // Indexed by byte - 0xC0: 0xE9 gives 41, the tenth entry of the third row, 'e'. Bytes
        // without a base letter map to themselves. The rows must stay separate literals, since a
        // hex escape takes in every hex digit after it and "\xDF" would swallow the a's of the
        // next row.
        static const char folded[64 + 1] =
            "AAAAAAACEEEEIIII"   // 0xC0-0xCF
            "DNOOOOO\xD7OUUUUY\xDE\xDF"  // 0xD0-0xDF
            "aaaaaaaceeeeiiii"   // 0xE0-0xEF
            "dnooooo\xF7ouuuuyp\xFF";  // 0xF0-0xFF
        return folded[byte - 0xC0];
    }
}

// The default is read once, here; changing default_min_str_sz later affects only strings
// constructed afterwards. No block is allocated until text arrives.
TARN_STRING::TARN_STRING() : min_size(default_min_str_sz)
{
}

TARN_STRING::TARN_STRING(const char* initial) : TARN_STRING()
{
    *this = initial;
}

// Copies the text only; min_size comes from the default, not from other.
TARN_STRING::TARN_STRING(const TARN_STRING& other) : TARN_STRING()
{
    *this = other.text;
}

// Takes over the block and leaves other null with capacity 0, so its destructor frees nothing.
// Unlike a copy, this also takes min_size.
TARN_STRING::TARN_STRING(TARN_STRING&& other) noexcept
    : text(std::exchange(other.text, nullptr)), capacity(std::exchange(other.capacity, 0)), min_size(other.min_size)
{
}

TARN_STRING::~TARN_STRING()
{
    std::free(text);
}

void TARN_STRING::clear()
{
    std::free(text);
    text = nullptr;
    capacity = 0;
}

// Grows to exactly the needed size, with no reserve beyond min_size: with min_size 50, a request
// for 20 gives 50 bytes and one for 61 gives 61. The size must include the terminator.
bool TARN_STRING::reallocate_string(int32_t size)
{
    const int32_t needed = std::max(size, min_size);
    if (capacity >= needed)
        return true;
    char* grown = static_cast<char*>(std::realloc(text, static_cast<size_t>(needed)));
    // A failed realloc leaves the old block valid, so text and capacity still describe it and the
    // caller decides what to do.
    if (!grown)
        return false;
    // A first block holds garbage; terminating it makes it a valid empty string.
    if (!text)
        grown[0] = '\0';
    text = grown;
    capacity = needed;
    return true;
}

// Takes ownership of a malloc block. The old text is freed here, so the caller must have finished
// copying from it.
bool TARN_STRING::take(char* new_text, int32_t new_capacity)
{
    std::free(text);
    text = new_text;
    capacity = new_capacity;
    return true;
}

TARN_STRING& TARN_STRING::operator=(const TARN_STRING& other)
{
    return *this = other.text;
}

TARN_STRING& TARN_STRING::operator=(TARN_STRING&& other) noexcept
{
    // Without this test a self-move would free the text and lose it. min_size stays that of the
    // target.
    if (this != &other)
    {
        std::free(text);
        text = std::exchange(other.text, nullptr);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

TARN_STRING& TARN_STRING::operator=(const char* source)
{
    if (!source)
    {
        clear();
        return *this;
    }
    const size_t length = std::strlen(source);
    // A source inside our own text is shorter than the block, so the block
    // does not move under it.
    if (length >= static_cast<size_t>(INT32_MAX) || !reallocate_string(static_cast<int32_t>(length + 1)))
    {
        clear();
        return *this;
    }
    // memmove, because the source may overlap the target when it points into this text.
    std::memmove(text, source, length + 1);
    return *this;
}

TARN_STRING& TARN_STRING::assign_number(const char* format, int32_t number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, format, number);
    // 15 bytes hold the longest value, "-2147483648", with its terminator (12 bytes).
    if (!reallocate_string(15))
    {
        clear();
        return *this;
    }
    return *this = digits;
}

TARN_STRING& TARN_STRING::operator=(int16_t number)
{
    return assign_number("%hd", number);
}

TARN_STRING& TARN_STRING::operator=(int32_t number)
{
    return assign_number("%d", number);
}

TARN_STRING& TARN_STRING::operator+=(const char* source)
{
    if (!source)
        return *this;
    if (!text)
        return *this = source;
    const size_t length = std::strlen(text);
    const size_t added = std::strlen(source);
    if (length + added >= static_cast<size_t>(INT32_MAX))
        return *this;
    // The source may be our own text, which the reallocation can move.
    const bool own = source >= text && source < text + capacity;
    const size_t offset = own ? static_cast<size_t>(source - text) : 0;
    if (!reallocate_string(static_cast<int32_t>(length + added + 1)))
        return *this;
    if (own)
        source = text + offset;
    // The terminator is not copied but written afterwards: when a string is appended to itself,
    // the first byte moved overwrites the one that ended the source. "ab" becomes "abab" from
    // lengths measured beforehand.
    std::memmove(text + length, source, added);
    text[length + added] = '\0';
    return *this;
}

TARN_STRING& TARN_STRING::append_number(const char* format, int32_t number)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, format, number);
    return *this += digits;
}

TARN_STRING& TARN_STRING::operator+=(int32_t number)
{
    return append_number("%d", number);
}

TARN_STRING& TARN_STRING::operator+=(uint16_t number)
{
    return append_number("%hu", number);
}

TARN_STRING& TARN_STRING::operator+=(int16_t number)
{
    return append_number("%hd", number);
}

int32_t TARN_STRING::find(const TARN_STRING& needle, int32_t start, uint8_t case_sensitive) const
{
    if (!text || !needle.text || !*needle.text || start < 0 || start >= length_of(text))
        return -1;
    if (case_sensitive)
    {
        const char* found = std::strstr(text + start, needle.text);
        return found ? static_cast<int32_t>(found - text) : -1;
    }
    auto lowered = [](const char* from) {
        std::string copy(from);
        for (char& c : copy)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return copy;
    };
    // Only the part from start is lowered, so start is added back to the result: "LO" in "Hello"
    // from 1 is found at 2 in "ello", which gives 3.
    const std::string haystack = lowered(text + start);
    const size_t found = haystack.find(lowered(needle.text));
    return found == std::string::npos ? -1 : start + static_cast<int32_t>(found);
}

// The search is case-sensitive. For "one two" with "two" replaced by "three", before is 4, removed
// 3 and added 5; the new text needs 7 - 3 + 5 + 1 = 10 bytes, raised to min_size if that is
// larger. On failure the string is unchanged.
bool TARN_STRING::replace(const TARN_STRING& from, const TARN_STRING& to, int32_t start)
{
    const int32_t length = length_of(text);
    if (!from.text || !*from.text || length == 0 || start < 0 || start >= length)
        return false;
    const char* found = std::strstr(text + start, from.text);
    if (!found)
        return false;
    const int32_t before = static_cast<int32_t>(found - text);
    const int32_t removed = length_of(from.text);
    const int32_t added = length_of(to.text);
    const int32_t size = std::max(length - removed + added + 1, min_size);
    char* built = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!built)
        return false;
    std::memcpy(built, text, static_cast<size_t>(before));
    // to.text may be null, and memcpy must not be given a null pointer even for zero bytes.
    if (added)
        std::memcpy(built + before, to.text, static_cast<size_t>(added));
    std::memcpy(built + before + added, found + removed, static_cast<size_t>(length - before - removed + 1));
    return take(built, size);
}

void TARN_STRING::insert(const TARN_STRING& other, int32_t position)
{
    const int32_t added = length_of(other.text);
    if (added == 0)
        return;
    const int32_t length = length_of(text);
    // An empty string takes the other text whatever the position, even one outside the range
    // checked below.
    if (length == 0)
    {
        *this = other.text;
        return;
    }
    if (position < 0 || position > length)
        return;
    const int32_t size = std::max(length + added + 1, min_size);
    char* built = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!built)
        return;
    std::memcpy(built, text, static_cast<size_t>(position));
    std::memcpy(built + position, other.text, static_cast<size_t>(added));
    std::memcpy(built + position + added, text + position, static_cast<size_t>(length - position + 1));
    take(built, size);
}

bool TARN_STRING::remove(int32_t first, int32_t last)
{
    const int32_t length = length_of(text);
    if (first > last || !text || first < 0 || last >= length)
        return false;
    // Moves the tail with its terminator: removing 1 to 2 from "abcdef" moves 6 - 2 = 4 bytes,
    // "def" and the zero, giving "adef". The block keeps its capacity.
    std::memmove(text + first, text + last + 1, static_cast<size_t>(length - last));
    return true;
}

TARN_STRING TARN_STRING::get(int32_t first, int32_t last) const
{
    TARN_STRING result;
    const int32_t length = length_of(text);
    if (first < 0 || first >= length)
        return result;
    if (last == -1)
        last = length - 1;
    if (last < first || last >= length)
        return result;
    const int32_t count = last - first + 1;
    if (result.reallocate_string(count + 1))
    {
        std::memcpy(result.text, text + first, static_cast<size_t>(count));
        result.text[count] = '\0';
    }
    return result;
}

void TARN_STRING::trim_start_whitespace()
{
    if (!text)
        return;
    int32_t blanks = 0;
    while (is_blank(text[blanks]))
        ++blanks;
    if (blanks)
        std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
}

void TARN_STRING::trim_end_whitespace()
{
    for (int32_t end = length_of(text); end > 0 && is_blank(text[end - 1]); --end)
        text[end - 1] = '\0';
}

// A null text sorts before any other, even an empty one. When one text is a prefix of the other,
// the shorter sorts first.
int TARN_STRING::compare_7bit(const TARN_STRING& other, uint8_t case_sensitive) const
{
    if (!text)
        return other.text ? -1 : 0;
    if (!other.text)
        return 1;
    const int32_t length = length_of(text);
    const int32_t other_length = length_of(other.text);
    for (int32_t i = 0; i < std::min(length, other_length); ++i)
    {
        const char a[2] = {fold_latin1(text[i]), '\0'};
        const char b[2] = {fold_latin1(other.text[i]), '\0'};
        if (!case_sensitive)
        {
            // Only the sign of the order counts. The one-character strings above exist so that
            // strcmpi can compare a single position.
            if (const int order = strcmpi(a, b))
                return order;
        }
        else if (a[0] != b[0])
            return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
    }
    if (length == other_length)
        return 0;
    return length > other_length ? 1 : -1;
}

bool TARN_STRING::get_from_data_device(DATA_DEVICE const& device)
{
    // With a non-zero min_size the block is kept for reuse and only its text is emptied; with
    // min_size 0 it is freed.
    auto empty = [this] {
        if (min_size != 0)
        {
            if (text)
                text[0] = '\0';
        }
        else
            clear();
    };
    // Emptied before anything is read, so a failed read does not leave the former text behind.
    empty();
    int32_t length = 0;
    if (!(device >> length))
        return false;
    if (length == 0)
        return true;
    if (length < 0)
    {
        device.error = 1;
        return false;
    }
    std::string bytes;
    if (!device.read_bounded(length, bytes) || !reallocate_string(length + 1))
        return false;
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return true;
}

// Null and empty both go out as length 0 with no bytes, so the reader cannot tell them apart. The
// terminator is not sent. A short write marks the device as failed.
bool TARN_STRING::put_to_data_device(DATA_DEVICE& device) const
{
    const int32_t length = length_of(text);
    if (!(device << length))
        return false;
    if (length && device.write_data_block(reinterpret_cast<const uint8_t*>(text), length) != length)
    {
        device.error = 1;
        return false;
    }
    return true;
}

int32_t TARN_STRING::get_length() const
{
    return length_of(text);
}
