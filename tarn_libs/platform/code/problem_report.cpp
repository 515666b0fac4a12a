// Problem reports: to the platform's debug stream, or to a test's recorder.
#include "tarn_libs/platform/code/problem_report.h"

#include "tarn_libs/platform/code/debug_tools.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
    // Guards the recorder pointer and what it records: a report from a
    // worker thread must not reach a recorder that is being destroyed.
    std::mutex recorder_lock;
    PROBLEM_RECORDER* recorder = nullptr;
}

void report_problem(const char* text)
{
    if (!text)
        return;
    {
        std::lock_guard<std::mutex> guard(recorder_lock);
        if (recorder)
        {
            recorder->texts.emplace_back(text);
            return;
        }
    }
    if (platform_debug_stream.options != 0)
        platform_debug_stream.write_to_stream(nullptr, 0, text, 1);
}

void report_problem_format(const char* format, ...)
{
    if (!format)
        return;
    char text[DEBUG_STREAM::MESSAGE_LIMIT + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    report_problem(text);
}

PROBLEM_RECORDER::PROBLEM_RECORDER()
{
    std::lock_guard<std::mutex> guard(recorder_lock);
    previous = recorder;
    recorder = this;
}

PROBLEM_RECORDER::~PROBLEM_RECORDER()
{
    std::lock_guard<std::mutex> guard(recorder_lock);
    if (recorder == this)
        recorder = previous;
}

std::vector<std::string> PROBLEM_RECORDER::reports() const
{
    std::lock_guard<std::mutex> guard(recorder_lock);
    return texts;
}
