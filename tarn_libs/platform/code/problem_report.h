// The platform library's one way to report a problem it recovers from (a
// value out of range, a settings file it could not write): the text goes,
// with a line end, to platform_debug_stream, which is silent unless its
// options file turns it on. What the user must see, or what ends the
// program, goes through display_message or fatal_error instead.
// Any thread may report.
#pragma once

#include <string>
#include <vector>

// Nothing for a null text.
void report_problem(const char* text);
// The same with printf-style formatting; the text is cut at 8191
// characters, as the debug stream would cut it.
void report_problem_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For tests: while one lives, reports are recorded here instead of being
// written. The newest recorder records; destroying it (in the reverse order
// of making) gives the reports back to the one before.
class PROBLEM_RECORDER
{
public:
    PROBLEM_RECORDER();
    ~PROBLEM_RECORDER();
    PROBLEM_RECORDER(const PROBLEM_RECORDER&) = delete;
    PROBLEM_RECORDER& operator=(const PROBLEM_RECORDER&) = delete;

    // The texts reported so far, oldest first, without line ends.
    std::vector<std::string> reports() const;

private:
    friend void report_problem(const char* text);
    PROBLEM_RECORDER* previous;
    std::vector<std::string> texts;
};
