// The values of a log message: a chain of LOGGABLE nodes built with
// operator<<, each able to render itself as 8-bit, 16-bit or XML text.
// Destroying the first node destroys the chain.
#pragma once

#include "hxlibs/hxcore/generic/strings/string.h"

#include <cstdint>

namespace HXCORE
{
    class LOGGABLE
    {
    public:
        LOGGABLE() = default;
        LOGGABLE(const LOGGABLE&) = delete;
        LOGGABLE& operator=(const LOGGABLE&) = delete;
        // Destroys the rest of the chain.
        virtual ~LOGGABLE();

        // Renderings; null when the node has none. The text lives in the
        // node (or is constant) and is rewritten by the next call.
        virtual const char* get_as_c8() const { return nullptr; }
        virtual const char16_t* get_as_c16() const { return nullptr; }
        virtual const char16_t* get_as_xml(int32_t, uint32_t) const { return nullptr; }

        LOGGABLE* next = nullptr;
    };

    // Constant text that the node refers to: a literal, or text that
    // outlives every message it is logged in.
    class CONSTANT_LOGGABLE_C8 : public LOGGABLE
    {
    public:
        explicit CONSTANT_LOGGABLE_C8(const char* text) : text(text) {}
        const char* get_as_c8() const override { return text; }

    private:
        const char* text;
    };

    class CONSTANT_LOGGABLE_C16 : public LOGGABLE
    {
    public:
        explicit CONSTANT_LOGGABLE_C16(const char16_t* text) : text(text) {}
        const char16_t* get_as_c16() const override { return text; }

    private:
        const char16_t* text;
    };

    // An integer held as 64 bits (signed ones sign-extended). A char is an
    // integer: 'A' renders as 65.
    class INTEGER_LOGGABLE : public LOGGABLE
    {
    public:
        INTEGER_LOGGABLE(int64_t value) : value(static_cast<uint64_t>(value)), is_signed(true) {}
        INTEGER_LOGGABLE(uint64_t value) : value(value), is_signed(false) {}

        const char* get_as_c8() const override;
        const char16_t* get_as_c16() const override;
        const char16_t* get_as_xml(int32_t, uint32_t id) const override;

    private:
        uint64_t value;
        bool is_signed;
        mutable union
        {
            char c8[128];
            char16_t c16[64];
        } text{};
    };

    class REAL_LOGGABLE : public LOGGABLE
    {
    public:
        explicit REAL_LOGGABLE(double value) : value(value) {}

        const char* get_as_c8() const override;
        const char16_t* get_as_c16() const override;
        const char16_t* get_as_xml(int32_t, uint32_t id) const override;

    private:
        double value;
        mutable union
        {
            char c8[128];
            char16_t c16[64];
        } text{};
    };

    class BOOLEAN_LOGGABLE : public LOGGABLE
    {
    public:
        explicit BOOLEAN_LOGGABLE(bool value) : value(value) {}

        const char* get_as_c8() const override;
        const char16_t* get_as_c16() const override;
        const char16_t* get_as_xml(int32_t, uint32_t) const override;

    private:
        bool value;
    };

    // A string's text. 8-bit text that the string only refers to is copied:
    // a queued message may be rendered on another thread after that text
    // is gone. A shared buffer is shared, not copied.
    class STRING_LOGGABLE : public LOGGABLE
    {
    public:
        explicit STRING_LOGGABLE(const STRING& text);

        const char* get_as_c8() const override { return proxy.as_c8(); }
        const char16_t* get_as_c16() const override { return proxy.as_c16(); }

    private:
        static STRING owned(const STRING& text);

        STRING::STRING_PROXY proxy;
    };

    // Each appends a new node for the value after node (replacing and
    // destroying what followed it) and returns the new node, so
    // head << a << b << c builds head -> a -> b -> c.
    LOGGABLE& operator<<(LOGGABLE& node, const char* text);
    LOGGABLE& operator<<(LOGGABLE& node, const char16_t* text);
    LOGGABLE& operator<<(LOGGABLE& node, char value);
    LOGGABLE& operator<<(LOGGABLE& node, signed char value);
    LOGGABLE& operator<<(LOGGABLE& node, short value);
    LOGGABLE& operator<<(LOGGABLE& node, int value);
    LOGGABLE& operator<<(LOGGABLE& node, long value);
    LOGGABLE& operator<<(LOGGABLE& node, long long value);
    LOGGABLE& operator<<(LOGGABLE& node, unsigned char value);
    LOGGABLE& operator<<(LOGGABLE& node, unsigned short value);
    LOGGABLE& operator<<(LOGGABLE& node, unsigned int value);
    LOGGABLE& operator<<(LOGGABLE& node, unsigned long value);
    LOGGABLE& operator<<(LOGGABLE& node, unsigned long long value);
    LOGGABLE& operator<<(LOGGABLE& node, float value);
    LOGGABLE& operator<<(LOGGABLE& node, double value);
    LOGGABLE& operator<<(LOGGABLE& node, bool value);
    LOGGABLE& operator<<(LOGGABLE& node, const STRING& text);
    // "<pointer: 0x%08" PRIxPTR ">", as a string.
    LOGGABLE& operator<<(LOGGABLE& node, const void* pointer);

    // Hangs node after head (replacing what followed it); returns node.
    LOGGABLE& append_loggable(LOGGABLE& head, LOGGABLE* node);
}
