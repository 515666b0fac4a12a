// The lines the log functions write (through the framework's trace writer)
// while the object lives, for tests of the frameworks and of everything
// built on them. Header-only; test code only.
#pragma once

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"

#include <string>
#include <vector>

namespace hx_testing
{
    class TRACE_CAPTURE
    {
    public:
        TRACE_CAPTURE() { BASE_APPLICATION_FRAMEWORK::set_trace_writer(write, this); }
        ~TRACE_CAPTURE() { BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr); }
        TRACE_CAPTURE(const TRACE_CAPTURE&) = delete;
        TRACE_CAPTURE& operator=(const TRACE_CAPTURE&) = delete;

        // How many lines hold part.
        int count(const std::string& part) const
        {
            int found = 0;
            for (const std::string& line : lines)
                found += line.find(part) != std::string::npos;
            return found;
        }
        bool has(const std::string& part) const { return count(part) > 0; }
        // Every line, each with its line end, for a failure's message.
        std::string all() const
        {
            std::string text;
            for (const std::string& line : lines)
                text += line + "\n";
            return text;
        }

        std::vector<std::string> lines;

    private:
        static void write(const char*, const char* message, void* user)
        {
            static_cast<TRACE_CAPTURE*>(user)->lines.emplace_back(message);
        }
    };
}
