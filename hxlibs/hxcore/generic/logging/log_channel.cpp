// Log channels, their handler-data slots, and the core runtime's static
// channels.
#include "hxlibs/hxcore/generic/logging/log_channel.h"

#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/generic/logging/log_message.h"

#include <cstdlib>

namespace HXCORE
{
    // Built in this order before main; each joins the head of the list.
    LOG_CHANNEL DEFAULT_LOG("default", 0x2E8);
    LOG_CHANNEL DEFAULT_ASSERT("assert", 0x233A);
    LOG_CHANNEL RESULT_CHANNEL("RESULT_CHANNEL", LOG_CHANNEL::DEFAULT_CHANNEL_FLAGS);
    LOG_CHANNEL MEMORY_CHANNEL("MEMORY_CHANNEL", LOG_CHANNEL::DEFAULT_CHANNEL_FLAGS);
    LOG_CHANNEL POOL_REPORT_CHANNEL("POOL_REPORT_CHANNEL", LOG_CHANNEL::DEFAULT_CHANNEL_FLAGS);

    LOG_CHANNEL::LOG_CHANNEL(const char* name, uint32_t flags, LOG_CHANNEL* parent)
        : flags(flags), parent(parent), name(name)
    {
        LOG_MANAGER::install_channel(this);
    }

    LOG_CHANNEL::~LOG_CHANNEL()
    {
        LOG_MANAGER::remove_channel(this);
        std::free(handler_data);
    }

    bool LOG_CHANNEL::is_enabled() const
    {
        for (const LOG_CHANNEL* channel = this; channel; channel = channel->parent)
            if (channel->flags & LOG_FLAG_DISABLED)
                return false;
        return true;
    }

    void* LOG_CHANNEL::get_handler_data(uint32_t id) const
    {
        if (!handler_data || id >= handler_data_count)
            return nullptr;
        return handler_data[id];
    }

    void LOG_CHANNEL::set_handler_data(uint32_t id, void* data)
    {
        if (id >= handler_data_count)
        {
            const size_t count = static_cast<size_t>(id) + 1;
            void** grown = static_cast<void**>(std::realloc(handler_data, count * sizeof(void*)));
            if (!grown)
            {
                // Without slots the count must say so, or the next store
                // would write through a null array.
                std::free(handler_data);
                handler_data = nullptr;
                handler_data_count = 0;
                return;
            }
            for (size_t slot = handler_data_count; slot < count; ++slot)
                grown[slot] = nullptr;
            handler_data = grown;
            handler_data_count = static_cast<uint32_t>(count);
        }
        handler_data[id] = data;
    }

    // Out of line: LOG_MESSAGE::record_stack counts this frame.
    [[gnu::noinline]] uint32_t LOG_CHANNEL::log(LOGGABLE& head, uint32_t message_flags, const char* file, int32_t line,
                                                const char* date, const char* function)
    {
        LOG_MESSAGE* message = new LOG_MESSAGE(file, date, function, line, message_flags);
        message->setup_timestamp();
        message->set_channel(this);
        message->merge_flags(flags);
        message->take_loggables(head);
        if (message->is_flag_set(LOG_FLAG_CALL_STACK))
            message->record_stack();
        return LOG_MANAGER::log(message);
    }
}
