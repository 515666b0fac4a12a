// The static trace function and the hook through which it reaches the
// application's debug stream.
#include "tarn_libs/modules/code/frameworks/base_application_framework.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace
{
    // Guards the two fields below as a pair, so that no trace call combines one writer with
    // another's user pointer.
    std::mutex writer_lock;
    BASE_APPLICATION_FRAMEWORK::TRACE_WRITER trace_writer = nullptr;
    void* trace_user = nullptr;
}

void BASE_APPLICATION_FRAMEWORK::set_trace_writer(TRACE_WRITER writer, void* user)
{
    std::lock_guard<std::mutex> hold(writer_lock);
    trace_writer = writer;
    trace_user = user;
}

void BASE_APPLICATION_FRAMEWORK::output_trace(const char* format, ...)
{
    if (!format)
        return;
    TRACE_WRITER writer;
    void* user;
    {
        // Copied under the lock but called after its release, so a writer may itself call
        // set_trace_writer without deadlock; a call under way may still use the old pair after a
        // replacement.
        std::lock_guard<std::mutex> hold(writer_lock);
        writer = trace_writer;
        user = trace_user;
    }
    if (!writer)
        return;

    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up arguments, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string message;
    if (needed > 0)
    {
        // One extra for the terminating zero: "abc" needs 3, gets 4, then is cut back to 3.
        message.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(message.data(), message.size(), format, again);
        message.resize(static_cast<size_t>(needed));
    }
    va_end(again);
    // A negative count is a formatting error and drops the line; zero still passes an empty
    // message.
    if (needed >= 0)
        writer("TRACE", message.c_str(), user);
}
