// Loggable values and their renderings. Texts are cut at 63 characters.
#include "hxlibs/hxcore/generic/logging/loggable.h"

#include "hxlibs/hxcore/generic/strings/text_utilities.h"

#include <cinttypes>

namespace HXCORE
{
    namespace
    {
        // 63 characters and a terminator.
        constexpr int32_t RENDERING_SIZE = 64;
    }

    // Each value owns the one after it, so deleting the first destroys the whole chain, one nested
    // destructor call per value.
    LOGGABLE::~LOGGABLE()
    {
        delete next;
    }

    // Returns the new node, not head, so that in head << "a" << 5 the 5 hangs on "a" and the order
    // is kept.
    LOGGABLE& append_loggable(LOGGABLE& head, LOGGABLE* node)
    {
        node->next = nullptr;
        // Whatever already followed head is destroyed. Two separate statements, head << "a" and
        // then head << 5, leave only the 5; to extend a chain, go on from the returned node.
        delete head.next;
        head.next = node;
        return *node;
    }

    // A queued message may be rendered after the sender's statement has ended, so 8-bit text is
    // set into a new string in copy mode. Other text is returned as it is.
    STRING STRING_LOGGABLE::owned(const STRING& text)
    {
        if (!text.is_8bit())
            return text;
        STRING copy;
        copy.set(text.get_8bit(), -1, COPY_MODE_COPY);
        return copy;
    }

    // The string from owned() is a temporary that ends with this initialiser, so proxy must not
    // depend on it afterwards.
    STRING_LOGGABLE::STRING_LOGGABLE(const STRING& text) : proxy(owned(text).get_buffer()) {}

    // The result points into text, so the next 8-bit rendering of this value writes over it.
    const char* INTEGER_LOGGABLE::get_as_c8() const
    {
        // The same 64 bits read differently: all ones is -1 when signed and 18446744073709551615
        // when unsigned. The longest result has 20 characters, well within the limit.
        if (is_signed)
            TEXT_UTILITIES::format(text.c8, RENDERING_SIZE, "%lld", static_cast<long long>(value));
        else
            TEXT_UTILITIES::format(text.c8, RENDERING_SIZE, "%llu", static_cast<unsigned long long>(value));
        return text.c8;
    }

    const char16_t* INTEGER_LOGGABLE::get_as_c16() const
    {
        if (is_signed)
            TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "%lld", static_cast<long long>(value));
        else
            TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "%llu", static_cast<unsigned long long>(value));
        return text.c16;
    }

    // With id 7 and value -5 this gives <integer id="7|" value="-5" />. The fixed part takes 27
    // characters, the id at most 11 and the value at most 20, so the longest element has 58 and is
    // not cut.
    const char16_t* INTEGER_LOGGABLE::get_as_xml(int32_t, uint32_t id) const
    {
        if (is_signed)
            TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "<integer id=\"%d|\" value=\"%lld\" />",
                                   static_cast<int>(id), static_cast<long long>(value));
        else
            TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "<integer id=\"%d|\" value=\"%llu\" />",
                                   static_cast<int>(id), static_cast<unsigned long long>(value));
        return text.c16;
    }

    // Six decimals are printed, so 0.5 becomes 0.500000. Very large values can reach the cut: 1e60
    // would need 68 characters.
    const char* REAL_LOGGABLE::get_as_c8() const
    {
        TEXT_UTILITIES::format(text.c8, RENDERING_SIZE, "%lf", value);
        return text.c8;
    }

    const char16_t* REAL_LOGGABLE::get_as_c16() const
    {
        TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "%lf", value);
        return text.c16;
    }

    // With id 3 and value 1.5 this gives <real id="3|" value="1.500000" />.
    const char16_t* REAL_LOGGABLE::get_as_xml(int32_t, uint32_t id) const
    {
        TEXT_UTILITIES::format(text.c16, RENDERING_SIZE, "<real id=\"%d|\" value=\"%lf\" />", static_cast<int>(id),
                               value);
        return text.c16;
    }

    // The boolean renderings are literals, so they need no buffer and stay valid after the value
    // is gone.
    const char* BOOLEAN_LOGGABLE::get_as_c8() const
    {
        return value ? "true" : "false";
    }

    const char16_t* BOOLEAN_LOGGABLE::get_as_c16() const
    {
        return value ? u"true" : u"false";
    }

    // The id is ignored; unlike the number elements, this one carries no attributes.
    const char16_t* BOOLEAN_LOGGABLE::get_as_xml(int32_t, uint32_t) const
    {
        return value ? u"<true/>" : u"<false/>";
    }

    // Without the two text overloads a text pointer would convert to const void* and be logged as
    // an address.
    LOGGABLE& operator<<(LOGGABLE& node, const char* text)
    {
        return append_loggable(node, new CONSTANT_LOGGABLE_C8(text));
    }

    LOGGABLE& operator<<(LOGGABLE& node, const char16_t* text)
    {
        return append_loggable(node, new CONSTANT_LOGGABLE_C16(text));
    }

    // Character types are logged as numbers, not as letters: 'A' appears as 65.
    LOGGABLE& operator<<(LOGGABLE& node, char value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, signed char value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, short value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, int value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    // long and long long are distinct types even where both have 64 bits; without an overload for
    // each, a call with the missing one would be ambiguous.
    LOGGABLE& operator<<(LOGGABLE& node, long value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, long long value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<int64_t>(value)));
    }

    // Unsigned types widen to uint64_t, so 200 stays 200 and does not turn into -56.
    LOGGABLE& operator<<(LOGGABLE& node, unsigned char value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<uint64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, unsigned short value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<uint64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, unsigned int value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<uint64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, unsigned long value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<uint64_t>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, unsigned long long value)
    {
        return append_loggable(node, new INTEGER_LOGGABLE(static_cast<uint64_t>(value)));
    }

    // Widening a float to double is exact, so nothing is lost before the rendering.
    LOGGABLE& operator<<(LOGGABLE& node, float value)
    {
        return append_loggable(node, new REAL_LOGGABLE(static_cast<double>(value)));
    }

    LOGGABLE& operator<<(LOGGABLE& node, double value)
    {
        return append_loggable(node, new REAL_LOGGABLE(value));
    }

    // Without this overload a bool would be promoted to int and logged as 1 or 0.
    LOGGABLE& operator<<(LOGGABLE& node, bool value)
    {
        return append_loggable(node, new BOOLEAN_LOGGABLE(value));
    }

    LOGGABLE& operator<<(LOGGABLE& node, const STRING& text)
    {
        return append_loggable(node, new STRING_LOGGABLE(text));
    }

    // Goes through the STRING overload, which takes its own copy before the temporary string ends.
    // At least eight digits are shown: 0x1234 gives <pointer: 0x00001234>, while longer addresses
    // appear in full.
    LOGGABLE& operator<<(LOGGABLE& node, const void* pointer)
    {
        return node << STRING::format("<pointer: 0x%08" PRIxPTR ">", reinterpret_cast<uintptr_t>(pointer));
    }
}
