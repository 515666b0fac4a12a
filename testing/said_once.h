// How a test sees that a program says a stop's cause in one line of its
// log and of its console, as support reads them: no line of the engine's
// before it, and no error line beside it, says the same words. Test code
// only.
#pragma once

#include <string>
#include <string_view>

namespace hx_testing
{
    // How many lines of text hold words.
    inline int lines_holding(std::string_view text, std::string_view words)
    {
        int lines = 0;
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            lines += text.substr(start, end - start).find(words) != std::string_view::npos;
            start = end + 1;
        }
        return lines;
    }

    // The words of a stop's cause that only its own line may hold: the
    // cause as the page gives it ("Cause: " and a final '.' taken off, where
    // it has them), less what failed, up to its first " failed: "
    // ("installing app version 8 failed: "), which the log's error line
    // names too.
    inline std::string cause_words(std::string_view cause)
    {
        constexpr std::string_view lead = "Cause: ";
        if (cause.substr(0, lead.size()) == lead)
            cause.remove_prefix(lead.size());
        if (!cause.empty() && cause.back() == '\n')
            cause.remove_suffix(1);
        if (!cause.empty() && cause.back() == '.')
            cause.remove_suffix(1);
        constexpr std::string_view failed = " failed: ";
        const size_t at = cause.find(failed);
        if (at != std::string_view::npos)
            cause.remove_prefix(at + failed.size());
        return std::string(cause);
    }
}
