// Unpredictable bytes from the operating system, for seeds and secrets.
// Promises: the bytes come from the kernel's random source (getrandom, or
// /dev/urandom where that call is missing); false when none can be had,
// never a weaker substitute.
#pragma once

#include <cstddef>

namespace host
{
    bool fill_random_bytes(void* data, size_t size);
}
