// Scratch text buffers in two rotations of sixteen.
#include "tarn_libs/modules/code/misc/temp_strings.h"

#include "hxlibs/hxcore/generic/memory/memory.h"

#include <cstddef>

TEMP_STRINGS::TEMP_STRINGS()
{
    for (char*& slot : heap_buffers)
        slot = nullptr;
}

TEMP_STRINGS::~TEMP_STRINGS()
{
    for (char*& slot : heap_buffers)
    {
        HXCORE::MEMORY_LIBC::free(slot);
        slot = nullptr;
    }
}

char* TEMP_STRINGS::get(int32_t size)
{
    if (size < 1)
        return nullptr;
    char* buffer;
    if (size <= BUFFER_SIZE)
    {
        buffer = buffers[buffer_index];
        buffer_index = static_cast<int8_t>((buffer_index + 1) % BUFFER_COUNT);
    }
    else
    {
        // The block may move: whatever this slot handed out before is stale,
        // which the sixteen-request promise already allows.
        buffer = static_cast<char*>(
            HXCORE::MEMORY_LIBC::reallocate(heap_buffers[heap_index], static_cast<size_t>(size)));
        heap_buffers[heap_index] = buffer;
        heap_index = static_cast<int8_t>((heap_index + 1) % BUFFER_COUNT);
    }
    buffer[0] = 0;
    return buffer;
}
