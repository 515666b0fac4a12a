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
    // Not inlined: the first address it drops must be its own.
    [[gnu::noinline]] int capture_call_stack(void** addresses, int max)
    {
        if (max <= 0)
            return 0;
        std::vector<void*> frames(static_cast<size_t>(max) + 1);
        const int found = backtrace(frames.data(), max + 1);
        const int kept = found > 0 ? found - 1 : 0;
        for (int i = 0; i < kept; ++i)
            addresses[i] = frames[static_cast<size_t>(i) + 1];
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
