// Log messages: their time stamp, call stack and values.
#include "hxlibs/hxcore/generic/logging/log_message.h"

#include "hxlibs/hxcore/generic/debugging/debugger.h"
#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/logging/log_manager.h"

namespace HXCORE
{
    LOG_MESSAGE::~LOG_MESSAGE()
    {
        delete loggables;
        call_stack.reset();
    }

    const char* LOG_MESSAGE::get_channel_name() const
    {
        return channel && channel->get_name() ? channel->get_name() : "";
    }

    void LOG_MESSAGE::setup_timestamp()
    {
        SYSTEM_TICKS start;
        if (!LOG_MANAGER::get_start_ticks(start))
            return;
        SYSTEM_TICKS now;
        SYSTEM_TICKS::get_current_value(now);
        time = static_cast<SECONDS>(now - start);
    }

    // Out of line: the three frames it leaves out are the capture, this
    // routine and LOG_CHANNEL::log.
    [[gnu::noinline]] void LOG_MESSAGE::record_stack()
    {
        DEBUGGER::get_current_stack(call_stack, 3, 57);
        asm volatile("" ::: "memory");
    }

    void LOG_MESSAGE::take_loggables(LOGGABLE& head)
    {
        delete loggables;
        loggables = head.next;
        head.next = nullptr;
    }
}
