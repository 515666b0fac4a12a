// One log message: where it was sent from, its flags and channel, its time,
// an optional call stack, the handlers' result and the chain of values it
// owns.
#pragma once

#include "hxlibs/hxcore/generic/debugging/call_stack.h"
#include "hxlibs/hxcore/generic/logging/log_flags.h"
#include "hxlibs/hxcore/generic/logging/loggable.h"

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    class LOG_CHANNEL;

    class LOG_MESSAGE
    {
    public:
        LOG_MESSAGE(const char* file, const char* date, const char* function, int32_t line, uint32_t flags)
            : file(file), date(date), function(function), line(line), flags(flags)
        {
        }
        LOG_MESSAGE(const LOG_MESSAGE&) = delete;
        LOG_MESSAGE& operator=(const LOG_MESSAGE&) = delete;
        // Destroys the chain of values, then the call stack.
        ~LOG_MESSAGE();

        uint32_t get_flags() const { return flags; }
        void set_flags(uint32_t new_flags) { flags = new_flags; }
        void merge_flags(uint32_t more) { flags |= more; }
        // Every bit of mask is set.
        bool is_flag_set(uint32_t mask) const { return (flags & mask) == mask; }
        // No bit of mask is set.
        bool is_flag_clear(uint32_t mask) const { return (flags & mask) == 0; }
        bool is_enabled() const { return is_flag_clear(LOG_FLAG_DISABLED); }

        const char* get_file_name() const { return file; }
        const char* get_file_date() const { return date; }
        const char* get_function_name() const { return function; }
        int32_t get_file_line() const { return line; }

        LOG_CHANNEL* get_channel() const { return channel; }
        void set_channel(LOG_CHANNEL* new_channel) { channel = new_channel; }
        // "" without a channel.
        const char* get_channel_name() const;

        // Seconds since the log manager started; 0 when it had not.
        double get_time() const { return time; }
        void setup_timestamp();

        const CALL_STACK& get_call_stack() const { return call_stack; }
        // Keeps the stack of whoever called LOG_CHANNEL::log (it leaves out
        // the capture, this routine and log itself), at most 57 frames deep.
        void record_stack();

        uint32_t get_result() const { return result; }
        LOGGABLE* get_loggables() const { return loggables; }
        // Takes the values after head; head keeps none.
        void take_loggables(LOGGABLE& head);

    private:
        friend class LOG_MANAGER;

        const char* file;
        const char* date;
        const char* function;
        int32_t line;
        uint32_t flags;
        LOG_CHANNEL* channel = nullptr;
        double time = 0.0;
        // The hand-over between a waiting sender and the processing thread
        // (the log manager guards both with its hand-over lock).
        std::atomic<uint8_t> waiting{0};
        std::atomic<uint8_t> processed{0};
        CALL_STACK call_stack;
        uint32_t result = 0;
        LOGGABLE* loggables = nullptr;
    };
}
