// The flag word shared by log channels and messages (a message's flags are
// its own ORed with its channel's), and the bits of a handler's result.
#pragma once

#include <cstdint>

namespace HXCORE
{
    enum LOG_FLAGS : uint32_t
    {
        // The channel and its descendants are disabled.
        LOG_FLAG_DISABLED = 0x1,
        // A sender off the application thread waits until the message has
        // been processed; printed without handlers, it breaks into the
        // debugger afterwards.
        LOG_FLAG_ASSERTION = 0x2,
        // A sender off the application thread waits until the message has
        // been processed.
        LOG_FLAG_WAIT = 0x4,
        // The platform's handler writes the text to its stream.
        LOG_FLAG_WRITE = 0x8,
        // Waits and breaks like an assertion; the platform's handler builds
        // the text but does not write it.
        LOG_FLAG_QUIET_ASSERTION = 0x10,
        LOG_FLAG_STATIC_CHANNEL = 0x20,  // set on the static channels; nothing tests it
        LOG_FLAG_SHOW_CHANNEL = 0x40,
        LOG_FLAG_SHOW_TIME = 0x80,
        // Time, channel, and the source location after the text.
        LOG_FLAG_VERBOSE = 0x100,
        LOG_FLAG_STATIC_CHANNEL_2 = 0x200,  // set on the static channels; nothing tests it
        LOG_FLAG_CALL_STACK = 0x2000,
        // Set by the log manager when it installs the channel.
        LOG_FLAG_INSTALLED = 0x4000,

        LOG_WAIT_MASK = LOG_FLAG_ASSERTION | LOG_FLAG_WAIT | LOG_FLAG_QUIET_ASSERTION,
        LOG_PAUSE_MASK = LOG_FLAG_ASSERTION | LOG_FLAG_QUIET_ASSERTION,
    };

    enum LOG_RESULT : uint32_t
    {
        // Asks RESULT::log_code to break into the debugger.
        LOG_RESULT_PAUSE = 0x4,
        // Asks process_queue to stop after this message.
        LOG_RESULT_STOP = 0x800,
    };
}
