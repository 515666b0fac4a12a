// The interface of a log output. The log manager numbers each handler it
// installs, tells it about every channel, gives it every message, and
// deletes it when it stops.
#pragma once

#include <cstdint>

namespace HXCORE
{
    class LOG_CHANNEL;
    class LOG_MESSAGE;

    class LOG_HANDLER
    {
    public:
        LOG_HANDLER() = default;
        LOG_HANDLER(const LOG_HANDLER&) = delete;
        LOG_HANDLER& operator=(const LOG_HANDLER&) = delete;
        virtual ~LOG_HANDLER() = default;

        virtual void installed() {}
        virtual void removed() {}
        // A handler may keep data per channel in the channel's handler-data
        // slot numbered by its id.
        virtual void initialise_channel(LOG_CHANNEL&) {}
        virtual void update_channel(LOG_CHANNEL&) {}
        virtual void cleanup_channel(LOG_CHANNEL&) {}
        // LOG_RESULT bits; the results of all handlers are ORed.
        virtual uint32_t output(const LOG_MESSAGE& message) = 0;

        uint32_t get_id() const { return id; }
        LOG_HANDLER* get_next() const { return next; }

    private:
        friend class LOG_MANAGER;

        LOG_HANDLER* next = nullptr;
        uint32_t id = 0xFFFFFFFFu;  // until installed
    };
}
