// Debugger services over the host's debugger and call-stack layers. The
// stack-walking routines are kept out of line so that the frame counts their
// callers rely on hold.
#include "hxlibs/hxcore/services/debugging/posix/debugger_posix.h"

#include "host/callstack.h"
#include "host/debugger.h"

#include <cstdio>
#include <vector>

namespace HXCORE
{
    void DEBUGGER_POSIX::print(const char* text)
    {
        // The fixed format keeps percent signs in text from being read as conversions; null prints
        // nothing.
        std::printf("%s", text ? text : "");
    }

    void DEBUGGER_POSIX::pause()
    {
        host::break_into_debugger();
    }

    [[gnu::noinline]] void* DEBUGGER_POSIX::get_current_routine()
    {
        void* frames[2] = {};
        // Frame 0 lies in this routine and frame 1 in its caller; inlining would shift both by
        // one.
        return host::capture_call_stack(frames, 2) == 2 ? frames[1] : nullptr;
    }

    [[gnu::noinline]] void* DEBUGGER_POSIX::get_routine(int32_t depth)
    {
        if (depth < 0)
            return nullptr;
        // Reaching index depth takes depth + 1 frames: for depth 2, three are captured and
        // frames[2] is returned.
        std::vector<void*> frames(static_cast<size_t>(depth) + 1);
        const int found = host::capture_call_stack(frames.data(), depth + 1);
        return found > depth ? frames[static_cast<size_t>(depth)] : nullptr;
    }

    [[gnu::noinline]] int32_t DEBUGGER_POSIX::get_current_stack(CALL_STACK& stack, int32_t skip, int32_t max)
    {
        // Reset comes before the early return, so a max of 0 or less still leaves the stack empty.
        stack.reset();
        if (max <= 0)
            return 0;
        if (skip < 0)
            skip = 0;
        std::vector<void*> frames(static_cast<size_t>(max));
        const int32_t found = host::capture_call_stack(frames.data(), max);
        if (found > skip)
        {
            // With found 6 and skip 2, four routines are kept: frames 2 to 5 land at indexes 0 to
            // 3, and 6 is returned. Skipped frames use up part of max.
            stack.setup(found - skip);
            for (int32_t i = skip; i < found; ++i)
                stack.set_routine(i - skip, frames[static_cast<size_t>(i)]);
        }
        return found;
    }

    STRING DEBUGGER_POSIX::get_routine_name(const void* address)
    {
        const std::string name = host::routine_name(address);
        STRING result;
        if (!name.empty())
            result.set(name.c_str(), static_cast<int32_t>(name.size()), COPY_MODE_COPY);
        return result;
    }
}
