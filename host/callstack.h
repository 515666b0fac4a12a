// Capturing the calling thread's stack and naming code addresses. Names of
// routines in an executable need it linked with -rdynamic (exported symbols);
// routines with internal linkage have no name to find.
#pragma once

#include <string>

namespace host
{
    // Stores up to max return addresses, innermost first, starting with the
    // return address into the caller of this function; returns how many.
    int capture_call_stack(void** addresses, int max);

    // The routine holding address: its demangled name when the symbol
    // demangles, else the raw symbol name; the path of the image that holds
    // the address when it has no symbol; "" when no image holds it.
    std::string routine_name(const void* address);
}
