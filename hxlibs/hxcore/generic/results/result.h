// HXCORE::RESULT, the result code of every fallible core operation, and the
// four-character codes packed into it.
#pragma once

#include <cstdint>

namespace HXCORE
{
    // 'omem' -> 0x6F6D656D: the first character in the high byte. Written as
    // a function of a string literal because multi-character literals are
    // implementation-defined.
    constexpr int32_t four_cc(const char (&code)[5])
    {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                    static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
    }

    static_assert(four_cc("omem") == 0x6F6D656D);

    // 0 is success. Anything else is a failure: a negated errno from the
    // operating-system layer (host/), 1 for a general failure, or a
    // four-character code.
    class RESULT
    {
    public:
        static constexpr int32_t OUT_OF_MEMORY = four_cc("omem");

        constexpr RESULT() = default;
        constexpr RESULT(int32_t value) : value(value) {}

        constexpr int32_t get_value() const { return value; }
        constexpr operator int32_t() const { return value; }
        constexpr bool succeeded() const { return value == 0; }
        constexpr bool failed() const { return value != 0; }

        // Logs "Error code: " and code on RESULT_CHANNEL when code is not 0
        // and the channel is enabled; breaks into an attached debugger when
        // a handler asks for it. Defined with the logging.
        static void log_code(int32_t code);

        // Keeps the first failure, so a series of steps reports the first
        // one that went wrong while the later steps still run.
        constexpr RESULT& operator+=(const RESULT& other)
        {
            if (value == 0)
                value = other.value;
            return *this;
        }

    private:
        int32_t value = 0;
    };
}
