// Call stacks through glibc's backtrace, names through dladdr and the C++
// ABI's demangler.
#include "host/callstack.h"

#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <vector>

namespace host
{
    // Not inlined, so that it has a frame of its own to leave out.
    [[gnu::noinline]] int capture_call_stack(void** addresses, int max)
    {
        if (max <= 0)
            return 0;
        // Frames inside this function (and inside a sanitizer's wrapper of
        // backtrace) come first; the list starts at the return address into
        // our caller.
        constexpr int OWN_FRAMES_AT_MOST = 4;
        std::vector<void*> frames(static_cast<size_t>(max) + OWN_FRAMES_AT_MOST);
        const int found = backtrace(frames.data(), static_cast<int>(frames.size()));
        void* const caller = __builtin_return_address(0);
        int first = 1;
        for (int i = 0; i < found && i < OWN_FRAMES_AT_MOST; ++i)
            if (frames[static_cast<size_t>(i)] == caller)
            {
                first = i;
                break;
            }
        int kept = 0;
        for (int i = first; i < found && kept < max; ++i)
            addresses[kept++] = frames[static_cast<size_t>(i)];
        return kept;
    }

    std::string routine_name(const void* address)
    {
        Dl_info info{};
        if (!address || dladdr(address, &info) == 0)
            return std::string();
        if (info.dli_sname)
        {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            if (status == 0 && demangled)
            {
                std::string name(demangled);
                std::free(demangled);
                return name;
            }
            std::free(demangled);
            return std::string(info.dli_sname);
        }
        return info.dli_fname ? std::string(info.dli_fname) : std::string();
    }
}
