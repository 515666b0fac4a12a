// Debugger services: printing diagnostics to standard output, breaking into
// an attached debugger, and capturing and naming the call stack.
#pragma once

#include "hxlibs/hxcore/generic/debugging/call_stack.h"
#include "hxlibs/hxcore/generic/strings/string.h"

#include <cstdint>

namespace HXCORE
{
    class DEBUGGER_POSIX
    {
    public:
        // Writes text to standard output as it is, with no line end added.
        static void print(const char* text);

        // Stops in the debugger when one is attached; otherwise returns
        // (an unattended break would end the process).
        static void pause();

        static bool can_crawl_stack() { return true; }

        // An address inside the routine that called this one.
        static void* get_current_routine();

        // The return address depth frames up from this routine (0 is inside
        // it, 1 inside its caller); null when the stack is not that deep.
        static void* get_routine(int32_t depth);

        // Captures at most max frames (n found), innermost first starting
        // inside this routine, and keeps frames skip to n - 1 in stack;
        // returns n. The stack is empty when n is not above skip.
        static int32_t get_current_stack(CALL_STACK& stack, int32_t skip, int32_t max);

        // The routine holding address: its demangled name, else its symbol,
        // else the path of the image holding it, else "". Names of routines
        // in an executable need it linked with -rdynamic.
        static STRING get_routine_name(const void* address);
    };
}
