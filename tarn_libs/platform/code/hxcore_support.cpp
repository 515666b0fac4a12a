// The core runtime's start-up for the program entry, and its log handler.
#include "tarn_libs/platform/code/hxcore_support.h"

#include "hxlibs/hxcore/generic/filing/file_manager.h"
#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/generic/memory/pool_allocator.h"
#include "hxlibs/hxcore/generic/threads/thread.h"

#include <cmath>
#include <cstdio>

using HXCORE::FILE_MANAGER;
using HXCORE::LOG_MANAGER;
using HXCORE::POOL_MANAGER;
using HXCORE::THREAD;

// Brings up the services the program entry relies on and routes the runtime's log messages to a
// debug stream. Each message reaches output, which drops those not flagged for writing, has
// build_line turn the rest into text and passes that to the stream.
HXCORE::RESULT initialise_hxcore()
{
    THREAD::initialise();
    LOG_MANAGER::initialise();
    // Installed before the pools and files start, so messages logged during their start can
    // already reach it.
    LOG_MANAGER::install_handler(new TARN_LOG_HANDLER);
    POOL_MANAGER::get_instance()->initialise();
    // An existing manager is kept and only initialised again.
    if (!FILE_MANAGER::singleton)
        FILE_MANAGER::singleton = new FILE_MANAGER();
    FILE_MANAGER::singleton->initialise();
    return HXCORE::RESULT(0);
}

HXCORE::RESULT startup_hxcore()
{
    return HXCORE::RESULT(0);
}

void shutdown_hxcore()
{
    if (FILE_MANAGER::singleton)
    {
        FILE_MANAGER::singleton->shutdown();
        delete FILE_MANAGER::singleton;
        // Cleared so that a second shutdown skips this block and a later start creates a new
        // manager.
        FILE_MANAGER::singleton = nullptr;
    }
    POOL_MANAGER::get_instance()->shutdown();
    LOG_MANAGER::shutdown();
    THREAD::shutdown();
}

TARN_LOG_HANDLER::TARN_LOG_HANDLER() : stream("hxcore", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE)
{
}

// With the time and channel flags set, values "up" and "3" on channel "net" at 65.25 seconds give
// "1:5.25 net: up3".
std::string TARN_LOG_HANDLER::build_line(const HXCORE::LOG_MESSAGE& message, double time)
{
    std::string line;
    // Bounds only the time and source pieces, which snprintf cuts to fit; the values are appended
    // to line directly, at any length.
    char piece[512];
    const uint32_t flags = message.get_flags();
    // Verbose turns on every part, whatever the other flags say.
    const bool verbose = (flags & HXCORE::LOG_FLAG_VERBOSE) != 0;
    if (verbose || (flags & HXCORE::LOG_FLAG_SHOW_TIME))
    {
        // Whole minutes, then the seconds left (not padded before the
        // point: 125.5 s reads "2:5.50").
        std::snprintf(piece, sizeof piece, "%d:%02.2lf ", static_cast<int>(time / 60), std::fmod(time, 60.0));
        line += piece;
    }
    if (verbose || (flags & HXCORE::LOG_FLAG_SHOW_CHANNEL))
    {
        line += message.get_channel_name();
        line += ": ";
    }
    // Values are joined without separators, and one with no text is skipped.
    for (const HXCORE::LOGGABLE* value = message.get_loggables(); value; value = value->next)
        if (const char* text = value->get_as_c8())
            line += text;
    if (verbose)
    {
        // Passing null to %s is undefined, so a missing name becomes empty text.
        auto text = [](const char* s) { return s ? s : ""; };
        std::snprintf(piece, sizeof piece, " (in %s(), %s, %d %s)", text(message.get_function_name()),
                      text(message.get_file_name()), static_cast<int>(message.get_file_line()),
                      text(message.get_file_date()));
        line += piece;
    }
    return line;
}

uint32_t TARN_LOG_HANDLER::output(const HXCORE::LOG_MESSAGE& message)
{
    const uint32_t flags = message.get_flags();
    if (!(flags & HXCORE::LOG_FLAG_WRITE))
        return 0;  // a quiet assertion's text is built for nobody: skip it
    const std::string line = build_line(message, message.get_time());
    // With no options set on the stream, the line is dropped here.
    if (stream.options)
        stream.write_to_stream(nullptr, 0, line.c_str(), 1);
    return 0;
}
