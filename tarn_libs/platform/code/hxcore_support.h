// Starting and stopping the core runtime for the program entry, and the
// log handler that gives the core runtime's logging its only output: the
// debug stream "hxcore" (silent without its options file).
#pragma once

#include "tarn_libs/platform/code/debug_tools.h"

#include "hxlibs/hxcore/generic/logging/log_handler.h"
#include "hxlibs/hxcore/generic/results/result.h"

#include <string>

namespace HXCORE
{
    class LOG_MESSAGE;
}

// Threads, logging with the handler below, pools, files; a service that
// fails to start is left out and the rest goes on. Always success.
HXCORE::RESULT initialise_hxcore();
// Nothing more to start; success.
HXCORE::RESULT startup_hxcore();
// The reverse order; each service ends when its start count reaches 0.
void shutdown_hxcore();

class TARN_LOG_HANDLER : public HXCORE::LOG_HANDLER
{
public:
    TARN_LOG_HANDLER();

    // Writes messages flagged for writing as one line each; returns 0.
    uint32_t output(const HXCORE::LOG_MESSAGE& message) override;

    // The line of a message logged at time seconds after the log manager
    // started: time, channel, the values, the source location, as the
    // message's flags ask.
    static std::string build_line(const HXCORE::LOG_MESSAGE& message, double time);

    DEBUG_STREAM stream;
};
