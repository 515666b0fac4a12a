// A named log channel with its flags, an optional parent, and a slot of
// data per log handler; and the core runtime's static channels.
#pragma once

#include "hxlibs/hxcore/generic/logging/log_flags.h"
#include "hxlibs/hxcore/generic/logging/loggable.h"

#include <cstdint>

namespace HXCORE
{
    class LOG_CHANNEL
    {
    public:
        // Disabled, written, static, channel name and time.
        static constexpr uint32_t DEFAULT_CHANNEL_FLAGS = 0xE9;

        // Joins the log manager's list of channels. name is not copied.
        LOG_CHANNEL(const char* name, uint32_t flags = DEFAULT_CHANNEL_FLAGS, LOG_CHANNEL* parent = nullptr);
        // Leaves the manager's list (handlers clean up their data for it
        // first) and frees the handler-data slots.
        ~LOG_CHANNEL();
        LOG_CHANNEL(const LOG_CHANNEL&) = delete;
        LOG_CHANNEL& operator=(const LOG_CHANNEL&) = delete;

        // False when this channel or any ancestor has LOG_FLAG_DISABLED.
        bool is_enabled() const;
        const char* get_name() const { return name; }
        uint32_t get_flags() const { return flags; }
        void set_flags(uint32_t new_flags) { flags = new_flags; }
        LOG_CHANNEL* get_parent() const { return parent; }
        LOG_CHANNEL* get_next() const { return next; }

        void installed() { flags |= LOG_FLAG_INSTALLED; }
        void removed() {}
        void updated() {}

        // Null when id has no slot.
        void* get_handler_data(uint32_t id) const;
        // Grows the slots to id + 1 (new ones null) when there are fewer.
        void set_handler_data(uint32_t id, void* data);
        uint32_t get_handler_data_count() const { return handler_data_count; }

        // Hands the values after head to a new message on this channel and
        // routes it through the log manager; head keeps no values. Senders
        // test is_enabled() first. The result is the handlers' (0 when the
        // message is queued without waiting or printed directly).
        uint32_t log(LOGGABLE& head, uint32_t flags, const char* file, int32_t line, const char* date,
                     const char* function);

    private:
        friend class LOG_MANAGER;

        uint32_t flags;
        LOG_CHANNEL* next = nullptr;
        LOG_CHANNEL* parent;
        const char* name;
        void** handler_data = nullptr;
        uint32_t handler_data_count = 0;
    };

    // The static channels, built before main and listed in the log manager.
    extern LOG_CHANNEL DEFAULT_LOG;
    extern LOG_CHANNEL DEFAULT_ASSERT;
    extern LOG_CHANNEL RESULT_CHANNEL;
    extern LOG_CHANNEL MEMORY_CHANNEL;
    extern LOG_CHANNEL POOL_REPORT_CHANNEL;
}
